// Turning an untrusted payload section into the tables extraction reads. It
// decides with the packer's own rules and allocates once; it never touches the
// disk and needs no Win32, so it is tested natively.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/payload_image.h"
#include "common/product_config.h"
#include "payload/payload_tables.h"

// What loading a payload came to.
enum PayloadLoadResult : int {
  kPayloadLoaded = 0,
  kPayloadAbsent = 1,    // the program carries no payload section
  kPayloadDamaged = 2,   // the section is there but unusable; the reason says why
  kPayloadNoMemory = 3,  // the block for the tables could not be had
};

// A payload ready for extraction. Texts and chunk bytes point into the
// section (an LZMA payload's texts into tablesBlock), the tables' arrays
// into block; all must outlive it.
struct LoadedPayload {
  PayloadTables tables;
  ProductConfig product;
  void* block;        // the one allocation behind the arrays; null when there are no files
  void* tablesBlock;  // an LZMA payload's decoded tables; null with zlib
};

// Finds the payload section in a loaded image: image is the module's base,
// mappedHeaders how many bytes from there may be read for the headers.
// Returns kPayloadLoaded with *data and *size set to the section's bytes as
// the loader mapped them (its virtual address and size), kPayloadAbsent when
// the headers are no PE32 image holding exactly one such section, or
// kPayloadDamaged with *reason when the section reaches past the image.
int findImagePayload(const unsigned char* image, size_t mappedHeaders, const unsigned char** data,
                     size_t* size, const char** reason);

// Turns the bytes of a payload section into tables and a product record,
// checking what parsePayloadImage leaves to the engine: that it carries file
// contents, that every count and length fits the tables' types, that every
// path passes mksetup's own rule for one path (common/payload_paths.h: a
// relative name below the installation folder), and that the
// product texts fit the commands and messages they go into (the packer's own
// rules, so a hand-made section is held to them too). allocate is called
// once for the arrays, with the size the accepted counts give. An LZMA
// payload's tables are first decoded from the front of its stream
// (payloadTablesSize bounds them) into a block of their own, tablesBlock,
// its decoder's memory taken and given back meanwhile; its repeated files
// are matched to the earlier files they copy (payloadSolidCopies) inside
// the arrays' block. Whatever was taken goes back through release when the
// result is not kPayloadLoaded.
// Returns kPayloadLoaded (out filled), kPayloadDamaged with *reason (short,
// English, no final stop), or kPayloadNoMemory; out is untouched unless loaded.
int loadPayloadSection(const unsigned char* data, size_t size,
                       void* (*allocate)(size_t size, void* context), void* context,
                       LoadedPayload* out, const char** reason,
                       void (*release)(void* block, void* context));
