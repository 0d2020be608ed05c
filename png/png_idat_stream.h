#pragma once

// The compressed image data as the inflate sees it: a byte stream over the
// run of consecutive IDAT chunks inside fileData, and a bit reader over that
// stream. Nothing is copied; the chunks are entered one after the other.

#include <cstdint>

#include "png/png_decoder.h"

struct PngIdatStream {
  const uint8_t* position;   // next byte of the current chunk; null once exhausted
  uint32_t remaining;        // bytes left in the current chunk
  const uint8_t* nextChunk;  // start (length field) of the chunk to enter next
  const uint8_t* fileStart;  // fileData
  uint32_t fileSize;         // bytes of fileData
};

// Before the chunk at firstIdat; exhausted from the start without one.
void PngIdatStreamInit(PngIdatStream* stream, const PngDecoder* decoder);

// The next byte of the stream, or 0 once it is exhausted (and on every call
// after that). The stream continues only into a complete chunk typed exactly
// "IDAT"; chunks of length 0 are passed through.
uint8_t PngNextIdatByte(PngIdatStream* stream);

// DEFLATE packs its fields from the least significant bit of each byte up.
// Past the end of the stream every bit reads as 0.
struct PngBitReader {
  PngIdatStream stream;
  uint32_t bitBuffer;  // unread bits of the current byte, the next bit lowest
  uint32_t bitCount;   // 0..8
};

void PngBitReaderInit(PngBitReader* reader, const PngDecoder* decoder);

inline uint32_t PngReadBit(PngBitReader* reader) {
  if (reader->bitCount == 0) {
    reader->bitBuffer = PngNextIdatByte(&reader->stream);
    reader->bitCount = 8;
  }
  uint32_t bit = reader->bitBuffer & 1u;
  reader->bitBuffer >>= 1;
  --reader->bitCount;
  return bit;
}

// An n-bit value (n 1..16), the first bit read as its bit 0.
inline uint32_t PngReadBits(PngBitReader* reader, uint32_t n) {
  uint32_t value = 0;
  uint32_t have = 0;
  while (have < n) {
    if (reader->bitCount == 0) {
      reader->bitBuffer = PngNextIdatByte(&reader->stream);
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

// True once every bit still to come reads as 0: the stream is exhausted and
// the unread bits of its last byte are zeros. From then on every code read
// is the code of all-zero bits, again and again.
inline bool PngBitReaderOnlyZeros(const PngBitReader* reader) {
  return reader->stream.position == nullptr && reader->bitBuffer == 0;
}

// Drops the unread bits of a partly read byte; on a boundary drops nothing.
inline void PngAlignToByte(PngBitReader* reader) {
  reader->bitBuffer = 0;
  reader->bitCount = 0;
}
