#pragma once

// A TGA reader for the tests, written from the format: the 18-byte header,
// type 2 pixels, type 10 packets. It also reports whether any packet spans
// two rows and whether any raw packet holds two equal neighbours.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

// A name part no other test process picks, for folders of one's own under the
// temporary folder while tests run in parallel.
inline std::string TgaTestUniqueName(const std::string& stem) {
  std::random_device device;
  return stem + "_" + std::to_string(device()) + "_" + std::to_string(device());
}

struct TgaDecoded {
  bool ok = false;
  int type = 0;
  int width = 0;
  int height = 0;
  bool packetCrossesRow = false;
  bool rawHoldsEqualNeighbours = false;
  std::vector<uint32_t> pixels;  // file order: the bottom row first
};

inline TgaDecoded TgaDecodeForTest(const std::vector<uint8_t>& file) {
  TgaDecoded out;
  if (file.size() < 18 || file[0] != 0 || file[1] != 0 || file[16] != 32 || file[17] != 0)
    return out;
  out.type = file[2];
  out.width = file[12] | file[13] << 8;
  out.height = file[14] | file[15] << 8;
  const size_t count = static_cast<size_t>(out.width) * out.height;
  size_t at = 18;
  auto pixelAt = [&](size_t offset) {
    uint32_t p;
    memcpy(&p, &file[offset], 4);
    return p;
  };
  if (out.type == 2) {
    if (file.size() != 18 + 4 * count) return out;
    for (size_t i = 0; i < count; ++i) out.pixels.push_back(pixelAt(18 + 4 * i));
    out.ok = true;
    return out;
  }
  if (out.type != 10) return out;
  while (out.pixels.size() < count) {
    if (at >= file.size()) return out;
    const uint8_t header = file[at++];
    const size_t repeat = (header & 0x7Fu) + 1u;
    const size_t column = out.pixels.size() % out.width;
    if (column + repeat > static_cast<size_t>(out.width)) out.packetCrossesRow = true;
    if (header & 0x80u) {
      if (at + 4 > file.size()) return out;
      for (size_t i = 0; i < repeat; ++i) out.pixels.push_back(pixelAt(at));
      at += 4;
    } else {
      if (at + 4 * repeat > file.size()) return out;
      for (size_t i = 0; i < repeat; ++i, at += 4) {
        if (i > 0 && pixelAt(at) == pixelAt(at - 4)) out.rawHoldsEqualNeighbours = true;
        out.pixels.push_back(pixelAt(at));
      }
    }
  }
  out.ok = out.pixels.size() == count && at == file.size();
  return out;
}
