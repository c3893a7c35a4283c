/*
 * Rewrites the engine's payload section headers, then sums them with the section bytes and stores
 * the whole file's PE checksum, low byte first.
 */
#include "tools/pack_output.h"

void finishPackHeaders(const PeAppendPlan& plan, uint32_t contentSize, PeChecksum contentSum,
                       std::vector<unsigned char>* engine) {
  writePayloadSectionHeaders(plan, contentSize, engine);
  // Added only after the section headers are rewritten, so the checksum covers their final bytes.
  contentSum.add(0, engine->data(), engine->size());
  const uint64_t fileSize =
      static_cast<uint64_t>(plan.rawOffset) + payloadRawSize(plan, contentSize);
  const uint32_t checksum = contentSum.finish(fileSize);
  unsigned char* field = engine->data() + peChecksumOffset(plan);
  for (int i = 0; i < 4; ++i) field[i] = static_cast<unsigned char>(checksum >> (8 * i));
}
