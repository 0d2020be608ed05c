#pragma once

// A reader of TGA type 10 pixel data written from the format alone, so that
// the packetizer is checked against something other than itself. It is
// strict where readers in the wild are: a packet must not run past the end of
// its row, and the data must hold exactly width x height pixels.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Unpacks the packets of a width x height image (rows back to back) into
// `pixels`. False on a packet cut off by the end of the data, a packet that
// crosses a row, and bytes left over after the last pixel.
inline bool FuzzReadTgaPackets(const uint8_t* data, size_t size, int32_t width, int32_t height,
                               std::vector<uint32_t>* pixels) {
  pixels->clear();
  if (width < 1 || height < 1) return false;
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  pixels->reserve(total);
  size_t at = 0;
  while (pixels->size() < total) {
    if (at >= size) return false;
    const uint8_t header = data[at++];
    const size_t count = (header & 0x7Fu) + 1u;
    // Pixels left in the current row.
    const size_t rowLeft = static_cast<size_t>(width) - pixels->size() % static_cast<size_t>(width);
    if (count > rowLeft) return false;
    if (header & 0x80u) {
      if (size - at < 4) return false;
      uint32_t pixel = 0;
      std::memcpy(&pixel, data + at, 4);
      at += 4;
      pixels->insert(pixels->end(), count, pixel);
    } else {
      if ((size - at) / 4 < count) return false;
      for (size_t i = 0; i < count; ++i, at += 4) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, data + at, 4);
        pixels->push_back(pixel);
      }
    }
  }
  return at == size;
}
