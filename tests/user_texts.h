// What the installer says, word for word, written out here on their own so
// that a typo in the program shows up as a difference; every tier's tests
// take them from this one copy. "%s" stands for the product's display name,
// or its group name where a test says so.
#pragma once

// Captions.
inline constexpr char kFolderDialogCaption[] = "Choose a Folder";
inline constexpr char kProgressCaption[] = "Setup Progress";
inline constexpr char kShuttingDownCaption[] = "Shutting Down";
inline constexpr char kNotInstalledCaption[] = "Application Not Installed";
inline constexpr char kWindowsFolderCaption[] = "Can't Install to Windows Directory";
inline constexpr char kCannotAccessCaption[] = "Couldn't Access Directory";
inline constexpr char kCannotCreateFolderCaption[] = "Can't Create Directory";
inline constexpr char kNotAFolderCaption[] = "Please Enter a Folder Name";
inline constexpr char kExistingFolderCaption[] = "Write Data to Existing Folder?";
inline constexpr char kFolderTooLongCaption[] = "Folder Path Too Long";
inline constexpr char kCloseFirstCaption[] = "Close Running Copies First!";
inline constexpr char kClosingCopiesCaption[] = "Closing Running Copies";
inline constexpr char kStartupCaption[] = "Add To Startup Group";
inline constexpr char kSuccessCaption[] = "Installation Successful";
inline constexpr char kFailedCaption[] = "%s Installation Failed";
inline constexpr char kNoPayloadCaption[] = "Setup";

// Message texts.

inline constexpr char kShuttingDownText[] =
    "This program cannot operate without a data folder to store its files in. The program will "
    "exit now. Please determine an appropriate folder name and start the program again later.";
inline constexpr char kNotInstalledText[] =
    "The application will not be installed at this time.If you decide to install the application "
    "later, just launch this program again to complete the installation process.";
inline constexpr char kWindowsFolderText[] =
    "That directory is the Windows directory. It is not safe to install applications in the "
    "Windows directory because it contains other important system files. Please choose another "
    "location.";
// The folder's length, the display name, the payload's longest path, 259,
// the longest folder that leaves room for it.
inline constexpr char kFolderTooLongFormat[] =
    "That folder's full path has %d characters. %s installs files as deep as \"%s\" in it, and "
    "Windows takes no full path of more than %d characters, so the folder's full path may have at "
    "most %d. Please choose a folder with a shorter path.";
inline constexpr char kCannotAccessText[] =
    "That directory does not exist and could not be created. Please enter a valid location for a "
    "directory on your system.";
inline constexpr char kCannotCreateFolderText[] =
    "That folder does not exist, and the application was not able to create it. Most likely the "
    "parent folder does not exist or you have entered a path the program does not have write "
    "access to.";
inline constexpr char kNotAFolderText[] =
    "That path specifies a file, and not a new or existing folder name. Please enter a folder "
    "name, such as %s for example.";
inline constexpr char kExistingFolderText[] =
    "That folder already exists. The application can use it, but we do not recommend using a "
    "folder that is already being used for other purposes. Are you sure you want to use this "
    "directory?";
inline constexpr char kCloseFirstText[] =
    "Do you already have an older version of %s?\r\n\r\nIf you do, MAKE SURE IT IS NOT RUNNING "
    "RIGHT NOW. If it is running, shut it down BEFORE clicking the OK button.\r\n\r\nIf you have "
    "not installed %s before, just click the OK button.";
inline constexpr char kClosingCopiesText[] =
    "Any copies of %s currently running must now be shut down. This may take a few seconds.";
inline constexpr char kSampleStartupQuestion[] =
    "This application is much more useful if it can update your statistics at scheduled times. "
    "In order to do this, it must be  installed in your startup folder. Do you want Zelvan 7.0 to "
    "be installed in your startup folder?";
inline constexpr char kSuccessText[] =
    "%s has been successfully installed on your system. Would you like to start %s now?";
inline constexpr char kCannotCreateFileText[] =
    "The application was not able to create one of its component files. The disk is full, or a "
    "copy of the application is already running, or you do not have write access to the "
    "directory in which you are attempting to install the application. Check your available disk "
    "space and run the setup program again.";
inline constexpr char kWriteIncompleteText[] =
    "The application was unable to finish writing a file to disk. Your hard drive is probably "
    "full. Check your available disk space, make additional space available, and run the setup "
    "program again.";
inline constexpr char kOutOfMemoryText[] =
    "Insufficient memory was available for the setup procedure. Close other applications and run "
    "the setup program again.";
inline constexpr char kDamagedText[] =
    "The setup program is damaged: one of the application's component files could not be "
    "unpacked. Obtain a new copy of the setup program and run it again.";

// The uninstaller. Its caption is kUninstallCaption with the display name;
// the folder is the second "%s" of the closing texts, the kept files' list
// (one a line, "\r\n" after each) the second of kUninstallFilesKeptText.
inline constexpr char kUninstallCaption[] = "%s Uninstall";
inline constexpr char kUninstallQuestion[] = "Remove %s and all of its components?";
inline constexpr char kUninstallCloseFirstText[] =
    "%s IS RUNNING RIGHT NOW. Shut down every copy of %s BEFORE clicking the OK button.\r\n\r\nIf "
    "you do not want to remove %s now, click the Cancel button.";
inline constexpr char kUninstallDoneText[] = "%s was removed.";
inline constexpr char kUninstallFolderKeptText[] =
    "%s was removed. The folder %s still holds files that were not installed with it; they were "
    "kept.";
inline constexpr char kUninstallFilesKeptText[] =
    "%s was removed, except for these files, which could not be deleted:\r\n\r\n%s\r\nThey were "
    "kept in the folder %s. Close any program that uses them, then delete them.";
// The files that differ from the product's (one a line) are the second "%s",
// the folder the third; a list of files that could not be deleted may follow.
inline constexpr char kUninstallChangedKeptText[] =
    "%s was removed, except for these files, which were changed since it was installed:\r\n\r\n"
    "%s\r\nThey were kept in the folder %s.";
inline constexpr char kUninstallLockedTooText[] =
    "\r\n\r\nThese files could not be deleted:\r\n\r\n%s\r\nClose any program that uses them, "
    "then delete them.";
// Run from a folder that the settings file does not name: the display name,
// the folder it names, the display name and the folder the uninstaller is in.
inline constexpr char kUninstallElsewhereText[] =
    "%s is installed in the folder %s, not where this uninstaller is: that installation and its "
    "Start Menu entries were kept. Only files identical to those of %s were removed from the "
    "folder %s.";
inline constexpr char kUninstallNoneRecordedText[] =
    "No installation of %s is recorded on this computer, so no Start Menu entries were removed. "
    "Only files identical to those of %s were removed from the folder %s.";
// After either: the display name and the list, whose last line end is dropped.
inline constexpr char kUninstallDifferText[] =
    "\r\n\r\nThese files differ from those of %s, so they were kept:\r\n\r\n%s";
inline constexpr char kUninstallDamagedCaption[] = "Uninstall";
inline constexpr char kUninstallDamagedText[] =
    "This uninstaller is damaged: %s. Nothing was removed.";
inline constexpr char kNoPayloadText[] = "This setup program holds no product to install.";
// Followed by the reason and a full stop.
inline constexpr char kDamagedSetupStart[] = "This setup program is damaged: ";
// What a setup program damaged in transit says: its payload section's
// checksum does not hold.
inline constexpr char kDamagedChecksumText[] =
    "This setup program is damaged: its checksum does not match its contents.";

// setup.exe /? (under kNoPayloadCaption), and what a refused command line
// without /S is told: kRefusedArgumentsStart, the reason, ".\r\n\r\n", the
// usage.
inline constexpr char kSetupUsageText[] =
    "Usage: setup [/S [/STARTUP] [/D=folder]] | [/?]\r\n\r\n"
    "No arguments: setup asks where to install and what to do.\r\n\r\n"
    "/S\tsilent: no window; the exit code is the result\r\n"
    "/STARTUP\twith /S: add the product to the Startup group too\r\n"
    "/D=folder\twith /S: install into folder (last; blanks allowed, no quotes)\r\n"
    "/?\tthis text\r\n\r\n"
    "Exit codes of /S: 0 installed, 1 cannot create a file or folder, 2 a file not written "
    "whole (disk full), 3 out of memory, 5 setup damaged, 6 folder unusable, 7 arguments "
    "refused.";
inline constexpr char kRefusedArgumentsStart[] = "Setup cannot run with these arguments: ";
