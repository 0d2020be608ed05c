#pragma once

// Runs one PNG file through the decoder twice, once on the reference path
// (the inflate one bit at a time, the byte-by-byte row routines) and once on
// the fast path that PngDecode and PngCreateBitmap take, and says where the
// two differ: load result, decode result and error, every byte of rawData,
// the unfiltering's result and every byte of the bitmap rows.
//
// Header-only, for the identity test and the fuzz target alike.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "png/png_bitmap_layout.h"
#include "png/png_decode_with.h"
#include "png/png_decoder.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_walk.h"

namespace quorvel::test {

struct PngPathResult {
  int loaded = 0;
  int decoded = 0;
  uint32_t error = 0;
  std::vector<uint8_t> raw;
  int unfiltered = -1;  // -1: not run (no decode, or a bitmap above the limit)
  uint32_t bitsPerPixel = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bitmap;
};

// Bitmap rows are filled with this before the unfiltering, so that bytes it
// does not write compare too.
inline constexpr uint8_t PNG_PATH_FILL = 0xA5;

inline PngPathResult RunPngPath(const uint8_t* data, size_t size, bool fast, uint64_t bitmapLimit) {
  PngPathResult r;
  PngDecoder d;
  PngInit(&d);
  r.loaded = PngLoadMemory(&d, data, static_cast<uint32_t>(size));
  if (r.loaded) {
    r.decoded = PngDecodeWith(&d, fast ? PngInflateFast : PngInflate);
    r.error = d.error;
  }
  if (r.decoded) {
    r.raw.assign(d.rawData, d.rawData + d.rawSize);
    const PngPixelFormat format = PngDefaultFormat(d.colorType, d.bitDepth);
    r.bitsPerPixel = PngOutputBitsPerPixel(format);
    r.width = d.width;
    r.height = d.height;
    const uint64_t bytes = PngBitmapStride(d.width, r.bitsPerPixel) * d.height;
    if (bytes <= bitmapLimit) {
      r.bitmap.assign(static_cast<size_t>(bytes), PNG_PATH_FILL);
      r.unfiltered = fast ? PngUnfilterRows(&d, r.bitmap.data(), format)
                          : PngUnfilterRowsReference(&d, r.bitmap.data(), format);
    }
  }
  PngRelease(&d);
  return r;
}

inline size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return n;
}

// Empty when both paths agree on everything; otherwise the first
// disagreement.
inline std::string ComparePngPaths(const uint8_t* data, size_t size,
                                   uint64_t bitmapLimit = uint64_t{1} << 26) {
  const PngPathResult ref = RunPngPath(data, size, false, bitmapLimit);
  const PngPathResult fast = RunPngPath(data, size, true, bitmapLimit);
  std::ostringstream why;
  if (ref.loaded != fast.loaded || ref.decoded != fast.decoded || ref.error != fast.error) {
    why << "load " << ref.loaded << "/" << fast.loaded << ", decode " << ref.decoded << "/"
        << fast.decoded << ", error 0x" << std::hex << ref.error << "/0x" << fast.error
        << " (reference/fast)";
    return why.str();
  }
  if (ref.raw != fast.raw) {
    why << "rawData differs at byte " << FirstDifference(ref.raw, fast.raw) << " of "
        << ref.raw.size();
    return why.str();
  }
  if (ref.unfiltered != fast.unfiltered) {
    why << "unfiltering " << ref.unfiltered << "/" << fast.unfiltered << " (reference/fast)";
    return why.str();
  }
  if (ref.bitmap != fast.bitmap) {
    why << ref.width << " x " << ref.height << " bitmap of " << ref.bitsPerPixel
        << " bits differs at byte " << FirstDifference(ref.bitmap, fast.bitmap) << " of "
        << ref.bitmap.size();
    return why.str();
  }
  return "";
}

}  // namespace quorvel::test
