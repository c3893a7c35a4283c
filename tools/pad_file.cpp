// Pads a file to an exact size with filler that zlib compresses about as
// well as it compresses real programs (about 2:1), so that the sample
// product's sizes and timings mean something. The filler depends only on the
// seed, never on the clock.
//   pad_file --out FILE --size N [--in FILE] [--seed N]
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/whole_file.h"

namespace {

uint32_t nextRandom(uint32_t* state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

// Mixes literals drawn mostly from a small alphabet (like opcodes and zero
// bytes) with repeats of recent stretches (like code that resembles code).
void appendFiller(std::vector<unsigned char>* data, size_t size, uint32_t seed) {
  static const unsigned char kCommon[16] = {0x00, 0x8B, 0x89, 0xFF, 0x45, 0x24, 0xE8, 0x83,
                                            0x04, 0x08, 0x0C, 0x10, 0x50, 0x55, 0xC3, 0x01};
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  if (state == 0) state = 1;
  const size_t start = data->size();
  while (data->size() < size) {
    const uint32_t r = nextRandom(&state);
    const size_t produced = data->size() - start;
    if (produced > 64 && r % 100 < 7) {
      size_t length = 4 + nextRandom(&state) % 24;
      const size_t window = produced < 4096 ? produced : 4096;
      const size_t distance = 1 + nextRandom(&state) % window;
      for (; length > 0 && data->size() < size; --length)
        data->push_back((*data)[data->size() - distance]);
    } else if (r % 2 == 0) {
      data->push_back(static_cast<unsigned char>(nextRandom(&state)));
    } else {
      data->push_back(kCommon[nextRandom(&state) % 16]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string in, out;
  long long size = -1;
  unsigned long seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--in") == 0)
      in = argv[i + 1];
    else if (std::strcmp(argv[i], "--out") == 0)
      out = argv[i + 1];
    else if (std::strcmp(argv[i], "--size") == 0)
      size = std::strtoll(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--seed") == 0)
      seed = std::strtoul(argv[i + 1], nullptr, 10);
    else {
      std::fprintf(stderr, "pad_file: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (out.empty() || size < 0 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: pad_file --out FILE --size N [--in FILE] [--seed N]\n");
    return 2;
  }
  std::vector<unsigned char> data;
  if (!in.empty()) {
    std::string why;
    if (!readWholeFile(in, &data, &why)) {
      std::fprintf(stderr, "pad_file: cannot read %s: %s\n", in.c_str(), why.c_str());
      return 1;
    }
  }
  if (data.size() > static_cast<size_t>(size)) {
    std::fprintf(stderr, "pad_file: %s has %zu bytes, more than the %lld asked for\n", in.c_str(),
                 data.size(), size);
    return 1;
  }
  appendFiller(&data, static_cast<size_t>(size), static_cast<uint32_t>(seed));
  FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "pad_file: cannot create %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  const bool wrote = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  if (std::fclose(file) != 0 || !wrote) {
    std::fprintf(stderr, "pad_file: cannot write %s\n", out.c_str());
    std::remove(out.c_str());
    return 1;
  }
  return 0;
}
