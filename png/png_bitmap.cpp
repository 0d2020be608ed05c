// The bitmap header, its colour table, and the bitmap the decoder hands out.
//
// Every image becomes a top-down DIB (negative biHeight) in its pair's
// default format: indexed 1, 4 or 8 bits with a grey ramp or the PLTE
// colours, 24-bit BGR, or 32-bit BGRA for RGBA only.

#include <cstring>

#include "png/png_bitmap_layout.h"
#include "png/png_geometry.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_walk.h"

namespace {

constexpr uint32_t DIB_INFO_HEADER_SIZE = 40;

// Entry i of a ramp of `count` levels is i * 255 / (count - 1): 0, 255 for
// two levels; 0, 85, 170, 255 for four; steps of 17 for sixteen. For 2, 4,
// 16 and 256 levels count - 1 divides 255, so the entries are whole steps
// and a division each (a good share of decoding a small grey image) is not
// needed.
void FillGreyRamp(PlatformRgbQuad* table, uint32_t count) {
  const uint32_t step = 255 / (count - 1);
  const bool whole = step * (count - 1) == 255;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t v = static_cast<uint8_t>(whole ? i * step : i * 255 / (count - 1));
    table[i] = {v, v, v, 0};
  }
}

// PLTE entries are red, green, blue; a table entry is blue, green, red, 0.
// A PLTE may claim more than the 256 entries a table holds; only those fit.
void FillPaletteTable(PlatformRgbQuad* table, const uint8_t* palette, uint32_t paletteCount) {
  if (!palette) return;
  uint32_t count =
      paletteCount < PLATFORM_COLOR_TABLE_SIZE ? paletteCount : PLATFORM_COLOR_TABLE_SIZE;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* entry = palette + 3 * k;
    table[k] = {entry[2], entry[1], entry[0], 0};
  }
}

// Grey levels a grey or grey+alpha image's bitmap needs: 2, 4 or 16 for
// those depths, 256 for 8 and for 16 bits (reduced to the high byte).
uint32_t GreyRampLevels(uint8_t colorType, uint8_t bitDepth) {
  if (colorType == 4 || bitDepth >= 8) return 256;
  return 1u << bitDepth;
}

// The bitmap's memory arrives uncleared. The unfiltering writes every pixel
// byte of every row: a plain image row by row, an interlaced one pixel by
// pixel over its seven passes (and below 8 bits a pixel it clears the whole
// bitmap first, since it ORs bits in). What it never writes are the bytes
// that round a row up to the stride; they hold no pixel and read as zero.
void ClearRowPadding(uint8_t* bits, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                     uint64_t stride) {
  const uint64_t used = (uint64_t{width} * bitsPerPixel + 7) / 8;
  if (used >= stride) return;
  const auto padding = static_cast<size_t>(stride - used);
  for (uint32_t y = 0; y < height; ++y) memset(bits + y * stride + used, 0, padding);
}

}  // namespace

int PngBuildBitmapInfo(const PngDecoder* decoder, PlatformBitmapInfo* info, uint32_t* format) {
  // The pair is read from IHDR itself (data bytes 8 and 9), as walked.
  uint8_t bitDepth = decoder->header ? decoder->header[8] : decoder->bitDepth;
  uint8_t colorType = decoder->header ? decoder->header[9] : decoder->colorType;
  PngPixelFormat code = PngDefaultFormat(colorType, bitDepth);

  memset(info, 0, sizeof(*info));
  PlatformBitmapInfoHeader& h = info->bmiHeader;
  h.biSize = DIB_INFO_HEADER_SIZE;
  h.biWidth = static_cast<int32_t>(decoder->width);
  h.biHeight = static_cast<int32_t>(0u - decoder->height);  // minus height, without overflow
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(PngOutputBitsPerPixel(code));
  if (colorType == 0 || colorType == 4) {
    uint32_t levels = GreyRampLevels(colorType, bitDepth);
    FillGreyRamp(info->bmiColors, levels);
    h.biClrUsed = levels;
  } else if (colorType == 3) {
    // biClrUsed 0: the table has 2^biBitCount entries; those past the PLTE
    // stay black.
    FillPaletteTable(info->bmiColors, decoder->palette, decoder->paletteCount);
  }
  *format = code;
  return 1;
}

PlatformBitmap PngCreateBitmap(PngDecoder* decoder, PlatformWindow window, uint32_t format,
                               int /*useDeviceBitmap*/) {
  if (decoder->state != PNG_STATE_DECODED) {
    decoder->error = PNG_ERROR_BAD_STATE;
    return nullptr;
  }
  PlatformBitmapInfo info;
  uint32_t code = 0;
  PngBuildBitmapInfo(decoder, &info, &code);

  // Only the image's own format is made. A size the DIB fields or a 32-bit
  // byte count cannot hold is refused before anything is allocated.
  uint64_t stride = PngBitmapStride(decoder->width, info.bmiHeader.biBitCount);
  if ((format != PNG_FORMAT_DEFAULT && format != code) || info.bmiHeader.biBitCount == 0 ||
      decoder->width > PNG_DIB_MAX_DIMENSION || decoder->height > PNG_DIB_MAX_DIMENSION ||
      stride > PNG_DIB_MAX_BYTES || stride * decoder->height > PNG_DIB_MAX_BYTES) {
    decoder->error = PNG_ERROR_BITMAP;
    return nullptr;
  }

  void* bits = nullptr;
  PlatformBitmap bitmap = PlatformCreateDibSectionUncleared(window, &info, &bits);
  if (!bitmap || !bits) {
    PlatformDeleteBitmap(bitmap);
    decoder->error = PNG_ERROR_BITMAP;
    return nullptr;
  }
  ClearRowPadding(static_cast<uint8_t*>(bits), decoder->width, decoder->height,
                  info.bmiHeader.biBitCount, stride);
  if (!PngUnfilterRows(decoder, bits, code)) {
    PlatformDeleteBitmap(bitmap);
    return nullptr;
  }
  return bitmap;
}
