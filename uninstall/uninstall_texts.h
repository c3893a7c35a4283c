#pragma once
#include <cstddef>
#include <cstdint>

// The uninstaller's closing message, platform-free.

// Formats the message that ends a removal of displayName from folder into
// buf (size bytes):
//   - keptCount > 0: the kept files (relative paths, shown with "\"), one a
//     line, as many as fit and then "and N more", and the folder that holds
//     them;
//   - otherwise, folderRemains: the folder that still holds other files;
//   - otherwise: that the product was removed.
// Returns 1, or 0 (buf empty) when even the shortest form does not fit.
int formatFinalMessage(char* buf, size_t size, const char* displayName, const char* folder,
                       const char* const* keptFiles, uint32_t keptCount, bool folderRemains);
