#pragma once

// The working picture: width x height 32-bit pixels, rows bottom-up and back
// to back, each pixel the bytes blue, green, red, alpha (straight alpha).

#include <cstdint>

#include "platform/platform_bitmap.h"

struct PixelImage {
  int16_t width;     // 1..32767 with a buffer, 0 when empty
  int16_t height;    // 1..32767 with a buffer, 0 when empty
  uint32_t* pixels;  // width * height pixels owned by the image, or null
};

// 1 when the image holds a new, uninitialised buffer of width x height pixels.
// Non-positive sizes return 0 and leave the image as it was; a refused request
// returns 0 and leaves the image empty.
int PixelImageAllocate(PixelImage* image, int16_t width, int16_t height);

// Frees the buffer; the image is empty afterwards.
void PixelImageRelease(PixelImage* image);

// ImportBitmap results.
inline constexpr int IMPORT_OK = 0;
inline constexpr int IMPORT_ERROR_BIT_COUNT = 1;      // not 32 bits per pixel; message shown
inline constexpr int IMPORT_ERROR_OUT_OF_MEMORY = 2;  // no buffer, or a size that does not fit

// Copies a 32-bit top-down bitmap into the image, rows flipped to bottom-up.
// Any other bit count shows "Error: %d bit file instead of 32 bit." through
// the platform message box and returns IMPORT_ERROR_BIT_COUNT.
int ImportBitmap(PixelImage* image, PlatformBitmap bitmap);

// The import's refusal of a bitmap of bitsPerPixel bits: shows its message
// and returns IMPORT_ERROR_BIT_COUNT. For a caller that knows the bit count
// before any bitmap exists.
int ImportRefuseBitCount(int bitsPerPixel);
