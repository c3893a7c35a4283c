// Disk, profile and environment chores of the Win32 tests of the installer's
// windows, in std::string over the shared ones of tests/support. Everything
// lives under C:\zelvan7-test or in the sample product's profile file, and
// the fixtures remove both after every test: the Wine prefix is shared.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "tests/sample_product.h"
#include "tests/support/disk.h"

inline constexpr char kTestRoot[] = "C:\\zelvan7-test";
inline constexpr const char* kSettingsFile = kSampleProduct.settingsFileName;

std::string windowsDirectory();
std::string settingsPath();  // the profile file in the Windows directory

bool pathExists(const std::string& path);
// Whether anything matches pattern (wildcards allowed in its last part).
bool anyMatch(const std::string& pattern);
bool isFolder(const std::string& path);
bool makeFolder(const std::string& path);
bool makeFile(const std::string& path);
// Deletes path and everything beneath it; true when nothing is left.
bool removeTree(const std::string& path);

// The raw bytes of a file; nullopt when it does not exist.
std::optional<std::string> readWholeFile(const std::string& path);

// "dataDir" of section "Options" through the profile API; nullopt when absent.
std::optional<std::string> storedDataDir();
void storeDataDir(const char* value);
// Forgets the profile API's cached copy and deletes the file.
void removeSettings();

// Sets (or, with nullopt, removes) an environment variable of this process.
void setVariable(const char* name, const std::optional<std::string>& value);

std::string currentDirectory();
std::string lowerCase(std::string text);
