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

#include "platform/kernel_table.h"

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
// Every kernel has this form and gives the same bytes.
using TgaRlePacketizerKernel = size_t (*)(const uint32_t* pixels, int32_t width, int32_t height,
                                          uint8_t* out, size_t capacity);

// The packetizer SaveTga uses: the best kernel of the processor's features.
size_t TgaRlePacketizer(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                        size_t capacity);

// The kernels the features allow, best first:
// - "avx2", "sse2": the walk over a bit mask of equal neighbours
//   (tga_rle_packetizer_fast.cpp), its mask filled thirty-two or sixteen
//   neighbours a movemask (tga_rle_packetizer_avx2.cpp,
//   tga_rle_packetizer_sse2.cpp);
// - "fast": the same walk, its mask filled by one compare a pixel, for any
//   processor;
// - "reference": the packets pixel by pixel, as the state machine reads
//   (tga_rle_packetizer_reference.cpp), that every other kernel is held to.
using TgaRlePacketizerKernels = KernelTable<TgaRlePacketizerKernel, 4>;
TgaRlePacketizerKernels TgaRlePacketizerKernelsFor(CpuFeatures features);

// The reference kernel, the table's last.
size_t TgaRlePacketizerReference(const uint32_t* pixels, int32_t width, int32_t height,
                                 uint8_t* out, size_t capacity);
