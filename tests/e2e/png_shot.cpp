// A small PNG writer (one IDAT, rows unfiltered) over a screen capture. It
// polls until the window has painted and gives up after two seconds rather
// than save a blank picture.
#include "tests/e2e/png_shot.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void putBigEndian(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

// One PNG chunk: length, type, data, CRC over type and data.
int writeChunk(FILE* file, const char* type, const unsigned char* data, uint32_t length) {
  unsigned char header[8];
  putBigEndian(header, length);
  memcpy(header + 4, type, 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (length > 0) crc = crc32(crc, data, length);
  unsigned char trailer[4];
  putBigEndian(trailer, static_cast<uint32_t>(crc));
  return fwrite(header, 1, 8, file) == 8 &&
         (length == 0 || fwrite(data, 1, length, file) == length) &&
         fwrite(trailer, 1, 4, file) == 4;
}

int writePng(const char* path, const unsigned char* bgra, int width, int height) {
  // Each row: filter byte 0, then RGB.
  const size_t rowBytes = 1 + static_cast<size_t>(width) * 3;
  const size_t rawSize = rowBytes * static_cast<size_t>(height);
  unsigned char* raw = static_cast<unsigned char*>(malloc(rawSize));
  uLongf packedSize = compressBound(rawSize);
  unsigned char* packed = static_cast<unsigned char*>(malloc(packedSize));
  int ok = raw != nullptr && packed != nullptr;
  if (ok) {
    for (int y = 0; y < height; ++y) {
      unsigned char* row = raw + rowBytes * y;
      const unsigned char* source = bgra + static_cast<size_t>(width) * 4 * y;
      row[0] = 0;
      for (int x = 0; x < width; ++x) {
        row[1 + x * 3] = source[x * 4 + 2];
        row[2 + x * 3] = source[x * 4 + 1];
        row[3 + x * 3] = source[x * 4];
      }
    }
    ok = compress2(packed, &packedSize, raw, rawSize, Z_BEST_COMPRESSION) == Z_OK;
  }
  FILE* file = ok ? fopen(path, "wb") : nullptr;
  if (file != nullptr) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13];
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;   // bits per channel
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // no interlace
    ok = fwrite(kSignature, 1, 8, file) == 8 && writeChunk(file, "IHDR", header, 13) &&
         writeChunk(file, "IDAT", packed, static_cast<uint32_t>(packedSize)) &&
         writeChunk(file, "IEND", nullptr, 0);
    ok = (fclose(file) == 0) && ok;
  } else {
    ok = 0;
  }
  free(packed);
  free(raw);
  return ok;
}

// Copies the screen inside area into pixels (top-down BGRA rows).
int captureArea(const RECT& area, unsigned char* pixels) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 0;
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  int ok = 0;
  if (memory != nullptr && bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(memory, previous);
    if (ok) memcpy(pixels, bits, static_cast<size_t>(width) * height * 4);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// True when every pixel has the colour of the first: a window not painted yet.
bool oneColour(const unsigned char* pixels, size_t size) {
  for (size_t at = 4; at < size; at += 4) {
    if (memcmp(pixels + at, pixels, 4) != 0) return false;
  }
  return true;
}

}  // namespace

int saveWindowPng(HWND window, const char* path) {
  RECT area;
  if (!GetWindowRect(window, &area)) return 0;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  const size_t size = static_cast<size_t>(width) * height * 4;
  unsigned char* latest = static_cast<unsigned char*>(malloc(size));
  unsigned char* before = static_cast<unsigned char*>(calloc(size, 1));
  int ok = latest != nullptr && before != nullptr;
  // A window that has just appeared may still be painting: take the picture
  // once two captures in a row agree and show more than one colour, or the
  // last one after two seconds; one that never showed anything is no picture.
  const DWORD deadline = GetTickCount() + 2000;
  int stable = 0;
  while (ok && stable < 2 && static_cast<LONG>(deadline - GetTickCount()) > 0) {
    ok = captureArea(area, latest);
    stable = (ok && !oneColour(latest, size) && memcmp(latest, before, size) == 0) ? stable + 1 : 0;
    unsigned char* swap = before;
    before = latest;
    latest = swap;
    if (stable < 2) Sleep(60);
  }
  if (ok && oneColour(before, size)) ok = 0;
  if (ok) ok = writePng(path, before, width, height);
  free(latest);
  free(before);
  return ok;
}
