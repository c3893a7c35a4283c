// The Win32 window tests' disk, profile and environment chores (see
// windows_test_support.h); they touch only C:\zelvan7-test and the sample's
// profile file.
#include "tests/win32/windows_test_support.h"

#include <cstdio>
#include <vector>

std::string windowsDirectory() {
  char path[MAX_PATH];
  return windowsFolder(path, sizeof path) ? std::string(path) : std::string();
}

std::string settingsPath() { return windowsDirectory() + "\\" + kSettingsFile; }

// The string overload hands c_str() to the const char* version from the shared disk support, so it
// does not call itself; the same holds for isFolder and removeTree.
bool pathExists(const std::string& path) { return pathExists(path.c_str()) != 0; }

bool anyMatch(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  // A pattern with no match and a path that cannot be searched both give INVALID_HANDLE_VALUE, and
  // both count as no match.
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool isFolder(const std::string& path) { return isFolder(path.c_str()) != 0; }

bool makeFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool makeFile(const std::string& path) {
  // Writes a small text file, so that a test can put a plain file where a folder is expected.
  return writeTextFile(path.c_str(), "not a folder\n") != 0;
}

bool removeTree(const std::string& path) { return removeTree(path.c_str()) != 0; }

std::optional<std::string> readWholeFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char block[4096];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) content.append(block, got);
  fclose(file);
  return content;
}

std::optional<std::string> storedDataDir() {
  std::vector<char> value(8192);
  if (!readProfileValue(kSettingsFile, "Options", "dataDir", value.data(), value.size())) {
    return std::nullopt;
  }
  // The value ends at its first NUL in the buffer.
  return std::string(value.data());
}

void storeDataDir(const char* value) {
  WritePrivateProfileStringA("Options", "dataDir", value, kSettingsFile);
}

void removeSettings() {
  // Flushes and drops the API's cached copy, so that a later test reads the disk.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kSettingsFile);
  DeleteFileA(settingsPath().c_str());
}

void setVariable(const char* name, const std::optional<std::string>& value) {
  SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}

std::string currentDirectory() {
  char path[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryA(sizeof path, path);
  // GetCurrentDirectoryA returns 0 on failure and the needed size when the buffer is too small;
  // both cases give an empty string.
  return (length == 0 || length >= sizeof path) ? std::string() : std::string(path);
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    // Only ASCII A–Z change, whatever the locale; every other byte stays as it is.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}
