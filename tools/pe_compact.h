// Moving a linked engine's PE header up to right after a 64-byte DOS header.
// GNU ld always writes its 128-byte DOS header and stub program first; with
// the PE header at 0x40 instead, the engine's headers and its sections'
// headers, and the one mksetup adds for the payload, fit one 512-byte file
// block rather than two (the uninstaller's, with a section fewer, fit one
// already but had no room for the payload's). Run once on each engine after
// it is linked.
#pragma once
#include <string>
#include <vector>

// Rewrites image (a whole linked PE32 file; name is for messages) into *out
// with its PE header at offset 64: the DOS header's first 60 bytes kept, the
// stub program dropped, SizeOfHeaders made the smallest multiple of
// FileAlignment that holds the section table and zeroed room for one more
// section header, every section's bytes moved down by what the headers lost,
// and the PE checksum written again. Refused, with *out untouched and a
// message naming the image in *error, unless it can be done exactly: headers
// that peHeadersProblem or a short optional header fails, a symbol table, a
// signature or a debug directory (they hold file offsets), section headers
// with relocations or line numbers, a section whose bytes lie outside the
// file or inside the headers, bytes after the last section or after the
// section table, a PE header already at 64 or before it, or headers that
// would grow. Returns 1 when done, 0 when refused.
//
// With resourcesFirst, the image's resources were linked into the start of
// its first section rather than a section of their own (every section costs
// a header and half a file block of padding on average), where the linker
// does not look for them: the resource directory entry is set to that tree,
// which must be whole and inside the section, three levels deep, every
// resource's bytes in it too; an entry already set is refused.
//
// With dropLookupTables, the import lookup tables go: the linker writes each
// DLL's as a copy of its address table, and the loader reads the names
// through the address table when a DLL has none. They must lie, exactly
// and only they, at the end of the first section's content (the link
// script puts them there), none bound, no data directory reaching into
// them; the section's content ends before them, each import descriptor's
// lookup table is 0, and the section's file bytes (and SizeOfCode) shrink
// to what is left, padded, the later sections' bytes moved down with it.
int compactPeHeaders(const std::vector<unsigned char>& image, const std::string& name,
                     bool resourcesFirst, bool dropLookupTables, std::vector<unsigned char>* out,
                     std::string* error);
