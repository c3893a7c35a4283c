// The folder texts of the destination dialog as plain text operations: no
// Win32, so they are tested natively, and a text that does not fit is
// refused, never cut.
#pragma once
#include <cstddef>

// In place: every run of "/" or "\" becomes a single "\".
void normalizeSeparators(char* text);

// Removes the last character of a non-empty text when it is c (at most one).
void stripTrailing(char* text, char c);

// The folder proposed when "C:\Program Files\<groupName>" does not exist,
// from HOMEDRIVE and HOMEPATH (null when the variable is absent): the home
// folder followed by "\" and groupName; with neither variable, "C:\<groupName>".
// Returns 1, or 0 when the result does not fit buf (size bytes).
int proposeHomeFolder(char* buf, size_t size, const char* homeDrive, const char* homePath,
                      const char* groupName);

// The dialog's OK: Parent Folder with "/" turned into "\", a "\" unless it
// already ends in one, then Folder Name as typed. Returns 1, or 0 when it
// does not fit buf.
int composeFolder(char* buf, size_t size, const char* parentFolder, const char* folderName);

// The dialog's initial split of folder at its last "\" (or, without one, its
// last "/"): the part before into parent, the part after into name; without a
// separator, everything into parent and name empty. Returns 1, or 0 when a
// part does not fit its buffer.
int splitFolder(const char* folder, char* parent, size_t parentSize, char* name, size_t nameSize);
