// What mksetup may write to. Its outputs are regular files, written beside
// their final name and renamed over it at the end; a name that stands for
// anything else (a device, a FIFO, a socket, a folder, a symbolic link, one
// of the inputs, the other output) is refused before anything is written.
// Files are compared by what they are (device and inode, links followed),
// never by how they are spelt.
#pragma once
#include <string>
#include <vector>

// One name given on the command line: what it is for ("-o" for an output;
// "the product description" for an input) and the path as given. where
// adds a place for messages, such as the list line that names a source.
struct CommandName {
  std::string role;
  std::string path;
  std::string where;
};

// Checks every output against the rules above. Returns 1 when each may be
// written, or 0 with a message naming the option, the path and the problem in
// *error. A name that does not exist yet is fine (nothing to compare it with
// but the other output); an existing regular file is replaced; an input that
// does not exist is skipped, since reading it will fail anyway.
int checkOutputNames(const std::vector<CommandName>& outputs,
                     const std::vector<CommandName>& inputs, std::string* error);
