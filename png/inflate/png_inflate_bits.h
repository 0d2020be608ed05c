#pragma once

// The bit reader of the reference inflate, over a PngInflateSource. DEFLATE
// packs its fields from the least significant bit of each byte up. Past the
// end of the source every bit reads as 0.

#include <cstdint>

#include "png/inflate/png_inflate_source.h"

struct PngBitReader {
  PngInflateSource source;
  uint32_t bitBuffer;  // unread bits of the current byte, the next bit lowest
  uint32_t bitCount;   // 0..8
};

inline void PngBitReaderInit(PngBitReader* reader, const PngInflateSource& source) {
  reader->source = source;
  reader->bitBuffer = 0;
  reader->bitCount = 0;
}

inline uint32_t PngReadBit(PngBitReader* reader) {
  if (reader->bitCount == 0) {
    reader->bitBuffer = PngInflateNextByte(&reader->source);
    reader->bitCount = 8;
  }
  uint32_t bit = reader->bitBuffer & 1u;
  reader->bitBuffer >>= 1;
  --reader->bitCount;
  return bit;
}

// An n-bit value (n 0..16), the first bit read as its bit 0.
inline uint32_t PngReadBits(PngBitReader* reader, uint32_t n) {
  uint32_t value = 0;
  uint32_t have = 0;
  while (have < n) {
    if (reader->bitCount == 0) {
      reader->bitBuffer = PngInflateNextByte(&reader->source);
      reader->bitCount = 8;
    }
    uint32_t take = n - have < reader->bitCount ? n - have : reader->bitCount;
    value |= (reader->bitBuffer & ((1u << take) - 1u)) << have;
    reader->bitBuffer >>= take;
    reader->bitCount -= take;
    have += take;
  }
  return value;
}

// True once every bit still to come reads as 0: the source is exhausted and
// the unread bits of its last byte are zeros. From then on every code read
// is the code of all-zero bits, again and again.
inline bool PngBitReaderOnlyZeros(const PngBitReader* reader) {
  return reader->source.position == nullptr && reader->bitBuffer == 0;
}

// Drops the unread bits of a partly read byte; on a boundary drops nothing.
inline void PngAlignToByte(PngBitReader* reader) {
  reader->bitBuffer = 0;
  reader->bitCount = 0;
}
