#pragma once

// 32-bit true-colour TGA files: image type 2 (uncompressed) or 10 (RLE).

#include <cstdint>

#include "image/pixel_image.h"

inline constexpr int TGA_OK = 0;
inline constexpr int TGA_ERROR_OUT_OF_MEMORY = 5;  // buffer not obtained; nothing written
inline constexpr int TGA_ERROR_WRITE = 6;          // a write failed
inline constexpr int TGA_ERROR_TOO_SMALL = 7;      // kept for its number; never returned
inline constexpr int TGA_ERROR_NO_PIXELS = 8;      // the image has no pixel array
inline constexpr int TGA_ERROR_CREATE = 9;         // the file could not be created

// Writes the image to `path` (type 10 when `rle` is nonzero). The target is
// replaced only once every byte is written; on failure it is left untouched.
int SaveTga(const PixelImage* image, const char* path, int rle);
