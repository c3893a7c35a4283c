// The engines' post-link step: the PE header moved up over the linker's DOS
// stub. What it makes must still be the same image, with room for mksetup's
// section header; what it does not understand is refused and, through the
// program, removed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/pe_sections.h"
#include "tools/pe_append.h"
#include "tools/pe_compact.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// As GNU ld lays an engine out: DOS header and stub, PE header at 0x80,
// SizeOfHeaders 0x400, then ".text" (0x400 bytes), ".bss" (no bytes) and
// ".reloc" (0x200 bytes; more such sections when asked), each with content
// of its own, and a checksum.
constexpr size_t kPe = 0x80, kOptional = kPe + 24, kTable = kOptional + 0xE0;
constexpr uint32_t kSections = 3;
Bytes linkedEngine(uint32_t sections = kSections, uint32_t headersSize = 0x400,
                   uint32_t peAt = kPe) {
  const uint32_t optionalAt = peAt + 24, tableAt = optionalAt + 0xE0;
  Bytes pe(headersSize, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[2] = 0x90;
  put32(&pe, 60, peAt);
  const char stub[] = "This program cannot be run in DOS mode.";
  std::memcpy(&pe[0x4E], stub, peAt > 0x4E + sizeof stub ? sizeof stub - 1 : 0);
  std::memcpy(&pe[peAt], "PE\0\0", 4);
  pe[peAt + 4] = 0x4C;  // i386
  pe[peAt + 5] = 0x01;
  pe[peAt + 6] = static_cast<unsigned char>(sections);
  pe[peAt + 20] = 0xE0;
  pe[peAt + 22] = 0x02;  // executable image
  pe[optionalAt] = 0x0B;
  pe[optionalAt + 1] = 0x01;
  put32(&pe, optionalAt + 28, 0x400000);
  put32(&pe, optionalAt + 32, 0x1000);
  put32(&pe, optionalAt + 36, 0x200);
  put32(&pe, optionalAt + 56, 0x1000 + 0x1000 * sections);  // SizeOfImage
  put32(&pe, optionalAt + 60, headersSize);
  put32(&pe, optionalAt + 64, 0x12345);  // the linker's checksum
  pe[optionalAt + 70] = 0x40;            // DYNAMIC_BASE
  put32(&pe, optionalAt + 92, 16);
  put32(&pe, optionalAt + 96 + 8 * 5, 0x1000 + 0x1000 * (sections - 1));  // base relocations
  put32(&pe, optionalAt + 96 + 8 * 5 + 4, 0x20);
  uint32_t rawAt = headersSize;
  for (uint32_t i = 0; i < sections; ++i) {
    const size_t entry = tableAt + 40 * i;
    const bool bss = i == 1;
    const uint32_t rawSize = bss ? 0 : (i == 0 ? 0x400 : 0x200);
    std::memcpy(&pe[entry], bss ? ".bss" : (i == 0 ? ".text" : ".reloc"), bss ? 4 : 5 + (i > 1));
    put32(&pe, entry + 8, bss ? 0x800 : rawSize - 0x10);
    put32(&pe, entry + 12, 0x1000 + 0x1000 * i);
    put32(&pe, entry + 16, rawSize);
    put32(&pe, entry + 20, bss ? 0 : rawAt);
    put32(&pe, entry + 36, bss ? 0xC0000080u : 0x60000020u);
    for (uint32_t at = 0; at < rawSize; ++at) pe.push_back(static_cast<unsigned char>(i * 37 + at));
    rawAt += rawSize;
  }
  return pe;
}

uint32_t le32(const Bytes& bytes, size_t at) { return readLe32(bytes.data() + at); }

// The PE checksum, word by word as the definition reads.
uint32_t referenceChecksum(Bytes file, size_t checksumAt) {
  put32(&file, checksumAt, 0);
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < file.size(); i += 2) {
    sum += readLe16(file.data() + i);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + static_cast<uint32_t>(file.size());
}

TEST(PeCompact, MovesTheHeaderUpAndKeepsEverySectionAndRoomForOneMore) {
  const Bytes linked = linkedEngine();
  Bytes compact;
  std::string error;
  ASSERT_EQ(1, compactPeHeaders(linked, "engine.exe", false, false, &compact, &error)) << error;
  EXPECT_EQ(linked.size() - 0x200, compact.size());
  EXPECT_EQ(0, std::memcmp(linked.data(), compact.data(), 60));
  EXPECT_EQ(64u, le32(compact, 60));
  // Signature, file header, optional header (but SizeOfHeaders and the
  // checksum) and section table (but the file offsets): moved as they were.
  const size_t delta = kPe - 64;
  for (size_t at = kPe; at < kTable + 40 * kSections; ++at) {
    const size_t field = at - kOptional;
    if ((field >= 60 && field < 68) ||
        ((at - kTable) % 40 >= 20 && (at - kTable) % 40 < 24 && at >= kTable))
      continue;
    EXPECT_EQ(linked[at], compact[at - delta]) << "header byte " << at;
  }
  const size_t optional = kOptional - delta, table = kTable - delta;
  EXPECT_EQ(0x200u, le32(compact, optional + 60));
  EXPECT_EQ(referenceChecksum(compact, optional + 64), le32(compact, optional + 64));
  for (uint32_t i = 0; i < kSections; ++i) {
    const uint32_t was = le32(linked, kTable + 40 * i + 20);
    const uint32_t now = le32(compact, table + 40 * i + 20);
    const uint32_t rawSize = le32(linked, kTable + 40 * i + 16);
    EXPECT_EQ(was == 0 ? 0 : was - 0x200, now) << "section " << i;
    EXPECT_EQ(0, std::memcmp(linked.data() + was, compact.data() + now, rawSize))
        << "section " << i;
  }
  // The stub is gone, and mksetup finds its room.
  for (size_t at = table + 40 * kSections; at < 0x200; ++at) EXPECT_EQ(0, compact[at]) << at;
  PeAppendPlan plan;
  ASSERT_EQ(1, planPayloadSection(compact, "engine.exe", &plan, &error)) << error;
  EXPECT_EQ(table + 40 * kSections, plan.newEntryOffset);
  PeSection reloc;
  ASSERT_EQ(1, findPeSection(compact.data(), 0x200, ".reloc\0", &reloc));
  EXPECT_EQ(0x3000u, reloc.virtualAddress);
}

// The uninstaller's headers fit one block as linked, without room for the
// payload's section header: the move makes that room in the same block.
TEST(PeCompact, MakesRoomWhereTheHeadersAlreadyFitOneBlock) {
  const Bytes linked = linkedEngine(kSections, 0x200);
  Bytes compact;
  std::string error;
  PeAppendPlan plan;
  EXPECT_EQ(0, planPayloadSection(linked, "engine.exe", &plan, &error));
  EXPECT_NE(std::string::npos, error.find("no room for one more section header")) << error;
  ASSERT_EQ(1, compactPeHeaders(linked, "engine.exe", false, false, &compact, &error)) << error;
  EXPECT_EQ(linked.size(), compact.size());
  EXPECT_EQ(1, planPayloadSection(compact, "engine.exe", &plan, &error)) << error;
}

// Headers that hold their section table with less to spare than the stub
// gives back cannot take one more header even after the move.
TEST(PeCompact, RefusesHeadersThatWouldStillHaveNoRoom) {
  Bytes compact;
  std::string error;
  // 0x58 + 24 + 0xE0 + 17 x 40 = 1016 of 1024; after the move 64 + 248 + 18 x 40 = 1032.
  EXPECT_EQ(0, compactPeHeaders(linkedEngine(17, 0x400, 0x58), "engine.exe", false, false, &compact,
                                &error));
  EXPECT_NE(std::string::npos, error.find("no room for one more section header")) << error;
  // With one section fewer it fits, as the arithmetic says.
  EXPECT_EQ(1, compactPeHeaders(linkedEngine(16, 0x400, 0x58), "engine.exe", false, false, &compact,
                                &error))
      << error;
  EXPECT_EQ(0x400u, le32(compact, 64 + 24 + 60));
}

TEST(PeCompact, RefusesWhatItCannotMoveExactly) {
  struct Case {
    const char* what;
    std::function<void(Bytes*)> damage;
    const char* says;
  };
  const size_t text = kTable, bss = kTable + 40, reloc = kTable + 80;
  const Case cases[] = {
      {"not MZ", [](Bytes* b) { (*b)[0] = 'X'; }, "no MZ header"},
      {"PE signature missing", [](Bytes* b) { (*b)[kPe] = 'X'; }, "no PE signature"},
      {"PE header already at 64",
       [](Bytes* b) {
         Bytes once;
         std::string error;
         compactPeHeaders(*b, "", false, false, &once, &error);
         *b = once;
       },
       "already follows the DOS header"},
      {"PE header inside the DOS header",
       [](Bytes* b) {
         put32(b, 60, 8);
         std::memcpy(&(*b)[8], "PE\0\0", 4);
         (*b)[8 + 20] = 0xE0;
         (*b)[8 + 24] = 0x0B;
         (*b)[8 + 25] = 0x01;
       },
       "already follows the DOS header"},
      {"optional header cut short", [](Bytes* b) { (*b)[kPe + 20] = 0x40; },
       "optional header is missing or cut short"},
      {"more data directories than it holds", [](Bytes* b) { put32(b, kOptional + 92, 17); },
       "data directories run past"},
      {"symbol table", [](Bytes* b) { put32(b, kPe + 4 + 8, 0x900); }, "has a symbol table"},
      {"symbols counted", [](Bytes* b) { put32(b, kPe + 4 + 12, 3); }, "has a symbol table"},
      {"signed", [](Bytes* b) { put32(b, kOptional + 96 + 8 * 4, 0x800); }, "it is signed"},
      {"debug directory", [](Bytes* b) { put32(b, kOptional + 96 + 8 * 6 + 4, 28); },
       "debug directory"},
      {"file alignment not a power of two", [](Bytes* b) { put32(b, kOptional + 36, 0x300); },
       "SizeOfHeaders is not a multiple"},
      {"SizeOfHeaders off the alignment", [](Bytes* b) { put32(b, kOptional + 60, 0x380); },
       "SizeOfHeaders is not a multiple"},
      {"SizeOfHeaders past the file", [](Bytes* b) { put32(b, kOptional + 60, 0x10000); },
       "SizeOfHeaders is not a multiple"},
      {"section table past SizeOfHeaders",
       [](Bytes* b) {
         put32(b, kOptional + 60, 0x200);
         (*b)[kPe + 6] = 12;
       },
       "section table does not lie within its headers"},
      {"bytes after the section table", [](Bytes* b) { (*b)[kTable + 40 * kSections + 7] = 1; },
       "bytes after the section table"},
      {"section with relocations", [=](Bytes* b) { put32(b, text + 24, 0x600); },
       "section 1 has relocations or line numbers"},
      {"section with line numbers", [=](Bytes* b) { (*b)[reloc + 34] = 1; },
       "section 3 has relocations or line numbers"},
      {"no bytes at an offset", [=](Bytes* b) { put32(b, bss + 20, 0x800); },
       "section 2 has a file offset but no bytes"},
      {"section inside the headers", [=](Bytes* b) { put32(b, reloc + 20, 0x200); },
       "section 3 does not lie"},
      {"section off the alignment", [=](Bytes* b) { put32(b, reloc + 20, 0x810); },
       "section 3 does not lie"},
      {"section past the end", [=](Bytes* b) { put32(b, reloc + 16, 0x400); },
       "section 3 does not lie"},
      {"overlay", [](Bytes* b) { b->insert(b->end(), 9, 'x'); }, "9 bytes after its last section"},
  };
  for (const Case& c : cases) {
    Bytes image = linkedEngine();
    c.damage(&image);
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_EQ(0, compactPeHeaders(image, "engine.exe", false, false, &out, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find(c.says)) << c.what << ": " << error;
    EXPECT_EQ(0u, error.find("\"engine.exe\": ")) << c.what << ": " << error;
    EXPECT_EQ((Bytes{1, 2, 3}), out) << c.what;
  }
}

// A resource tree as windres writes one, at the start of the fixture's
// ".text" (0x1000 in the image, 0x400 in the file): type 5, a named
// resource, language 0x409, its 20 bytes of data at 0x1080. It takes 0x94
// bytes of the section.
constexpr size_t kText = 0x400;
void putResourceTree(Bytes* b) {
  std::memset(&(*b)[kText], 0, 0x80);
  auto directory = [&](size_t at, bool named, uint32_t name, uint32_t offset) {
    (*b)[at + (named ? 12 : 14)] = 1;
    put32(b, at + 16, name);
    put32(b, at + 20, offset);
  };
  directory(kText + 0, false, 5, 0x80000000u | 24);
  directory(kText + 24, true, 0x80000000u | 0x70, 0x80000000u | 48);
  directory(kText + 48, false, 0x409, 72);
  put32(b, kText + 72, 0x1080);  // data RVA
  put32(b, kText + 76, 20);      // data size
  (*b)[kText + 0x70] = 3;        // the name: 3 UTF-16 units
  for (size_t at = kText + 0x72; at < kText + 0x78; at += 2) (*b)[at] = 'A';
}

TEST(PeCompact, PointsTheResourceEntryAtATreeLinkedIntoTheFirstSection) {
  Bytes linked = linkedEngine();
  putResourceTree(&linked);
  Bytes compact;
  std::string error;
  ASSERT_EQ(1, compactPeHeaders(linked, "engine.exe", true, false, &compact, &error)) << error;
  const size_t optional = kOptional - (kPe - 64);
  EXPECT_EQ(0x1000u, le32(compact, optional + 96 + 8 * 2));
  EXPECT_EQ(0x94u, le32(compact, optional + 96 + 8 * 2 + 4));
  // Without the option the entry stays as the linker left it.
  ASSERT_EQ(1, compactPeHeaders(linked, "engine.exe", false, false, &compact, &error)) << error;
  EXPECT_EQ(0u, le32(compact, optional + 96 + 8 * 2));
  EXPECT_EQ(0u, le32(compact, optional + 96 + 8 * 2 + 4));
}

TEST(PeCompact, RefusesResourcesItCannotBound) {
  struct Case {
    const char* what;
    std::function<void(Bytes*)> damage;
  };
  const Case cases[] = {
      {"no tree at all", [](Bytes* b) { std::memset(&(*b)[kText], 0, 0x100); }},
      {"entry already set", [](Bytes* b) { put32(b, kOptional + 96 + 16, 0x1000); }},
      {"too few data directories", [](Bytes* b) { put32(b, kOptional + 92, 2); }},
      {"first section without bytes",
       [](Bytes* b) {
         put32(b, kTable + 16, 0);
         put32(b, kTable + 20, 0);
         b->erase(b->begin() + 0x400, b->begin() + 0x800);
         put32(b, kTable + 80 + 20, 0x400);
       }},
      {"directory entries past the section", [](Bytes* b) { (*b)[kText + 14] = 0x80; }},
      {"subdirectory past the section", [](Bytes* b) { put32(b, kText + 20, 0xFFFFFFF0u); }},
      {"subdirectory header past the section",
       [](Bytes* b) { put32(b, kText + 20, 0x80000000u | 0x3E8); }},
      {"name past the section", [](Bytes* b) { put32(b, kText + 40, 0xFFFFFFF0u); }},
      {"name length past the section", [](Bytes* b) { put32(b, kText + 40, 0x80000000u | 0x3FF); }},
      {"name longer than the section", [](Bytes* b) { (*b)[kText + 0x71] = 2; }},
      {"data entry past the section", [](Bytes* b) { put32(b, kText + 68, 0x7FFFFFF0); }},
      {"data entry across the section's end", [](Bytes* b) { put32(b, kText + 68, 0x3E8); }},
      {"data before the section", [](Bytes* b) { put32(b, kText + 72, 0xF00); }},
      {"data past the section", [](Bytes* b) { put32(b, kText + 76, 0x3F0); }},
      {"data past 4 GB", [](Bytes* b) { put32(b, kText + 76, 0xFFFFFFF0u); }},
      {"a fourth level", [](Bytes* b) { put32(b, kText + 68, 0x80000000u | 0); }},
      {"data entry too high up", [](Bytes* b) { put32(b, kText + 44, 72); }},
      {"directory with no entries", [](Bytes* b) { (*b)[kText + 48 + 14] = 0; }},
  };
  for (const Case& c : cases) {
    Bytes image = linkedEngine();
    putResourceTree(&image);
    c.damage(&image);
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_EQ(0, compactPeHeaders(image, "engine.exe", true, false, &out, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find("resource")) << c.what << ": " << error;
    EXPECT_EQ((Bytes{1, 2, 3}), out) << c.what;
  }
}

// Imports as the link script lays them out, in the fixture's ".text" with
// its content cut to 0x210 bytes: two DLLs' descriptors at 0x80, their
// address tables at 0x100 and 0x10C (two functions and one), the names at
// 0x180, and the lookup tables, copies of the address tables, last: 0x1FC
// and 0x208 to the content's end at 0x210.
void putImports(Bytes* b) {
  std::memset(&(*b)[kText + 0x80], 0, 0x190);
  put32(b, kTable + 8, 0x210);
  put32(b, kOptional + 96 + 8 * 1, 0x1080);
  put32(b, kOptional + 96 + 8 * 1 + 4, 60);
  put32(b, kOptional + 96 + 8 * 12, 0x1100);  // the address tables
  put32(b, kOptional + 96 + 8 * 12 + 4, 20);
  const uint32_t lookups[] = {0x11FC, 0x1208}, addresses[] = {0x1100, 0x110C};
  const std::vector<uint32_t> names[] = {{0x1180, 0x1190}, {0x11A0}};
  for (int d = 0; d < 2; ++d) {
    put32(b, kText + 0x80 + 20 * d, lookups[d]);
    put32(b, kText + 0x80 + 20 * d + 12, 0x11C0 + 0x10 * d);  // the DLL's name
    put32(b, kText + 0x80 + 20 * d + 16, addresses[d]);
    for (size_t k = 0; k < names[d].size(); ++k) {
      put32(b, kText + lookups[d] - 0x1000 + 4 * k, names[d][k]);
      put32(b, kText + addresses[d] - 0x1000 + 4 * k, names[d][k]);
    }
  }
}

TEST(PeCompact, CutsTheImportLookupTablesOffTheFirstSection) {
  Bytes linked = linkedEngine();
  putImports(&linked);
  put32(&linked, kOptional + 4, 0x400);  // SizeOfCode
  Bytes compact;
  std::string error;
  ASSERT_EQ(1, compactPeHeaders(linked, "engine.exe", false, true, &compact, &error)) << error;
  const size_t delta = kPe - 64, optional = kOptional - delta, table = kTable - delta;
  // Headers one block less, and the text's second block gone.
  ASSERT_EQ(linked.size() - 0x200 - 0x200, compact.size());
  EXPECT_EQ(0x1FCu, le32(compact, table + 8));
  EXPECT_EQ(0x200u, le32(compact, table + 16));
  EXPECT_EQ(0x200u, le32(compact, optional + 4));
  EXPECT_EQ(0x400u, le32(compact, table + 80 + 20));  // .reloc's bytes moved down
  EXPECT_EQ(0, std::memcmp(linked.data() + 0x800, compact.data() + 0x400, 0x200));
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(0u, le32(compact, 0x200 + 0x80 + 20 * d)) << d;
    EXPECT_EQ(le32(linked, kText + 0x80 + 20 * d + 12), le32(compact, 0x200 + 0x80 + 20 * d + 12));
    EXPECT_EQ(le32(linked, kText + 0x80 + 20 * d + 16), le32(compact, 0x200 + 0x80 + 20 * d + 16));
  }
  // The rest of the content as it was: before the descriptors, and after them.
  EXPECT_EQ(0, std::memcmp(linked.data() + kText, compact.data() + 0x200, 0x80));
  EXPECT_EQ(0, std::memcmp(linked.data() + kText + 0x80 + 40, compact.data() + 0x200 + 0x80 + 40,
                           0x1FC - 0x80 - 40));
  for (size_t at = 0x200 + 0x1FC; at < 0x400; ++at) EXPECT_EQ(0, compact[at]) << at;
  EXPECT_EQ(referenceChecksum(compact, optional + 64), le32(compact, optional + 64));
  PeAppendPlan plan;
  EXPECT_EQ(1, planPayloadSection(compact, "engine.exe", &plan, &error)) << error;
}

TEST(PeCompact, KeepsImportLookupTablesItCannotProveCopies) {
  struct Case {
    const char* what;
    std::function<void(Bytes*)> damage;
  };
  const Case cases[] = {
      {"no imports", [](Bytes* b) { put32(b, kOptional + 96 + 8, 0); }},
      {"one data directory only", [](Bytes* b) { put32(b, kOptional + 92, 1); }},
      {"descriptors running past the section",
       [](Bytes* b) { put32(b, kOptional + 96 + 8, 0x1208); }},
      {"no descriptor but the end", [](Bytes* b) { std::memset(&(*b)[kText + 0x80], 0, 40); }},
      {"a lookup entry that differs", [](Bytes* b) { put32(b, kText + 0x200, 0x1190 + 2); }},
      {"bound", [](Bytes* b) { put32(b, kText + 0x80 + 20 + 4, 0xFFFFFFFFu); }},
      {"not at the content's end", [](Bytes* b) { put32(b, kTable + 8, 0x214); }},
      {"something between them",
       [](Bytes* b) {
         put32(b, kText + 0x80, 0x11F8);
         put32(b, kText + 0x1F8, 0x1180);
         put32(b, kText + 0x1FC, 0x1190);
         put32(b, kText + 0x200, 0);
       }},
      {"a directory reaching in", [](Bytes* b) { put32(b, kOptional + 96 + 8 * 12 + 4, 0x100); }},
      {"descriptors past the section", [](Bytes* b) { put32(b, kOptional + 96 + 8, 0x13F8); }},
      {"descriptors before the section", [](Bytes* b) { put32(b, kOptional + 96 + 8, 0x800); }},
      {"a lookup table past the section", [](Bytes* b) { put32(b, kText + 0x80 + 20, 0x2000); }},
      {"an address table past the section", [](Bytes* b) { put32(b, kText + 0x80 + 36, 0x13F8); }},
      {"no end to the last lookup table",
       [](Bytes* b) {
         put32(b, kText + 0x20C, 0x11A0);
         put32(b, kText + 0x110, 0x11A0);
       }},
  };
  for (const Case& c : cases) {
    Bytes image = linkedEngine();
    putImports(&image);
    c.damage(&image);
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_EQ(0, compactPeHeaders(image, "engine.exe", false, true, &out, &error)) << c.what;
    EXPECT_NE(std::string::npos, error.find("import lookup tables")) << c.what << ": " << error;
    EXPECT_EQ((Bytes{1, 2, 3}), out) << c.what;
  }
}

// The program rewrites in place and removes what it refuses, so that a
// failed build cannot leave an engine behind for the next one to take.
TEST(PeCompact, ProgramRewritesInPlaceOrRemoves) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("pe_compact_test_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto write = [&](const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  auto run = [&](const fs::path& path) {
    const std::string command =
        std::string(COMPACT_PE_HEADERS_EXE) + " '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str());
  };
  const Bytes linked = linkedEngine();
  write(dir / "good.exe", linked);
  fs::permissions(dir / "good.exe", fs::perms::owner_all);
  EXPECT_EQ(0, run(dir / "good.exe"));
  std::ifstream in(dir / "good.exe", std::ios::binary);
  const Bytes got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes expected;
  std::string error;
  ASSERT_EQ(1, compactPeHeaders(linked, "x", false, false, &expected, &error));
  EXPECT_TRUE(expected == got);
  EXPECT_TRUE((fs::status(dir / "good.exe").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  // Once done, doing it again is refused: the file is gone.
  EXPECT_NE(0, run(dir / "good.exe"));
  EXPECT_FALSE(fs::exists(dir / "good.exe"));
  EXPECT_EQ(std::vector<fs::path>{}, std::vector<fs::path>(fs::directory_iterator(dir), {}));
  fs::remove_all(dir);
}

}  // namespace
