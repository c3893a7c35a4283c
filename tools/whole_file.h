// Reading a file whole, for the native tools that need all its bytes at
// once; no engine uses it.
#pragma once
#include <string>
#include <vector>

// Reads the whole file at path into *content. Returns 1, or 0 with the reason
// (the system's words, or "read error") in *why; content is then incomplete.
int readWholeFile(const std::string& path, std::vector<unsigned char>* content, std::string* why);
