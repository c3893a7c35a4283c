// Letter-case folding for comparing names as Windows compares the ASCII names
// of payloads and folders. ASCII only on purpose: no locale, so the packer and
// every engine give the same answer.
#pragma once

// How the engine compares names: without regard to ASCII letter case, the
// way Windows compares the ASCII names that payloads and folders are made of.
inline char foldAsciiCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same for a character of a path, with "\" taken for "/".
inline char foldPathChar(char c) { return c == '\\' ? '/' : foldAsciiCase(c); }
