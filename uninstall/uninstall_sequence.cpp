// The removal in its order: the own record and folder, the user's consent,
// running copies, files and folders, Program Manager and the settings, the
// installed-programs entry, the closing message, the uninstaller itself.
// An installed file is deleted only while it still holds the bytes that
// were installed; one the user changed is kept and named.
#include "uninstall/uninstall_sequence.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "common/bounded_text.h"
#include "common/fixed_names.h"
#include "common/payload_image.h"
#include "common/payload_paths.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"
#include "destination/full_path.h"
#include "destination/settings_file.h"
#include "payload/extract.h"
#include "payload/link_check.h"
#include "shell/close_running.h"
#include "shell/running_programs.h"
#include "shell/installed_entry.h"
#include "shell/progman_client.h"
#include "shell/progman_sequence.h"
#include "uninstall/own_payload.h"
#include "uninstall/record_check.h"
#include "uninstall/removal_plan.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstall_texts.h"

namespace {

constexpr char kDamagedCaption[] = "Uninstall";
constexpr char kDamagedFormat[] = "This uninstaller is damaged: %s. Nothing was removed.";
constexpr char kCloseFirstCaption[] = "Close Running Copies First!";
constexpr char kNoMemoryFormat[] =
    "There is not enough memory to remove %s. Close other programs and run the uninstaller "
    "again. Nothing was removed.";

// How long a copy that the user just shut down may take to close its window,
// and how long the cleanup copy waits for the original to end and let go of
// its file.
constexpr DWORD kWindowGoneMs = 3000;
constexpr DWORD kOriginalEndMs = 30000;
constexpr DWORD kOriginalReleaseMs = 10000;
constexpr DWORD kUninstallPollMs = 50;

// Set by runUninstall /S: no window at all.
bool silentRemoval = false;

// A message box, or, when the removal is silent, nothing but the answer a
// silent removal gives: Yes or OK.
int showBox(const char* text, const char* caption, UINT type) {
  if (silentRemoval) return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  return MessageBoxA(nullptr, text, caption, type);
}

// Where this program's own file is: its full long path, the folder holding it
// (no trailing separator but a drive root's) and its name in there.
struct OwnFile {
  char path[kPathBufferSize];
  char folder[kPathBufferSize];
  const char* name;
};

// Splits a full canonical path into *file. Returns 1, or 0 when it names no
// file within a folder.
int splitOwnPath(OwnFile* file) {
  char* last = std::strrchr(file->path, '\\');
  if (last == nullptr || last[1] == '\0') return 0;
  const size_t folderLength = static_cast<size_t>(last - file->path);
  // "C:\x.exe" lies in "C:\", which keeps its separator.
  const size_t keep = folderLength == 2 ? 3 : folderLength;
  std::memcpy(file->folder, file->path, keep);
  file->folder[keep] = '\0';
  file->name = last + 1;
  return 1;
}

// The folder comes from the running file itself, never from the environment
// or the settings file, so only what lies beside this program can be removed.
int locateOwnFile(OwnFile* file) {
  char module[kPathBufferSize];
  const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
  if (length == 0 || length >= sizeof module) return 0;
  return systemFullPath(module, file->path, sizeof file->path) && splitOwnPath(file);
}

int pathInFolder(char* buf, size_t size, const char* folder, const char* relativePath) {
  const size_t folderLength = std::strlen(folder);
  const bool root = folderLength > 0 && folder[folderLength - 1] == '\\';
  if (!formatText(buf, size, root ? "%s%s" : "%s\\%s", folder, relativePath)) return 0;
  for (char* c = buf + folderLength; *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }
  return 1;
}

// A link, or an entry reached through one, is kOther: deleting through it
// would delete what it points at (under Wine even a link to a file looks
// like a plain file, and DeleteFileA takes its target).
DiskEntry probeInFolder(const char* relativePath, void* folder) {
  char path[kPathBufferSize];
  const char* folderPath = static_cast<const char*>(folder);
  if (!pathInFolder(path, sizeof path, folderPath, relativePath)) return DiskEntry::kOther;
  // A path the file functions cannot take (a folder moved deeper than setup
  // put it) is not there to them, but may well be there: it is kept and
  // named, never counted as removed.
  if (std::strlen(path) > kLongestFullPath) return DiskEntry::kOther;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? DiskEntry::kNone
                                                                          : DiskEntry::kOther;
  }
  // Reparse points and devices included.
  if (leadsThroughLink(folderPath, relativePath)) return DiskEntry::kOther;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? DiskEntry::kFolder : DiskEntry::kFile;
}

struct RunningSearch {
  const ProductWindows* product;
  bool found;
};

BOOL CALLBACK findRunningCopy(HWND window, LPARAM context) {
  RunningSearch& search = *reinterpret_cast<RunningSearch*>(context);
  // Not this uninstaller's own boxes, captioned with the product's name too,
  // nor another run's of it, nor another program's window titled alike.
  if (isRunningCopy(window, *search.product)) {
    search.found = true;
    return FALSE;
  }
  return TRUE;
}

// Whether a running copy is there: a window of the product's, or with
// programs, any process that runs a program from the folder; with a deadline,
// whether one is still there once it has passed (a copy takes a moment to
// close).
bool copyRunning(const ProductWindows& product, DWORD waitMs, bool programs = false) {
  const DWORD start = GetTickCount();
  while (true) {
    RunningSearch search{&product, false};
    EnumWindows(findRunningCopy, reinterpret_cast<LPARAM>(&search));
    if (!search.found && programs) search.found = productProgramRunning(product);
    if (!search.found || GetTickCount() - start >= waitMs) return search.found;
    Sleep(kUninstallPollMs);
  }
}

// Makes sure no copy runs while its files are deleted. Returns false when the
// user would rather keep the product.
bool settleRunningCopies(const ProductConfig& product, const char* folder) {
  static ProductWindows windows;
  // A folder that cannot be resolved leaves no window counted as a copy.
  describeProductWindows(&windows, product.displayName, folder, systemFullPath);
  bool closed = false;
  if (copyRunning(windows, 0)) {
    if (silentRemoval) {
      closeRunningCopiesQuietly(windows);
      closed = true;
    } else if (product.askUserToClose == 0) {
      closeRunningCopies(windows);
      closed = true;
    }
  }
  // A program of the folder runs whatever its window is called, or without
  // one: it is warned about, never closed (nothing tells how it would end),
  // and no file of the folder goes while it runs, since a file in use could
  // not be told from one deleted. A silent removal cannot ask, and removes
  // nothing.
  // A copy that was asked to quit may still be ending after its window has
  // gone (saving, flushing), so it is given the same time to end as a copy
  // the user closed.
  if (!copyRunning(windows, closed ? kWindowGoneMs : 0, true)) return true;
  if (silentRemoval) return false;
  char message[kPathBufferSize];
  formatText(message, sizeof message, product_format::kUninstallCloseFirst, product.displayName,
             product.displayName, product.displayName);
  do {
    if (MessageBoxA(nullptr, message, kCloseFirstCaption,
                    MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) != IDOK) {
      return false;
    }
  } while (copyRunning(windows, kWindowGoneMs, true));
  return true;
}

bool deleteOwnFile(const char* path) {
  if (DeleteFileA(path)) return true;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // Read-only stops a delete on Windows; the file is ours all the same.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY)) {
    return DeleteFileA(path) != 0;
  }
  return false;
}

// Whether folder holds anything but the file named except (may be null).
bool folderHoldsOthers(const char* folder, const char* except) {
  char pattern[kPathBufferSize];
  if (!pathInFolder(pattern, sizeof pattern, folder, "*")) return true;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool others = false;
  do {
    const char* name = found.cFileName;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (except != nullptr && lstrcmpiA(name, except) == 0) continue;
    others = true;
  } while (!others && FindNextFileA(search, &found));
  FindClose(search);
  return others;
}

int32_t readPiece(void* file, unsigned char* buf, uint32_t room) {
  DWORD got = 0;
  if (!ReadFile(*static_cast<HANDLE*>(file), buf, room, &got, nullptr)) return -1;
  return static_cast<int32_t>(got);
}

// Reads the file at path once, without letting anyone write to it meanwhile,
// and tells whether it still holds the bytes that were installed there.
// (Between this and the deletion, a program could still write to it; the
// systems this runs on cannot delete a file through the handle that read it.)
FileVerdict judgeFileAt(const char* path, const PayloadFileView& installed) {
  static unsigned char buffer[32768];
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return judgeInstalledFile(missing ? FileOpened::kMissing : FileOpened::kRefused, 0,
                              installed.size, installed.crc, readPiece, nullptr, buffer,
                              sizeof buffer);
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  const bool sized = low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR;
  const FileVerdict verdict = judgeInstalledFile(
      sized ? FileOpened::kOpened : FileOpened::kRefused, uint64_t{high} << 32 | low,
      installed.size, installed.crc, readPiece, &file, buffer, sizeof buffer);
  CloseHandle(file);
  return verdict;
}

// What the settings file says of folder; *stored gets the value dataDir
// holds, as written.
RecordedInstallation recordedInstallation(const char* settingsFileName, const char* folder,
                                          char* stored, size_t size) {
  // A value too long for any folder of ours names none of them.
  if (!readDataDir(settingsFileName, stored, size, "") || stored[0] == '\0') {
    return RecordedInstallation::kNone;
  }
  return sameSystemPath(stored, folder) ? RecordedInstallation::kHere
                                        : RecordedInstallation::kElsewhere;
}

struct Removal {
  PayloadImageView view;
  ProductConfig product;
  OwnFile self;
  // Taken from the heap once the payload's file count is known, and kept for
  // the rest of the process (allocateLists).
  const char** paths;  // view.fileCount of them, into the payload
  const char** kept;   // the files that could not be deleted, at most view.fileCount
  uint32_t keptCount;
  const char** changed;  // the files that differ from the installed ones, as many at most
  uint32_t changedCount;
  RemovalStep* steps;
  uint32_t stepRoom;
  uint32_t stepCount;
};

const char* listedPathAt(const void* view, uint32_t index) {
  return payloadFile(*static_cast<const PayloadImageView*>(view), index).path;
}

// Reads what this program was built with and where it is, and plans.
// Returns null, or why nothing may be removed.
const char* prepare(Removal* removal, const char* ownPath) {
  if (const char* why = readOwnPayload(&removal->view)) return why;
  if ((removal->view.flags & kPayloadTablesOnly) == 0) {
    return "it carries files to install, not a list of files to remove";
  }
  removal->product = payloadRecord(removal->view);
  const ProductFileList files{&removal->view, removal->view.fileCount, listedPathAt};
  if (const char* why = uninstallRecordProblem(removal->product, files)) return why;
  if (ownPath == nullptr) {
    if (!locateOwnFile(&removal->self)) return "it cannot tell which folder it is in";
  } else if (!systemFullPath(ownPath, removal->self.path, sizeof removal->self.path) ||
             !splitOwnPath(&removal->self)) {
    return "it cannot tell which folder it is in";
  }
  return nullptr;
}

void* allocate(uint64_t bytes) {
  // More than half the address space is never there to be had, and the size
  // must not wrap on its way to the heap.
  if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
  return HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(bytes));
}

// The paths, the kept files and the steps, sized from the payload. Returns
// false when the heap cannot give that much; nothing has been done then.
bool allocateLists(Removal* removal) {
  const uint32_t count = removal->view.fileCount;
  // Three lists of one pointer a file, and never an empty block.
  const char** lists =
      static_cast<const char**>(allocate((uint64_t{count} * 3 + 1) * sizeof(const char*)));
  if (lists == nullptr) return false;
  removal->paths = lists;
  removal->kept = lists + count;
  removal->keptCount = 0;
  removal->changed = lists + uint64_t{count} * 2;
  removal->changedCount = 0;
  for (uint32_t i = 0; i < count; ++i) removal->paths[i] = payloadFile(removal->view, i).path;
  removal->stepRoom = removalStepCapacity(removal->paths, count);
  removal->stepCount = 0;
  removal->steps =
      static_cast<RemovalStep*>(allocate(uint64_t{removal->stepRoom} * sizeof(RemovalStep)));
  return removal->steps != nullptr;
}

const char* plan(Removal* removal) {
  const char* why = nullptr;
  if (!planRemoval(removal->paths, removal->view.fileCount, removal->self.name, probeInFolder,
                   removal->self.folder, removal->steps, removal->stepRoom, &removal->stepCount,
                   &why)) {
    return why;
  }
  return nullptr;
}

// The payload files that are links, or stand behind one: never deleted, and
// named in the closing message like any file that could not be deleted.
void keepLinkedFiles(Removal* removal) {
  for (uint32_t i = 0; i < removal->view.fileCount; ++i) {
    const char* relative = removal->paths[i];
    if (removal->keptCount < removal->view.fileCount &&
        probeInFolder(relative, removal->self.folder) == DiskEntry::kOther) {
      removal->kept[removal->keptCount++] = relative;
    }
  }
}

// A setup run that was cut short in this folder left a journal of what it set
// aside and created: the folder is put back as that run left it whole (or
// the side files of a run that had finished are deleted) before anything is
// planned, so that the plan sees the product's files and no side file stays
// to be taken for the user's. Nothing but the payload's paths and their side
// names is touched; the running program's own file stays.
void repairInterruptedSetup(const Removal& removal) {
  char previous[kPathBufferSize];
  const DWORD length = GetCurrentDirectoryA(sizeof previous, previous);
  if (length == 0 || length >= sizeof previous || removal.view.fileCount > INT32_MAX) return;
  // The journal's paths are relative to the folder, as setup wrote them.
  if (!SetCurrentDirectoryA(removal.self.folder)) return;
  repairInterruptedRun(removal.paths, static_cast<int32_t>(removal.view.fileCount),
                       removal.self.name, defaultExtractIo());
  SetCurrentDirectoryA(previous);
}

// Runs the folder steps: each goes only when it is empty.
void removeEmptyFolders(const Removal& removal) {
  for (uint32_t i = 0; i < removal.stepCount; ++i) {
    const RemovalStep& step = removal.steps[i];
    if (step.kind != RemovalKind::kFolder) continue;
    char relative[kPathBufferSize];
    std::memcpy(relative, removal.paths[step.pathIndex], step.length);
    relative[step.length] = '\0';
    char path[kPathBufferSize];
    if (pathInFolder(path, sizeof path, removal.self.folder, relative)) RemoveDirectoryA(path);
  }
}

}  // namespace

int runUninstall(bool silent) {
  silentRemoval = silent;
  static Removal removal;
  const char* problem = prepare(&removal, nullptr);
  // Only the file list is checked here; the disk is looked at once the user
  // has said Yes.
  for (uint32_t i = 0; i < removal.view.fileCount && problem == nullptr; ++i) {
    problem = payloadPathProblem(payloadFile(removal.view, i).path);
  }
  // Static, as the setup engine's large buffers: no frame may reach a page,
  // since the engine goes without stack probes (cmake/engine_size.cmake).
  static char message[kPathBufferSize];
  if (problem != nullptr) {
    formatText(message, sizeof message, kDamagedFormat, problem);
    showBox(message, kDamagedCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return kUninstallKept;
  }
  const ProductConfig& product = removal.product;
  static char caption[kPathBufferSize];
  formatText(caption, sizeof caption, product_format::kUninstallCaption, product.displayName);
  if (!allocateLists(&removal)) {
    formatText(message, sizeof message, kNoMemoryFormat, product.displayName);
    showBox(message, caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return kUninstallKept;
  }
  formatText(message, sizeof message, product_format::kUninstallQuestion, product.displayName);
  if (showBox(message, caption, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES) {
    return kUninstallDeclined;
  }
  if (!settleRunningCopies(product, removal.self.folder)) return kUninstallDeclined;

  // The shell entries and the settings value are the installation's that
  // the settings file names; a copy run anywhere else leaves them to it.
  static char recordedFolder[kPathBufferSize];
  const RecordedInstallation recorded = recordedInstallation(
      product.settingsFileName, removal.self.folder, recordedFolder, sizeof recordedFolder);

  repairInterruptedSetup(removal);
  // Planned now, after the questions, from the disk as it is.
  plan(&removal);
  bool removeSelf = false;
  for (uint32_t i = 0; i < removal.stepCount; ++i) {
    const RemovalStep& step = removal.steps[i];
    if (step.kind == RemovalKind::kSelf) removeSelf = true;
    if (step.kind != RemovalKind::kFile) continue;
    const char* relative = removal.paths[step.pathIndex];
    char path[kPathBufferSize];
    if (!pathInFolder(path, sizeof path, removal.self.folder, relative)) {
      removal.kept[removal.keptCount++] = relative;
      continue;
    }
    // Decided file by file just before its deletion, from the bytes as they
    // are then.
    switch (judgeFileAt(path, payloadFile(removal.view, step.pathIndex))) {
      case FileVerdict::kInstalled:
        if (!deleteOwnFile(path)) removal.kept[removal.keptCount++] = relative;
        break;
      case FileVerdict::kChanged: removal.changed[removal.changedCount++] = relative; break;
      case FileVerdict::kUnreadable: removal.kept[removal.keptCount++] = relative; break;
      case FileVerdict::kGone: break;
    }
  }
  keepLinkedFiles(&removal);
  removeEmptyFolders(removal);

  if (recorded == RecordedInstallation::kHere) {
    // The shell's answers are not looked at: a shell that keeps an entry (or
    // has none) is no reason to keep anything else.
    initDdeClient();
    sendProductRemovalCommands(kProgramManagerService, product, product.offerStartup != 0);
    closeDdeClient();
    removeDataDir(product.settingsFileName, removal.self.folder);
  }
  // The installed-programs entry records its own folder: it goes when that
  // is this one, under the settings value's rule.
  removeInstalledEntry(product.groupName, removal.self.folder, sameSystemPath);

  const RemovalReport report{
      product.displayName,
      removal.self.folder,
      recorded,
      recordedFolder,
      removal.changed,
      removal.changedCount,
      removal.kept,
      removal.keptCount,
      folderHoldsOthers(removal.self.folder, removeSelf ? removal.self.name : nullptr)};
  // Two folders and two lists of files: more than the other messages hold.
  static char closing[2 * kPathBufferSize];
  formatFinalMessage(closing, sizeof closing, report);
  const bool whole = productWhollyRemoved(report);
  // Topmost (Wine ignores MB_TOPMOST without MB_SYSTEMMODAL): the shell may
  // open the Startup group's folder window just now, and it must not hide the
  // box.
  showBox(closing, caption,
          MB_OK | (whole ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_SETFOREGROUND | MB_TOPMOST |
              MB_SYSTEMMODAL);
  // Last, once nothing is left to show: the copy waits for this process to end.
  if (removeSelf) startCleanupCopy(removal.self.path);
  return whole ? kUninstallRemoved : kUninstallKept;
}

int runCleanup(int argc, char** argv) {
  DWORD processId = 0;
  const char* original = nullptr;
  if (!parseCleanupArguments(argc, argv, &processId, &original)) return 1;
  static Removal removal;
  // The original's folder, and this program's own list: a copy carries the
  // same one, and deleteIfSameProgram makes sure the original is that copy.
  if (prepare(&removal, original) != nullptr || !allocateLists(&removal)) return 1;
  char own[kPathBufferSize];
  const DWORD ownLength = GetModuleFileNameA(nullptr, own, sizeof own);
  if (ownLength == 0 || ownLength >= sizeof own || sameSystemPath(own, removal.self.path)) return 1;
  waitForProcessEnd(processId, kOriginalEndMs);
  if (!deleteIfSameProgram(removal.self.path, own, kOriginalReleaseMs)) return 1;
  if (plan(&removal) == nullptr) removeEmptyFolders(removal);
  RemoveDirectoryA(removal.self.folder);
  return 0;
}
