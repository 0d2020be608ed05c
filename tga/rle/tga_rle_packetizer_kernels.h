#pragma once

// The packetizer's kernels, each in the file of its form; the table that
// orders them is in tga_rle_packetizer.cpp.

#include "tga/rle/tga_rle_packetizer.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QUORVEL_TGA_RLE_AVX2 1
#endif

size_t TgaRlePacketizerFast(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                            size_t capacity);
#if defined(__SSE2__)
size_t TgaRlePacketizerSse2(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                            size_t capacity);
#endif
#if defined(QUORVEL_TGA_RLE_AVX2)
size_t TgaRlePacketizerAvx2(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                            size_t capacity);
#endif
