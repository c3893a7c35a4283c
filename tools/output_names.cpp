// mksetup's outputs: which names it may write to. Writing goes to a
// temporary file beside the output and a rename at the end, which would
// replace a device node, a FIFO or a socket with a plain file, and an input
// named as output would be gone for the next run; so each output is checked
// here first.
#include "tools/output_names.h"

#include <sys/stat.h>

#include <string>

namespace {

// What a name stands for on disk: the file itself where one exists, else
// the folder it would be made in and its last part, else only its spelling
// (its folder is missing too, and creating it will fail).
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string newName;  // the last part, for a name that does not exist yet
  std::string spelling;
};

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileIdentity identityOf(const std::string& path) {
  FileIdentity identity;
  struct stat status;
  if (stat(path.c_str(), &status) == 0) {
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    return identity;
  }
  const std::string part = lastPart(path);
  if (part != "." && part != ".." && stat(folderOf(path).c_str(), &status) == 0 &&
      S_ISDIR(status.st_mode)) {
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.newName = part;
    return identity;
  }
  identity.spelling = path;
  return identity;
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  if (!a.spelling.empty() || !b.spelling.empty()) return a.spelling == b.spelling;
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
         a.newName == b.newName;
}

// What a file that is not a regular one is, for the message.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

std::string named(const CommandName& name) { return name.role + " \"" + name.path + "\""; }

// The refusal of one output on its own, empty when it may be written.
std::string refusalOf(const CommandName& output, const std::vector<CommandName>& inputs) {
  struct stat status;
  // A link counts as what it leads to, so that a link to a device or an
  // input is named for that.
  if (stat(output.path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      return named(output) + " is " + kindOf(status.st_mode) + ", not a regular file";
    }
    for (const CommandName& input : inputs) {
      struct stat inputStatus;
      if (stat(input.path.c_str(), &inputStatus) == 0 && inputStatus.st_dev == status.st_dev &&
          inputStatus.st_ino == status.st_ino) {
        return named(output) + " is " + named(input) +
               (input.where.empty() ? "" : " (" + input.where + ")");
      }
    }
  }
  // Written through, a link would put the file wherever it points; replaced,
  // it would be gone for whoever made it. Neither is asked for by naming it.
  if (lstat(output.path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    return named(output) + " is a symbolic link; name the file it points to";
  }
  return std::string();
}

}  // namespace

int checkOutputNames(const std::vector<CommandName>& outputs,
                     const std::vector<CommandName>& inputs, std::string* error) {
  std::vector<FileIdentity> identities;
  for (const CommandName& output : outputs) {
    const std::string refusal = refusalOf(output, inputs);
    if (!refusal.empty()) {
      *error = "mksetup: " + refusal;
      return 0;
    }
    identities.push_back(identityOf(output.path));
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (sameIdentity(identities[i], identities[j])) {
        *error =
            "mksetup: " + named(outputs[i]) + " and " + named(outputs[j]) + " name the same file";
        return 0;
      }
    }
  }
  return 1;
}
