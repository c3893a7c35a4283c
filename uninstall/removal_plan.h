// What the uninstaller deletes, decided without touching the disk: from the
// payload paths it was built with and what a probe finds on disk, the ordered
// list of deletions inside its own folder. No Win32, so it is tested natively.
#pragma once
#include <cstddef>
#include <cstdint>

// What stands at a path inside the installation folder.
enum class DiskEntry {
  kNone,    // nothing
  kFile,    // a plain file
  kFolder,  // a plain folder
  kOther,   // a link, junction or anything else: never entered nor deleted
};

// Answers what stands at relativePath ("/"-separated, inside the folder).
using DiskProbe = DiskEntry (*)(const char* relativePath, void* context);

enum class RemovalKind {
  kFile,    // a payload file
  kFolder,  // a folder the payload paths imply; removed only when empty
  kSelf,    // the running uninstaller's own file, always the last step
};

// One deletion: the first length characters of paths[pathIndex].
struct RemovalStep {
  RemovalKind kind;
  uint32_t pathIndex;
  uint32_t length;
};

// How many steps planRemoval may need for these count paths at most: one per
// path, one per folder a path implies (each "/"), and the uninstaller's own.
// Returns 0 when that number would not fit in 32 bits.
uint32_t removalStepCapacity(const char* const* paths, uint32_t count);

// Plans the removal of the count payload paths into steps (room for capacity
// of them; removalStepCapacity is always enough). selfName is the running
// uninstaller's file name within the folder (a bare name, compared without
// regard to ASCII case like every name here).
//   - Each payload file that the probe finds as a plain file is deleted once,
//     however often the list names it in other letter cases.
//   - A path beneath anything but a plain folder is left alone, and so is a
//     folder standing where a payload file should be.
//   - Then every folder the paths imply that the probe finds as a plain folder,
//     deepest first, each once (folders of one depth in the order the list
//     first implies them).
//   - Last, selfName when the list names it and it is a plain file.
// Returns 1 with *stepCount steps filled, or 0 with *stepCount 0 and *problem
// naming why a path is refused (payloadPathProblem, the rule setup.exe and
// mksetup apply: nothing may be removed then, the list is damaged) or that
// the room was too small.
int planRemoval(const char* const* paths, uint32_t count, const char* selfName, DiskProbe probe,
                void* context, RemovalStep* steps, uint32_t capacity, uint32_t* stepCount,
                const char** problem);

// Whether a payload file may be deleted, decided just before deleting it:
// only the bytes the product installed there are the product's. Anything
// else at that path is the user's now (edited, replaced, or a file of their
// own under a payload name) and stays.
enum class FileVerdict {
  kInstalled,   // the size and CRC-32 the table records: delete it
  kChanged,     // another size or other bytes: keep it, name it as changed
  kGone,        // nothing there any more: nothing to do, nothing to say
  kUnreadable,  // could not be opened or read to its end: keep it, name it
                // as a file that could not be deleted
};

// How opening the file for reading went.
enum class FileOpened { kOpened, kMissing, kRefused };

// Reads the next piece of the opened file into buf (at most room bytes,
// room > 0). Returns the bytes read, 0 at the file's end, -1 on a failure.
using ReadPiece = int32_t (*)(void* context, unsigned char* buf, uint32_t room);

// Judges the file that opening gave (sizeOnDisk as the system reports it)
// against the table's installedSize and installedCrc. A file of another size
// is not read at all; one of the recorded size is read once, to its end, in
// pieces of at most bufferSize (> 0) bytes into buffer, so memory stays
// bounded whatever the file's size, and a file that grows or shrinks while
// it is read counts as changed.
FileVerdict judgeInstalledFile(FileOpened opened, uint64_t sizeOnDisk, uint64_t installedSize,
                               uint32_t installedCrc, ReadPiece read, void* context,
                               unsigned char* buffer, uint32_t bufferSize);
