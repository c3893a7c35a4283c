#pragma once
#include <windows.h>

#include <cstddef>

#include "common/product_config.h"

// Settles the installation folder into folder (size bytes, at most
// kPathBufferSize): the proposal (stored "dataDir", else "C:\Program
// Files\<groupName>" when it exists, else the home folder) is accepted
// silently when it exists, otherwise through the "Choose a Folder" dialog
// until a usable folder is given or the user cancels. Only a full path is
// ever accepted; the Windows directory is refused however it is spelt. An
// accepted folder is left as the current directory, folder then holds that
// directory's full path ("\" separators only, no trailing one but a drive
// root's), and that is written as "dataDir" to product.settingsFileName.
// Returns 1 when a folder was accepted, 0 when the user cancelled (after
// "Shutting Down").
int chooseDestination(HINSTANCE instance, HWND owner, const ProductConfig& product, char* folder,
                      size_t size);

// Makes path the current directory; when that fails and create is nonzero,
// creates the folder (one level) and tries once more. Returns 0 or -1.
int enterFolder(const char* path, int create);
