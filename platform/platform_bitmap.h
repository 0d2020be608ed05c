#pragma once

// The bitmap service: a device-independent bitmap made from a 40-byte info
// header and a colour table of up to 256 entries, with pixel memory of
// |biHeight| rows of `stride` bytes, top-down when biHeight is negative.
// On Windows it is a GDI DIB section; elsewhere an object of our own that
// keeps the same layout.

#include <cstdint>

#include "platform/platform_window.h"

struct PlatformBitmapInfoHeader {
  uint32_t biSize;  // 40
  int32_t biWidth;
  int32_t biHeight;  // negative: top-down rows
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // 0: uncompressed RGB
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;  // 0: 2^biBitCount entries for biBitCount <= 8
  uint32_t biClrImportant;
};
static_assert(sizeof(PlatformBitmapInfoHeader) == 40);

struct PlatformRgbQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
static_assert(sizeof(PlatformRgbQuad) == 4);

inline constexpr int PLATFORM_COLOR_TABLE_SIZE = 256;

struct PlatformBitmapInfo {
  PlatformBitmapInfoHeader bmiHeader;
  PlatformRgbQuad bmiColors[PLATFORM_COLOR_TABLE_SIZE];
};

// The fields of the platform's bitmap description that the converter reads.
struct PlatformBitmapDescription {
  int32_t bmWidth;
  int32_t bmHeight;      // the row count, positive
  int32_t bmWidthBytes;  // stride
  uint16_t bmBitsPixel;
  void* bmBits;  // the top row first for the bitmaps made here
};

using PlatformBitmap = struct PlatformBitmapObject*;

// Bytes of one row: (width * bitCount + 31) / 32 * 4, or 0 when that does not
// fit in 32 bits.
uint32_t PlatformBitmapStride(int32_t width, uint16_t bitCount);

// The headers every backend makes bitmaps from, the same on all of them: 40
// bytes, uncompressed, width >= 1, height != 0, bit count 1, 4, 8, 24 or 32,
// and |height| * stride within 32 bits. On true, stride and rows (the row
// count, positive) are filled.
bool PlatformBitmapHeaderAccepted(const PlatformBitmapInfoHeader& header, uint32_t* stride,
                                  uint32_t* rows);

// Creates the bitmap; `*bits` receives its pixel memory, zeroed, valid until
// the bitmap is deleted. Returns null (and *bits null) when the header is not
// one this service makes (width < 1, height 0, bit count not 1, 4, 8, 24 or
// 32), when the size does not fit in 32 bits, or when memory runs out.
// `window` is the owner whose device context GDI uses; elsewhere unused.
// On every backend a bitmap counts as two requests and two live blocks for
// the test hooks of platform_heap.h (its record and its pixel memory).
PlatformBitmap PlatformCreateDibSection(PlatformWindow window, const PlatformBitmapInfo* info,
                                        void** bits);

// The same bitmap, for a caller that writes every byte of the pixel memory
// itself: the memory may hold anything until written (here a reused heap
// block, which is not cleared again; GDI's sections arrive cleared anyway).
PlatformBitmap PlatformCreateDibSectionUncleared(PlatformWindow window,
                                                 const PlatformBitmapInfo* info, void** bits);

// Fills the description; false for a null handle.
bool PlatformDescribeBitmap(PlatformBitmap bitmap, PlatformBitmapDescription* description);

// The colour table the bitmap was made with (entries as given at creation;
// the rest zero), or null. The BMP writer of the command-line tool uses it.
// On Windows the table is a per-thread copy, valid until the next call on
// the same thread.
const PlatformRgbQuad* PlatformBitmapColorTable(PlatformBitmap bitmap);

// Frees the bitmap and its pixel memory; null is ignored.
void PlatformDeleteBitmap(PlatformBitmap bitmap);
