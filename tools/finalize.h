// mksetup --finalize COMMAND: a command of the author's (a code signer,
// typically) run on each finished executable before it is used, as
// makensis's !finalize and !uninstfinalize do. COMMAND goes to /bin/sh with
// every "%1" replaced by the executable's path, quoted for the shell; its
// output goes to mksetup's standard error, and a non-zero exit fails the run.
// Whatever the command does to the file (an Authenticode signature is
// appended after the image and recorded in the security directory), the
// payload section must come out of it byte for byte as it went in.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// text in single quotes for /bin/sh, every ' inside written as '\''.
std::string shellQuoted(const std::string& text);

// command with every "%1" replaced by shellQuoted(path).
std::string finalizeCommandFor(const std::string& command, const std::string& path);

// Runs the command on path. Returns 1 when it exited 0, or 0 with a message
// in *error (its exit code or signal).
int runFinalizeCommand(const std::string& command, const std::string& path, std::string* error);

// Builds an uninstaller image whose own entry records selfSize bytes (0: the
// image's own size). Returns 1, or 0 with *error.
using UninstallerBuild =
    std::function<int(uint64_t selfSize, std::vector<unsigned char>* image, std::string* error)>;

// The product's uninstaller, finalized: built, written to temporary,
// finalized, read back and checked to hold the same payload section. When it
// lists itself (listsItself), its own entry must record the size of the file
// as finalized, which a signature changes: it is then built again with that
// size and finalized again, until the size the command gives is the one
// recorded (at most three runs of the command; a signer whose output size
// differs from run to run for the same input is refused). The image ends in
// *image; temporary is left holding it. Returns 1, or 0 with *error.
int finalizeUninstaller(const std::string& command, const std::string& temporary, bool listsItself,
                        const UninstallerBuild& build, std::vector<unsigned char>* image,
                        std::string* error);

// Finalizes the finished setup executable at path (a temporary output) and
// checks that it still holds the payload section it held before. Returns 1,
// or 0 with *error.
int finalizeSetup(const std::string& command, const std::string& path, std::string* error);
