#pragma once

// The packetizer's kernels, each in the file of its form; the table that
// orders them is in tga_rle_packetizer.cpp. QUORVEL_TGA_RLE_AVX2 is set
// where the build compiles tga_rle_packetizer_avx2.cpp for AVX2.

#include "tga/rle/tga_rle_packetizer.h"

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
