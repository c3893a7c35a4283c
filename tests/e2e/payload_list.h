// The payload manifest that the payload builder writes beside the tables
// ("payload-path<TAB>source-path" lines, sources absolute), read so the robot
// knows which files to expect, in table order, and what each must hold.
#pragma once
#include <cstddef>

inline constexpr int kMaxPayloadFiles = 512;

struct PayloadFile {
  char payloadPath[260];  // as installed, "\" separators
  char sourcePath[520];   // Windows path of the source the build packed
};

struct PayloadList {
  int count;
  PayloadFile files[kMaxPayloadFiles];
};

// Converts a Unix path (from the build) to the Windows path Wine shows for it
// through drive Z:; a path that already has a drive is copied. Returns 1 when
// it fits.
int toWindowsPath(char* buf, size_t size, const char* path);

// Reads the manifest at path (Unix or Windows path). Returns 1 on success, 0
// (with a message printed) on a malformed or unreadable manifest.
int readPayloadList(const char* path, PayloadList* list);
