#pragma once

// What the bitmap that a decoded image fills looks like: the DIB header's
// limits, the row stride, the header and colour table (png_bitmap.cpp,
// rows/png_row_walk.cpp).

#include <cstdint>

#include "platform/platform_bitmap.h"
#include "png/png_decoder.h"

// What a DIB header can describe: biWidth and -biHeight are signed 32-bit,
// biSizeImage is a 32-bit byte count.
inline constexpr uint32_t PNG_DIB_MAX_DIMENSION = 0x7FFFFFFFu;
inline constexpr uint64_t PNG_DIB_MAX_BYTES = 0xFFFFFFFFu;

// Bytes of one bitmap row: ceil(width * outputBitsPerPixel / 8) rounded up
// to a multiple of 4, the DIB rule (width * bits + 31) / 32 * 4.
uint64_t PngBitmapStride(uint32_t width, uint32_t outputBitsPerPixel);

// Fills the 40-byte header and the colour table for the decoder's image and
// stores its default format code. The whole table is cleared first, so
// entries that no grey level or PLTE entry fills are black. Always 1.
int PngBuildBitmapInfo(const PngDecoder* decoder, PlatformBitmapInfo* info, uint32_t* format);
