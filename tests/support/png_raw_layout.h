#pragma once

// The inflated stream of an image of a given header, as the tests lay it by
// hand: its size, and where each filtered row (its filter byte) starts,
// pass after pass for an interlaced image.

#include <cstdint>
#include <vector>

#include "png/png_decoder.h"
#include "png/png_geometry.h"
#include "tests/support/png_builder.h"

namespace quorvel::test {

// A record with this header's image fields and nothing else.
inline PngDecoder RecordOf(const PngHeaderFields& f) {
  PngDecoder d{};
  d.width = f.width;
  d.height = f.height;
  d.bitDepth = f.bitDepth;
  d.colorType = f.colorType;
  d.interlace = f.interlace;
  return d;
}

// rawSize of a record of this header (0 when it does not fit in 32 bits).
inline uint32_t RawSizeOf(const PngHeaderFields& f) {
  const PngDecoder d = RecordOf(f);
  return PngRawSize(&d);
}

inline std::vector<uint32_t> RowStarts(const PngHeaderFields& f) {
  const uint32_t bits = PngBitsPerPixel(f.colorType, f.bitDepth);
  std::vector<uint32_t> starts;
  uint32_t at = 0;
  auto rows = [&](uint32_t width, uint32_t height) {
    const auto length = static_cast<uint32_t>(PngRunBytes(width, bits)) + 1;
    for (uint32_t y = 0; y < height; ++y, at += length) starts.push_back(at);
  };
  if (!f.interlace) {
    rows(f.width, f.height);
    return starts;
  }
  const uint32_t set = PngPassSet(f.width, f.height);
  for (int pass = 1; pass <= PNG_ADAM7_PASS_COUNT; ++pass) {
    if (set & (1u << (pass - 1))) rows(PngPassWidth(f.width, pass), PngPassHeight(f.height, pass));
  }
  return starts;
}

}  // namespace quorvel::test
