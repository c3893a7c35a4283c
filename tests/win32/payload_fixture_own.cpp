#include <cstdio>
#include <cstdlib>

#include "payload/own_payload.h"
#include "tests/payload_fixture.h"

// The test program is packed like a setup program: its payload section holds
// the fixture, so this is the very path setup.exe takes to its files.
const PayloadTables& fixturePayload() {
  static LoadedPayload payload{};
  static bool loaded = false;
  if (!loaded) {
    const char* reason = "";
    const int result = loadOwnPayload(&payload, &reason);
    if (result != kPayloadLoaded) {
      std::fprintf(stderr, "the fixture does not load (%d): %s\n", result, reason);
      std::abort();
    }
    loaded = true;
  }
  return payload.tables;
}
