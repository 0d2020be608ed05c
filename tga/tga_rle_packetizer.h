#pragma once

// Run-length packets of a 32-bit TGA image (type 10), built in memory.
//
// A packet is one header byte and pixel data. Bit 7 set: a run packet, the
// low seven bits plus one (1..128) repeats of the one pixel that follows. Bit
// 7 clear: a raw packet, the low seven bits plus one (1..128) pixels follow.
// Pixels are compared as whole 32-bit values, alpha included, and stored as
// their four bytes blue, green, red, alpha.
//
// Every row is a packet sequence of its own: no packet encodes pixels of two
// rows, as the format asks and as common readers require.

#include <cstddef>
#include <cstdint>

// Per row 4 * width + width / 128 + 2 bytes, at least what any row takes:
// raw packets hold four bytes a pixel plus one header byte, and a run packet
// (five bytes for two or more pixels) saves at least three bytes on the raw
// packet before it, so a row takes at most 4 * width plus one header byte
// for each 128 pixels begun, its bytes when every pixel goes out raw.
// Returned in 64 bits; with 16-bit sizes it is at most about 4.3e9.
uint64_t TgaRleWorstCaseBytes(int32_t width, int32_t height);

// Writes the packets of the width x height pixels (rows back to back) to
// `out`. Returns the number of bytes written, or 0 when they would exceed
// `capacity` or a size is below 1; nothing beyond `capacity` is written.
size_t TgaRlePacketizer(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                        size_t capacity);

// The same packets pixel by pixel, as the state machine reads: the reference
// that TgaRlePacketizer (tga_rle_packetizer_fast.cpp, run scans and 32-bit
// compares) is held to.
size_t TgaRlePacketizerReference(const uint32_t* pixels, int32_t width, int32_t height,
                                 uint8_t* out, size_t capacity);

// The fast packetizer's ways of comparing pixels, for the tests and
// benchmarks that hold each to the reference. TgaRlePacketizer uses the one
// TgaRleChosenPath names; all give the same bytes.
enum class TgaRlePath {
  Portable,  // one compare a pixel, for any processor
  Sse2,      // sixteen neighbours a movemask
  Avx2,      // thirty-two neighbours a movemask
};

// Whether this build has the path and this processor can run it.
bool TgaRlePathAvailable(TgaRlePath path);

// The fastest available path; decided here and nowhere else.
TgaRlePath TgaRleChosenPath();

// TgaRlePacketizer on a given path; 0, with nothing written, when the path
// is not available.
size_t TgaRlePacketizerOnPath(TgaRlePath path, const uint32_t* pixels, int32_t width,
                              int32_t height, uint8_t* out, size_t capacity);
