#pragma once
// A payload section made in memory by the packer's own compression and
// table encoder, laid out as the packer writes it: header, chunks, tables.
#include <string>
#include <vector>

#include "common/product_config.h"
#include "tools/payload_builder.h"

// The section bytes for files (sources read from disk); empty, with a test
// failure recorded, when packing fails.
std::vector<unsigned char> packPayloadSection(const ProductConfig& product,
                                              const std::vector<ListEntry>& files);

// The fixture's "payload-path<TAB>source-path" lines, in packing order.
std::vector<ListEntry> readPayloadManifest(const std::string& manifest);
