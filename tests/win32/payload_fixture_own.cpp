// The fixture payload under Wine: the test program is packed like a setup
// program, so its files come through the very path setup.exe takes to its own.
#include <cstdio>
#include <cstdlib>

#include "payload/own_payload.h"
#include "tests/payload_fixture.h"

// Loads the fixture from this program's own payload section.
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
