// The Win32 edge of settling the folder: the dialog and its message boxes,
// the environment, and the checks that need the file system. What needs none
// of them is in folder_proposal.cpp and path_text.cpp. A folder is judged as
// the system resolves it, never by how it is spelt.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <direct.h>
#include <string.h>
#include <sys/stat.h>

#include "common/bounded_text.h"
#include "common/full_path_text.h"
#include "common/payload_paths.h"
#include "common/product_formats.h"
#include "common/text_sizes.h"
#include "destination/destination.h"
#include "destination/folder_proposal.h"
#include "destination/full_path.h"
#include "destination/path_text.h"
#include "destination/settings_file.h"
#include "resources/resource_ids.h"

namespace {

// What the dialog reads from each edit; longer input is refused, not cut.
constexpr size_t kDialogTextSize = MAX_PATH;

constexpr char kWindowsDirectoryCaption[] = "Can't Install to Windows Directory";
constexpr char kWindowsDirectoryText[] =
    "That directory is the Windows directory. It is not safe to install applications in the "
    "Windows directory because it contains other important system files. Please choose another "
    "location.";
constexpr char kCannotAccessCaption[] = "Couldn't Access Directory";
constexpr char kCannotAccessText[] =
    "That directory does not exist and could not be created. Please enter a valid location for a "
    "directory on your system.";
constexpr char kShuttingDownCaption[] = "Shutting Down";
constexpr char kShuttingDownText[] =
    "This program cannot operate without a data folder to store its files in. The program will "
    "exit now. Please determine an appropriate folder name and start the program again later.";
constexpr char kCannotCreateCaption[] = "Can't Create Directory";
constexpr char kCannotCreateText[] =
    "That folder does not exist, and the application was not able to create it. Most likely the "
    "parent folder does not exist or you have entered a path the program does not have write "
    "access to.";
constexpr char kNotAFolderCaption[] = "Please Enter a Folder Name";
constexpr char kExistingFolderCaption[] = "Write Data to Existing Folder?";
constexpr char kExistingFolderText[] =
    "That folder already exists. The application can use it, but we do not recommend using a "
    "folder that is already being used for other purposes. Are you sure you want to use this "
    "directory?";

// What one folder choice works on: the product's names and the caller's
// folder buffer. The dialog reaches it through DWLP_USER.
struct FolderChoice {
  const ProductConfig* product;
  char* folder;
  size_t size;
  // The payload's longest path ("/" separated), or null for no limit.
  const char* longestPath;
};

// The proposal's view of this machine.
int readEnvironment(const char* name, char* buf, size_t size, void*) {
  buf[0] = '\0';
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableA(name, buf, static_cast<DWORD>(size));
  if (length >= size) {
    buf[0] = '\0';
    return -1;
  }
  if (length == 0) {
    buf[0] = '\0';
    return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? 0 : 1;
  }
  return 1;
}

// Entering the folder is the test: it leaves the folder current, which the
// checks that follow do again anyway.
bool enterExistingFolder(const char* path, void*) { return enterFolder(path, 0) == 0; }

int readStoredFolder(char* buf, size_t size, void* context) {
  const FolderChoice& choice = *static_cast<const FolderChoice*>(context);
  return readDataDir(choice.product->settingsFileName, buf, size, buf);
}

// Reads the text of an edit. Returns 0 (buf empty) when it does not fit.
int readEdit(HWND dialog, int id, char* buf, size_t size) {
  buf[0] = '\0';
  HWND edit = GetDlgItem(dialog, id);
  const int length = GetWindowTextLengthA(edit);
  if (length < 0 || static_cast<size_t>(length) >= size) return 0;
  GetWindowTextA(edit, buf, static_cast<int>(size));
  return 1;
}

void browseForParent(HWND dialog) {
  char displayName[MAX_PATH];
  BROWSEINFOA info = {};
  info.hwndOwner = dialog;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = "Select a Folder";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  const HRESULT com = CoInitialize(nullptr);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  if (chosen != nullptr) {
    char path[MAX_PATH];
    if (SHGetPathFromIDListA(chosen, path)) SetDlgItemTextA(dialog, IDC_PARENT_FOLDER, path);
    CoTaskMemFree(chosen);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

// Whether both paths open as directories and are the same one: this also
// catches a spelling no text comparison sees (a junction, another drive
// letter mapped onto the same folder).
bool sameDirectory(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const char* paths[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    HANDLE handle = CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL read = GetFileInformationByHandle(handle, &info[i]);
    CloseHandle(handle);
    if (!read || (info[i].dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// Whether folder (a full path) is the Windows directory, however it is spelt.
bool namesWindowsDirectory(const char* folder) {
  char windows[kPathBufferSize];
  const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  if (length == 0 || length >= sizeof windows) return false;
  char folderFull[kPathBufferSize];
  char windowsFull[kPathBufferSize];
  if (systemFullPath(folder, folderFull, sizeof folderFull) &&
      systemFullPath(windows, windowsFull, sizeof windowsFull)) {
    foldLetterCase(folderFull);
    foldLetterCase(windowsFull);
    if (sameFullPath(folderFull, windowsFull)) return true;
  }
  return sameDirectory(folder, windows);
}

// The process's current directory as a full long path. Returns 1, or 0 when
// it cannot be read whole.
int currentFolder(char* buf, size_t size) {
  char current[kPathBufferSize];
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  if (length == 0 || length >= sizeof current) return 0;
  return systemFullPath(current, buf, size);
}

enum class FolderCheck { kAccepted, kWindowsDirectory, kTooLong, kUnusable };

constexpr char kTooLongCaption[] = "Folder Path Too Long";
// The folder's length, the display name, the longest payload path, the
// longest folder that leaves it within kLongestFullPath.
constexpr char kTooLongFormat[] =
    "That folder's full path has %d characters. %s installs files as deep as \"%s\" in it, and "
    "Windows takes no full path of more than %d characters, so the folder's full path may have at "
    "most %d. Please choose a folder with a shorter path.";

// Whether the full path folder leaves no room for the payload's longest
// path within what Windows' file functions take.
bool tooLongForPayload(const FolderChoice& choice, const char* folder) {
  if (choice.longestPath == nullptr) return false;
  return strlen(folder) > longestFolderFor(strlen(choice.longestPath));
}

void tellFolderTooLong(HWND owner, const FolderChoice& choice, const char* folder) {
  char path[kPathBufferSize];
  char text[kPathBufferSize];
  if (!copyText(path, sizeof path, choice.longestPath)) return;
  for (char* c = path; *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }
  const size_t room = longestFolderFor(strlen(path));
  if (formatText(text, sizeof text, kTooLongFormat, static_cast<int>(strlen(folder)),
                 choice.product->displayName, path, static_cast<int>(kLongestFullPath),
                 static_cast<int>(room))) {
    MessageBoxA(owner, text, kTooLongCaption, MB_ICONEXCLAMATION | MB_OK | MB_SETFOREGROUND);
  }
}

// One pass of the checks on the chosen folder. Only a full path is looked at: any
// other text would resolve against wherever setup happened to be started.
// The checks run on the path as the system resolves it, but the chosen text
// stays as typed (or stored) until it is accepted, so that after a refusal
// the dialog shows what the user gave, not a spelling of the system's. Once
// the folder is entered (only when mayEnter), the current directory itself is
// checked again, and that is what is kept.
FolderCheck checkFolder(const FolderChoice& choice, bool mayEnter, int create) {
  char full[kPathBufferSize];
  if (!isFullPath(choice.folder) || !systemFullPath(choice.folder, full, sizeof full)) {
    return FolderCheck::kUnusable;
  }
  if (namesWindowsDirectory(full)) return FolderCheck::kWindowsDirectory;
  // Before anything is created in it.
  if (tooLongForPayload(choice, full)) return FolderCheck::kTooLong;
  if (!mayEnter || enterFolder(full, create) != 0) return FolderCheck::kUnusable;
  char current[kPathBufferSize];
  if (!currentFolder(current, sizeof current)) return FolderCheck::kUnusable;
  if (namesWindowsDirectory(current)) return FolderCheck::kWindowsDirectory;
  if (tooLongForPayload(choice, current)) return FolderCheck::kTooLong;
  copyText(choice.folder, choice.size, current);
  return FolderCheck::kAccepted;
}

void acceptFolder(HWND dialog, const FolderChoice& choice, const char* folder) {
  copyText(choice.folder, choice.size, folder);
  EndDialog(dialog, 1);
}

void confirmFolder(HWND dialog, const FolderChoice& choice) {
  char parent[kDialogTextSize];
  char name[kDialogTextSize];
  char folder[kPathBufferSize];
  // An empty or relative Parent Folder would put the folder wherever setup
  // was started; such a folder is never created, only refused.
  const bool composed = readEdit(dialog, IDC_PARENT_FOLDER, parent, sizeof parent) &&
                        readEdit(dialog, IDC_FOLDER_NAME, name, sizeof name) &&
                        composeFolder(folder, sizeof folder, parent, name) && isFullPath(folder);
  struct _stat status;
  if (!composed || _stat(folder, &status) != 0) {
    // One level only: a missing parent is the user's to fix.
    if (composed && CreateDirectoryA(folder, nullptr)) {
      acceptFolder(dialog, choice, folder);
    } else {
      MessageBoxA(dialog, kCannotCreateText, kCannotCreateCaption,
                  MB_ICONEXCLAMATION | MB_OK | MB_SETFOREGROUND);
    }
    return;
  }
  if ((status.st_mode & _S_IFDIR) == 0) {
    char text[kPathBufferSize];
    formatText(text, sizeof text, product_format::kNotAFolder, choice.product->groupName);
    MessageBoxA(dialog, text, kNotAFolderCaption, MB_ICONEXCLAMATION | MB_OK | MB_SETFOREGROUND);
    return;
  }
  if (MessageBoxA(dialog, kExistingFolderText, kExistingFolderCaption,
                  MB_YESNO | MB_SETFOREGROUND) == IDYES) {
    acceptFolder(dialog, choice, folder);
  }
}

// Dialog procedure of template 113; lParam of WM_INITDIALOG is the
// FolderChoice. Ends with 1 (the choice's folder holds the folder) or 0
// (Cancel).
INT_PTR CALLBACK destinationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    const FolderChoice& choice = *reinterpret_cast<const FolderChoice*>(lParam);
    // As large as any folder a caller may hand in, so the split always fits.
    char parent[kPathBufferSize];
    char name[kPathBufferSize];
    splitFolder(choice.folder, parent, sizeof parent, name, sizeof name);
    SetDlgItemTextA(dialog, IDC_PARENT_FOLDER, parent);
    SetDlgItemTextA(dialog, IDC_FOLDER_NAME, name);
    SetFocus(GetDlgItem(dialog, IDOK));
    return FALSE;  // focus is set
  }
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDOK: {
        // Null only for a command that came before WM_INITDIALOG.
        const auto* choice =
            reinterpret_cast<const FolderChoice*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (choice != nullptr) confirmFolder(dialog, *choice);
        return TRUE;
      }
      case IDCANCEL: EndDialog(dialog, 0); return TRUE;
      case IDC_BROWSE: browseForParent(dialog); return TRUE;
      default: break;
    }
  }
  return FALSE;
}

}  // namespace

int enterFolder(const char* path, int create) {
  if (path == nullptr || path[0] == '\0') return -1;
  if (_chdir(path) == 0) return 0;
  if (create == 0) return -1;
  CreateDirectoryA(path, nullptr);
  return _chdir(path) == 0 ? 0 : -1;
}

int chooseDestination(HINSTANCE instance, HWND owner, const ProductConfig& product, char* folder,
                      size_t size, const char* longestPath) {
  FolderChoice choice{&product, folder, size, longestPath};
  const ProposalSeam seam{readEnvironment, enterExistingFolder, readStoredFolder, &choice};
  const int mayAcceptSilently = proposeFolder(seam, product.groupName, folder, size);
  bool firstPass = true;
  for (;;) {
    const FolderCheck check =
        checkFolder(choice, !firstPass || mayAcceptSilently, firstPass ? 0 : 1);
    if (check == FolderCheck::kAccepted) {
      writeDataDir(product.settingsFileName, folder);
      return 1;
    }
    if (check == FolderCheck::kWindowsDirectory) {
      MessageBoxA(owner, kWindowsDirectoryText, kWindowsDirectoryCaption,
                  MB_ICONEXCLAMATION | MB_OK | MB_SETFOREGROUND);
    } else if (check == FolderCheck::kTooLong) {
      // Told even for the proposal: the user must learn why it is not taken.
      tellFolderTooLong(owner, choice, folder);
    } else if (!firstPass) {
      MessageBoxA(owner, kCannotAccessText, kCannotAccessCaption,
                  MB_ICONEXCLAMATION | MB_OK | MB_SETFOREGROUND);
    }
    firstPass = false;
    // -1 (the dialog could not be made) ends like Cancel rather than looping.
    if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_CHOOSE_FOLDER), owner, destinationDialogProc,
                        reinterpret_cast<LPARAM>(&choice)) != 1) {
      MessageBoxA(owner, kShuttingDownText, kShuttingDownCaption,
                  MB_ICONEXCLAMATION | MB_OK | MB_SETFOREGROUND);
      return 0;
    }
    normalizeSeparators(folder);
  }
}

int settleFolderSilently(const ProductConfig& product, const char* given, char* folder, size_t size,
                         MadeFolders* made, const char* longestPath) {
  made->levels = 0;
  made->firstMade = 0;
  FolderChoice choice{&product, folder, size, longestPath};
  if (given != nullptr && given[0] != '\0') {
    if (!copyText(folder, size, given)) return 0;
  } else {
    const ProposalSeam seam{readEnvironment, enterExistingFolder, readStoredFolder, &choice};
    // A stored folder too long to read whole is not guessed at.
    if (!proposeFolder(seam, product.groupName, folder, size)) return 0;
  }
  normalizeSeparators(folder);
  // The dialog's checks, before anything is created: the folder must be a
  // full path and not the Windows directory.
  char full[kPathBufferSize];
  if (!isFullPath(folder) || !systemFullPath(folder, full, sizeof full) ||
      !copyText(folder, size, full) || namesWindowsDirectory(folder) ||
      tooLongForPayload(choice, folder)) {
    return 0;
  }
  if (makeWholeFolder(folder, made) && checkFolder(choice, true, 0) == FolderCheck::kAccepted) {
    return 1;
  }
  removeMadeFolders(made);
  return 0;
}
