#pragma once
// A payload section made by mksetup's own writer (tools/pack_writer.h) into a
// stand-in engine, and cut back out of the executable it wrote.
#include <string>
#include <vector>

#include "common/product_config.h"
#include "tools/payload_builder.h"

// The section bytes for files (sources read from disk), compressed on
// threads workers; empty, with a test failure recorded, when packing fails.
std::vector<unsigned char> packPayloadSection(const ProductConfig& product,
                                              const std::vector<ListEntry>& files,
                                              unsigned threads = 1);

// The fixture's "payload-path<TAB>source-path" lines, in packing order.
std::vector<ListEntry> readPayloadManifest(const std::string& manifest);
