/*
 * Builds format codes from colour type and bit depth, and looks codes up by linear search.
 * Building accepts any pair; only the lookups tell whether a code is listed.
 */
#include "png/png_pixel_format.h"

PngPixelFormat PngDefaultFormat(uint8_t colorType, uint8_t bitDepth) {
  uint32_t converter = 0;
  for (const PngDefaultFormatEntry& entry : PngDefaultFormatTable) {
    if (entry.colorType == 0xFF && entry.bitDepth == 0xFF) break;
    if (entry.colorType == colorType && entry.bitDepth == bitDepth) {
      converter = entry.converter;
      break;
    }
  }
  // RGB 8 gives 0x02000000 | 0x00080000 | 0x100 | 12 = 0x0208010C.
  return static_cast<uint32_t>(colorType) << 24 | static_cast<uint32_t>(bitDepth) << 16 | 0x100u |
         converter;
}

uint32_t PngOutputBitsPerPixel(PngPixelFormat format) {
  for (const PngPixelFormatInfo& info : PNG_PIXEL_FORMATS) {
    if (info.code == format) return info.outputBitsPerPixel;
  }
  return 0;
}

PngRowConverter PngFormatConverter(PngPixelFormat format) {
  // Matching the whole code first keeps the index inside the table; stored-row codes get null here
  // too.
  if (PngOutputBitsPerPixel(format) == 0) return nullptr;
  return PngConverterTable[format & 0xFF];
}

PngPixelFormat PngStoredRowFormat(uint8_t colorType, uint8_t bitDepth) {
  // The low byte stays 0 for RowCopy: RGB 16 gives 0x02100100, not its default 0x02100107.
  const uint32_t code =
      static_cast<uint32_t>(colorType) << 24 | static_cast<uint32_t>(bitDepth) << 16 | 0x100u;
  for (const PngPixelFormatInfo& info : PNG_STORED_ROW_FORMATS) {
    if (info.code == code) return code;
  }
  return 0;
}

uint32_t PngRowBitsPerPixel(PngPixelFormat format) {
  for (const PngPixelFormatInfo& info : PNG_STORED_ROW_FORMATS) {
    if (info.code == format) return info.outputBitsPerPixel;
  }
  return PngOutputBitsPerPixel(format);
}
