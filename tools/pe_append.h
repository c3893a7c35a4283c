#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/pe_sections.h"

// Appending the payload as one more section of a prebuilt engine executable.
// The section's content refers to itself by offsets only, never by address,
// so an engine linked with DYNAMIC_BASE needs no new relocations: wherever
// the loader puts the image, the engine finds the section through its own
// headers.

// Where the new section goes, decided from the engine's headers alone.
struct PeAppendPlan {
  uint32_t peOffset = 0;        // of the "PE\0\0" signature
  uint32_t optionalOffset = 0;  // of the optional header
  uint32_t newEntryOffset = 0;  // of the new section header
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t rawOffset = 0;       // of the section's bytes: the engine's end, aligned
  uint32_t virtualAddress = 0;  // after the engine's last section, aligned
};

// Checks that engine (the whole file; name is for messages) is a well-formed
// PE32 the section can be appended to: headers inside the file, sane
// alignments, every section's bytes inside the file, no section named
// kPayloadSectionName yet, zeroed room for one more section header before
// SizeOfHeaders, and nothing after the last section's bytes (an overlay such
// as a signature or a symbol table would end up inside the image). Returns 1
// and fills *plan, or 0 with a message naming the engine in *error.
int planPayloadSection(const std::vector<unsigned char>& engine, const std::string& name,
                       PeAppendPlan* plan, std::string* error);

// The largest section content the plan can take: the file offsets and the
// image size must stay within 32 bits.
uint64_t largestPayloadSection(const PeAppendPlan& plan);

// Rewrites the engine's headers for a section of contentSize bytes (at most
// largestPayloadSection): the new section header, NumberOfSections,
// SizeOfImage, SizeOfInitializedData, and the checksum field set to zero.
// The bytes between the engine's end and plan.rawOffset, and the padding of
// the section to FileAlignment, are zero in the file.
void writePayloadSectionHeaders(const PeAppendPlan& plan, uint32_t contentSize,
                                std::vector<unsigned char>* engine);

// Size of the section's bytes in the file: contentSize padded to FileAlignment.
uint32_t payloadRawSize(const PeAppendPlan& plan, uint32_t contentSize);

// The PE checksum, fed piece by piece in any order: the 16-bit one's-
// complement sum of the file's little-endian words (the checksum field itself
// counted as zero), plus the file's length.
class PeChecksum {
 public:
  // Adds size bytes that lie at fileOffset in the file.
  void add(uint64_t fileOffset, const unsigned char* bytes, size_t size);
  uint32_t finish(uint64_t fileLength) const;

 private:
  uint64_t sum_ = 0;
};

// Where the checksum field lies, from plan.optionalOffset.
inline uint32_t peChecksumOffset(const PeAppendPlan& plan) {
  return plan.optionalOffset + kOptionalChecksum;
}
