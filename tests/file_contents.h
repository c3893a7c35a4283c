#pragma once
// Whole-file reads and writes for test fixtures and comparisons.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// The file's bytes, or "" when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}
