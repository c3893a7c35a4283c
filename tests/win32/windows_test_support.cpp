#include "tests/win32/windows_test_support.h"

#include <cstdio>
#include <vector>

std::string windowsDirectory() {
  char path[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(path, sizeof path);
  return (length == 0 || length >= sizeof path) ? std::string() : std::string(path);
}

std::string settingsPath() { return windowsDirectory() + "\\" + kSettingsFile; }

bool pathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool anyMatch(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool makeFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool makeFile(const std::string& path) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = fputs("not a folder\n", file) >= 0;
  return fclose(file) == 0 && written;
}

bool removeTree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DeleteFileA(path.c_str()) != 0;
  std::vector<std::string> children;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") children.push_back(path + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  for (const std::string& child : children) removeTree(child);
  return RemoveDirectoryA(path.c_str()) != 0;
}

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
  // A default no folder can have tells an absent key from any stored value.
  static const char kAbsent[] = "<absent>";
  std::vector<char> value(8192);
  GetPrivateProfileStringA("Options", "dataDir", kAbsent, value.data(),
                           static_cast<DWORD>(value.size()), kSettingsFile);
  if (strcmp(value.data(), kAbsent) == 0) return std::nullopt;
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
  return (length == 0 || length >= sizeof path) ? std::string() : std::string(path);
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}
