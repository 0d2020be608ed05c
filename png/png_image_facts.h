#pragma once

// What the header alone says of a loaded image, for a caller that decides
// before anything is inflated whether the image is worth its memory: its
// size, the bit count its bitmap will have, and the bytes of the inflated
// data and of the bitmap.

#include <cstdint>

#include "png/png_decoder.h"

struct PngImageFacts {
  uint32_t width;
  uint32_t height;
  uint32_t bitmapBitsPerPixel;  // 1, 4, 8, 24 or 32
  uint64_t rawBytes;            // rawSize as PngDecode will size it (may exceed 32 bits)
  uint64_t bitmapBytes;         // rows of the bitmap PngCreateBitmap will make
};

// 1 with facts filled for a record in PNG_STATE_LOADED, else 0.
int PngDescribeLoaded(const PngDecoder* decoder, PngImageFacts* facts);
