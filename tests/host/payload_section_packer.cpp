/*
 * Builds a payload section the way a real build would: mksetup's writer packs the product record
 * and sources into a fake engine, and only the bytes of the payload section are cut back out of
 * the file it wrote. Planning, sizing the sources, writing, reading back and locating the section
 * each run once, in order, and each needs the step before it. Any failure records a test failure
 * and returns an empty vector, so callers check for empty before using the result.
 * readPayloadManifest turns a fixture's tab-separated list into the same ListEntry records that
 * packPayloadSection takes.
 */
#include "tests/host/payload_section_packer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/payload_image.h"
#include "common/pe_sections.h"
#include "tests/host/setup_image_fixture.h"
#include "tools/pack_writer.h"

std::vector<unsigned char> packPayloadSection(const ProductConfig& product,
                                              const std::vector<ListEntry>& files,
                                              unsigned threads) {
  const std::vector<unsigned char> engine = setup_image_fixture::fakeEngine();
  PeAppendPlan plan;
  std::string error;
  // The writer needs the plan for where the new section header goes, so packing stops here if the
  // engine has no room for it.
  if (!planPayloadSection(engine, "fake engine", &plan, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  std::vector<PackSource> sources;
  for (const ListEntry& file : files) {
    PackSource source;
    source.payloadPath = file.payloadPath;
    source.sourcePath = file.sourcePath;
    std::error_code failed;
    // The error_code overload reports a missing source instead of throwing, and the size it reads
    // is what the writer is told to pack.
    source.size = std::filesystem::file_size(file.sourcePath, failed);
    if (failed) {
      ADD_FAILURE() << file.sourcePath << ": " << failed.message();
      return {};
    }
    sources.push_back(source);
  }
  PackOptions options;
  options.threads = threads;
  // The unique_ptr closes the temporary file on every return path, and std::tmpfile removes it on
  // close, so nothing is left on disk.
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::tmpfile(), std::fclose);
  PackTotals totals;
  if (out == nullptr || !writeSetupImage(engine, plan, product, sources, options, out.get(),
                                         "packed", &totals, &error)) {
    ADD_FAILURE() << (out == nullptr ? "no temporary file" : error);
    return {};
  }
  // The writer reports how many bytes it wrote, and the whole file is read back from its start.
  std::vector<unsigned char> exe(totals.fileSize);
  if (std::fseek(out.get(), 0, SEEK_SET) != 0 ||
      std::fread(exe.data(), 1, exe.size(), out.get()) != exe.size()) {
    ADD_FAILURE() << "the packed file does not read back";
    return {};
  }
  PeSection section{};
  // The sum is done in 64 bits so that a large offset plus size cannot wrap past the file's
  // length. The cut uses the virtual size, so the result is the section's contents without any
  // file padding after them.
  if (findPeSection(exe.data(), exe.size(), kPayloadSectionName, &section) != 1 ||
      uint64_t{section.rawOffset} + section.virtualSize > exe.size()) {
    ADD_FAILURE() << "the packed file has no payload section inside it";
    return {};
  }
  return std::vector<unsigned char>(exe.begin() + section.rawOffset,
                                    exe.begin() + section.rawOffset + section.virtualSize);
}

std::vector<ListEntry> readPayloadManifest(const std::string& manifest) {
  std::vector<ListEntry> entries;
  std::ifstream in(manifest);
  std::string line;
  while (std::getline(in, line)) {
    // Lines with no tab are skipped. Only the first tab splits, so a source path may itself hold
    // tabs.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    ListEntry entry;
    entry.payloadPath = line.substr(0, tab);
    entry.sourcePath = line.substr(tab + 1);
    entries.push_back(entry);
  }
  // An empty or unreadable manifest records a failure but still returns, with no entries.
  EXPECT_FALSE(entries.empty()) << manifest;
  return entries;
}
