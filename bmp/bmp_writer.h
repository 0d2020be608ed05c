#pragma once

// The decoded bitmap as a Windows BMP file, for looking at what the decoder
// made of any PNG type:
//
//   offset  size  field
//   0       14    file header: "BM", file size, two reserved zeros, offset of
//                 the rows
//   14      40    info header: the bitmap's width, minus its row count (rows
//                 top-down, as the bitmap keeps them), 1 plane, its bit
//                 count, no compression, the size of the rows
//   54      4·k   colour table, k = 2^bitCount entries for 1, 4 and 8 bits
//                 (blue, green, red, 0), none for 24 and 32 bits
//   54+4k   ...   the rows as they lie in the bitmap, `stride` bytes each
//
// 32-bit rows keep their alpha in the fourth byte, which BMP readers take as
// unused.

#include <cstddef>
#include <cstdint>

#include "platform/platform_bitmap.h"

inline constexpr uint32_t BMP_FILE_HEADER_SIZE = 14;
inline constexpr uint32_t BMP_INFO_HEADER_SIZE = 40;
// Both headers and the largest colour table.
inline constexpr uint32_t BMP_MAX_HEADER_BYTES =
    BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * PLATFORM_COLOR_TABLE_SIZE;

inline constexpr int BMP_OK = 0;
inline constexpr int BMP_ERROR_BITMAP = 1;     // no bitmap, or not one this service makes
inline constexpr int BMP_ERROR_TOO_LARGE = 2;  // the file would pass 4 GiB, which BMP cannot say
inline constexpr int BMP_ERROR_CREATE = 3;     // no file could be created beside the target
inline constexpr int BMP_ERROR_WRITE = 4;      // a write failed; the target is untouched

// Where the pieces of a bitmap's file go; every size checked against 32 bits.
struct BmpLayout {
  uint32_t tableEntries;  // colour table entries written
  uint32_t headerBytes;   // file header, info header and colour table
  uint32_t pixelBytes;    // stride x rows
  uint32_t fileBytes;     // headerBytes + pixelBytes
};

// Fills the layout from the bitmap's description; BMP_OK or a BMP_ERROR_*.
int BmpLayoutFor(const PlatformBitmapDescription& description, BmpLayout* layout);

// Writes both headers and the colour table (layout.headerBytes bytes) into
// out, which holds capacity bytes. table may be null for 24 and 32 bits;
// for fewer bits a null table writes black entries.
int BmpWriteHeaders(const PlatformBitmapDescription& description, const BmpLayout& layout,
                    const PlatformRgbQuad* table, uint8_t* out, size_t capacity);

// Writes the bitmap to path: into a new file beside it first, which replaces
// path only once every byte is written, so a failure never damages an
// existing file or leaves a short one.
int BmpSave(PlatformBitmap bitmap, const char* path);
