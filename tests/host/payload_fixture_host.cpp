// The fixture payload natively: packed in memory by mksetup's own writer and
// loaded by the engine's own loader, as setup.exe loads its section.
#include <cstdio>
#include <cstdlib>

#include "payload/payload_loader.h"
#include "tests/host/payload_section_packer.h"
#include "tests/payload_fixture.h"

namespace {

void* allocate(size_t size, void*) { return std::malloc(size); }
void release(void* block, void*) { std::free(block); }

}  // namespace

const PayloadTables& fixturePayload() {
  static const ProductConfig kRecord = {
      "Fixture", "Fixture 1.0", "fixture.ini", 0, "", "exact.bin", "", 0, 0, "", "", 0};
  static std::vector<unsigned char> section;
  static LoadedPayload payload{};
  if (section.empty()) {
    section = packPayloadSection(kRecord, readPayloadManifest(PAYLOAD_FIXTURE_MANIFEST));
    const char* reason = "";
    if (loadPayloadSection(section.data(), section.size(), allocate, nullptr, &payload, &reason,
                           release) != kPayloadLoaded) {
      std::fprintf(stderr, "the fixture does not load: %s\n", reason);
      std::abort();
    }
  }
  return payload.tables;
}
