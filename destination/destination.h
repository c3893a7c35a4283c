// Settling the installation folder, through the "Choose a Folder" dialog or
// silently. Either road accepts only a full path that is not the Windows
// directory, however it is spelt, and that leaves room for the payload's
// longest path; the silent road never shows a window.
#pragma once
#include <windows.h>

#include <cstddef>

#include "common/product_config.h"
#include "destination/folder_create.h"

// Settles the installation folder into folder (size bytes, at most
// kPathBufferSize): the proposal (stored "dataDir", else "C:\Program
// Files\<groupName>" when it exists, else the home folder) is accepted
// silently when it exists, otherwise through the "Choose a Folder" dialog
// until a usable folder is given or the user cancels. Only a full path is
// ever accepted; the Windows directory is refused however it is spelt. An
// accepted folder is left as the current directory, folder then holds that
// directory's full path ("\" separators only, no trailing one but a drive
// root's), and that is written as "dataDir" to product.settingsFileName.
// With longestPath (the payload's longest path), a folder whose full path
// would take that file past what Windows' file functions take
// (longestFolderFor in common/payload_paths.h) is refused, the user told why
// in "Folder Path Too Long", before anything is created in it. Returns 1
// when a folder was accepted, 0 when the user cancelled (after "Shutting
// Down").
int chooseDestination(HINSTANCE instance, HWND owner, const ProductConfig& product, char* folder,
                      size_t size, const char* longestPath = nullptr);

// Makes path the current directory; when that fails and create is nonzero,
// creates the folder (one level) and tries once more. Returns 0 or -1.
int enterFolder(const char* path, int create);

// The silent installation's folder, settled without any window: given when
// not null or empty (/D=), else the proposal of chooseDestination. It must be
// a full path and not the Windows directory (checked before anything is
// created, and again once entered); when missing it is created with every
// folder above it, recorded in *made. Accepted, it is left as the current
// directory and folder holds it as chooseDestination would. Nothing is
// written to the settings file. A folder too long for longestPath, as for
// chooseDestination, cannot be used. Returns 1 when accepted, 0 when the
// folder cannot be used (what was created is then removed again).
int settleFolderSilently(const ProductConfig& product, const char* given, char* folder, size_t size,
                         MadeFolders* made, const char* longestPath = nullptr);
