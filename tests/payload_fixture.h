// The fixture payload of the extraction tests (files of 0, 30000, 30001 and
// 100000 bytes, the last of them two folders deep, and a 45000-byte
// uninstaller), loaded by the engine's own
// loader: natively from a section packed in memory, under Wine from the
// section the packer wrote into the test program itself.
#pragma once
#include "payload/payload_tables.h"

// The loaded tables; the test fails at once when they cannot be had.
const PayloadTables& fixturePayload();
