// The journal's line format, kept apart from what extraction does with the
// lines so that the reader can be fuzzed on its own. A line is acted on only
// when its checksum holds.
#pragma once
#include <cstdint>

#include "payload/extract.h"

// The journal file (kJournalFileName in the installation folder): what a run
// of setup is about to set aside and create, each line written and flushed
// before the change it names, so that whatever cut the run short, the next
// run (or the uninstaller) can tell what happened and put it right. Lines:
//   ~qxsetup journal 1
//   <sum> step <foldersFrom> <sideNumber> <path>   before path's folders, set-aside and create
//   <sum> gone <sideNumber> <path>                 an earlier run's side file still to delete
//   <sum> done                                     every file written; the side files may go
// <sum> is eight lowercase hex digits of a checksum of the rest of the line,
// so that a torn or damaged line is never acted on. Only extract.cpp, its
// tests and the fuzz target use this header.

// One line of the journal as the reader accepted it.
struct JournalEntry {
  int32_t pathIndex;    // into the payload paths the reader was given
  int32_t foldersFrom;  // as ExtractFileRecord::foldersFrom; 0 for a "gone" line
  int32_t sideNumber;   // 0: nothing was there to set aside
  int32_t gone;         // 1: a "gone" line
};

// What readJournal found.
enum JournalFound : int {
  kJournalAbsent = 0,    // nothing under the journal's name
  kJournalRead = 1,      // a journal of ours (an empty or cut first line counts, with no entries)
  kJournalForeign = 2,   // something else has the name: a folder, or a file not written by us
  kJournalNoMemory = 3,  // the entries could not be had
};

struct JournalContents {
  JournalEntry* entries;  // from io.allocate (null when entryCount is 0); releaseJournal frees it
  int32_t entryCount;
  int32_t complete;  // a "done" line was read
};

// Reads the journal in the current folder, untrusted: reading stops at the
// first line that is cut, too long, damaged or not in the format (what was
// accepted before it stands), after a number of lines bounded by pathCount,
// and after "done". A line whose path is none of paths (exact bytes) is
// skipped; every accepted entry names one of them and a side number from 1 to
// kLongestSideNumber or 0, and a foldersFrom at one of its path's "/" or 0.
// Returns a JournalFound; *out is filled for kJournalRead and empty otherwise.
int readJournal(const char* const* paths, int32_t pathCount, const ExtractIo& io,
                JournalContents* out);

void releaseJournal(JournalContents* contents, const ExtractIo& io);

// Creates the journal in the current folder (where nothing of its name may
// be) and writes its first line. Returns the open file, or null with nothing
// left behind.
void* startJournal(const ExtractIo& io);

// Appends a step line, not yet flushed: the caller flushes (journalFlush)
// before any of the changes the lines it wrote name. Returns 0 when written.
int journalStep(const ExtractIo& io, void* file, const char* path, int32_t foldersFrom,
                int32_t sideNumber);
// Returns 0 once everything written to the journal is on the disk itself.
int journalFlush(const ExtractIo& io, void* file);
// Each appends one line and flushes it to the disk. Returns 0 when it is there.
int journalGone(const ExtractIo& io, void* file, const char* path, int32_t sideNumber);
int journalDone(const ExtractIo& io, void* file);
