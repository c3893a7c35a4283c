// A folder named as a source in the file list: every regular file below it,
// found without following a link.
#pragma once
#include <string>
#include <vector>

struct FolderListing {
  // Regular files, as paths relative to the folder with "/" between names,
  // in byte order of those paths.
  std::vector<std::string> files;
  // What is refused, each as a relative path in the same order: symbolic
  // links (never followed, whatever they point at), and anything else that is
  // neither a regular file nor a folder (a device, a FIFO, a socket).
  std::vector<std::string> links;
  std::vector<std::string> others;
  // Folders that could not be read: "relative path: reason" ("." for the
  // folder itself).
  std::vector<std::string> unreadable;
  // Every folder walked, the folder itself as "" first, then the others in
  // the same order: what a new file below it changes.
  std::vector<std::string> folders;
};

// Whether source is a folder (a link the author named as the source itself
// is followed), and if so what it holds, into *out. Returns 1 for a folder,
// 0 for anything else (a file, a missing name), which is then read as a file
// source is.
int listFolderSource(const std::string& source, FolderListing* out);

// The lister parseFileList uses, so that the packer's tests can stand in for
// the disk; listFolderSource for mksetup.
using FolderLister = int (*)(const std::string& source, FolderListing* out);
