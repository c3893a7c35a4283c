// Walking a folder named as a source: regular files only, links refused, in
// an order that does not depend on the file system.
#include "tools/folder_sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string joined(const std::string& folder, const char* name) {
  return folder.empty() ? std::string(name) : folder + "/" + name;
}

// Reads the folder at relative (below the open root) and queues what it
// holds. Entries are looked at with lstat semantics: a link is reported,
// never entered or read through.
void readFolder(int root, const std::string& relative, std::vector<std::string>* pending,
                FolderListing* out) {
  const int fd = relative.empty() ? dup(root)
                                  : openat(root, relative.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* folder = fd >= 0 ? fdopendir(fd) : nullptr;
  if (folder == nullptr) {
    out->unreadable.push_back((relative.empty() ? std::string(".") : relative) + ": " +
                              std::strerror(errno));
    if (fd >= 0) close(fd);
    return;
  }
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const std::string path = joined(relative, entry->d_name);
    struct stat status;
    if (fstatat(dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      out->unreadable.push_back(path + ": " + std::strerror(errno));
    } else if (S_ISLNK(status.st_mode)) {
      out->links.push_back(path);
    } else if (S_ISDIR(status.st_mode)) {
      pending->push_back(path);
    } else if (S_ISREG(status.st_mode)) {
      out->files.push_back(path);
    } else {
      out->others.push_back(path);
    }
  }
  closedir(folder);
}

}  // namespace

int listFolderSource(const std::string& source, FolderListing* out) {
  *out = FolderListing{};
  struct stat status;
  if (stat(source.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return 0;
  const int root = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    out->unreadable.push_back(std::string(".: ") + std::strerror(errno));
    return 1;
  }
  std::vector<std::string> pending{std::string()};
  while (!pending.empty()) {
    const std::string next = pending.back();
    pending.pop_back();
    out->folders.push_back(next);
    readFolder(root, next, &pending, out);
  }
  close(root);
  // std::string compares its characters as unsigned bytes.
  for (std::vector<std::string>* list :
       {&out->files, &out->links, &out->others, &out->unreadable, &out->folders})
    std::sort(list->begin(), list->end());
  return 1;
}
