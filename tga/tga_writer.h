#pragma once

// 32-bit true-colour TGA files: image type 2 (uncompressed) or 10 (RLE).

#include <cstdint>

#include "image/pixel_image.h"
#include "platform/platform_file.h"

inline constexpr int TGA_OK = 0;
inline constexpr int TGA_ERROR_OUT_OF_MEMORY = 5;  // buffer not obtained; nothing written
inline constexpr int TGA_ERROR_WRITE = 6;          // a write failed
inline constexpr int TGA_ERROR_TOO_SMALL = 7;      // kept for its number; never returned
inline constexpr int TGA_ERROR_NO_PIXELS = 8;      // the image has no pixel array
inline constexpr int TGA_ERROR_CREATE = 9;         // the file could not be created

// Writes the image to `path` (type 10 when `rle` is nonzero). The target is
// replaced only once every byte is written; on failure it is left untouched
// and no temporary file remains.
int SaveTga(const PixelImage* image, const char* path, int rle);

// Writes the header and pixels to `file`, open for writing at its start:
// type 2 as the header then the pixel array as it lies in memory, type 10 as
// one buffer of header and packets. TGA_ERROR_NO_PIXELS when `pixels` is null
// or a size is below 1; nothing is written before the checks have passed.
int WriteTga(int rle, PlatformFile file, int16_t width, int16_t height, const uint32_t* pixels);
