// Every PNG type as a 32-bit BGRA bitmap.
//
// The rows are first unfiltered into a block of the decoder's own, in the
// pair's default layout where that keeps every sample (indexed values,
// 8-bit BGR), else as stored (grey+alpha, and 16-bit grey and RGB, whose
// colour key is compared on all 16 bits). Each pixel then becomes blue,
// green, red, alpha:
//
//   grey 1..8     level v * 255 / (2^depth - 1); alpha 0 where v equals the
//                 tRNS key (masked to the depth), else 255
//   grey 16       high byte; the key compared with the whole sample
//   RGB 8 / 16    high bytes; alpha 0 where all three samples equal the key
//   palette       PLTE entry (black past its end); alpha from tRNS for the
//                 entries it covers, else 255
//   grey+alpha    grey and alpha, high bytes
//
// tRNS is used only as a decoder that expands to RGBA uses it: of the right
// length for the colour type (a palette's after PLTE and no longer than it),
// never for the types with an alpha channel.

#include <cstring>
#include <utility>

#include "png/png_bitmap_layout.h"
#include "png/png_chunks.h"
#include "png/png_pixel_format.h"
#include "png/png_rows32.h"
#include "png/png_work_memory.h"
#include "png/rows/png_row_walk.h"

namespace {

constexpr uint8_t COLOR_GREY = 0;
constexpr uint8_t COLOR_RGB = 2;
constexpr uint8_t COLOR_PALETTE = 3;
constexpr uint8_t COLOR_GREY_ALPHA = 4;
constexpr uint8_t OPAQUE = 0xFF;

uint16_t ReadBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The tRNS data that applies to this image, with its length; null when
// there is none or it is not one this colour type can use.
const uint8_t* UsableTransparency(const PngDecoder* d, uint32_t* length) {
  *length = d->transparencyLength;
  if (!d->transparency) return nullptr;
  switch (d->colorType) {
    case COLOR_GREY:
      return *length == 2 ? d->transparency : nullptr;
    case COLOR_RGB:
      return *length == 6 ? d->transparency : nullptr;
    case COLOR_PALETTE: {
      const uint32_t entries = d->paletteCount < 256 ? d->paletteCount : 256;
      if (!d->palette || d->transparency < d->palette || *length == 0 || *length > entries)
        return nullptr;
      return d->transparency;
    }
    default:
      return nullptr;
  }
}

// The BGRA value of each index of a grey (up to 8 bits) or palette image.
void FillLookup(const PngDecoder* d, uint32_t lookup[256]) {
  uint32_t trnsLength = 0;
  const uint8_t* trns = UsableTransparency(d, &trnsLength);
  if (d->colorType == COLOR_GREY) {
    const uint32_t levels = 1u << d->bitDepth;
    const uint32_t key = trns ? ReadBigEndian16(trns) & (levels - 1) : levels;
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t grey = v < levels ? v * 255 / (levels - 1) : 0;
      const uint32_t alpha = v == key ? 0 : OPAQUE;
      lookup[v] = alpha << 24 | grey << 16 | grey << 8 | grey;
    }
    return;
  }
  const uint32_t entries = d->palette ? (d->paletteCount < 256 ? d->paletteCount : 256) : 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t alpha = i < trnsLength && trns ? trns[i] : OPAQUE;
    uint32_t colour = 0;
    if (i < entries) {
      const uint8_t* e = d->palette + 3 * i;
      colour = uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
    }
    lookup[i] = alpha << 24 | colour;
  }
}

// One row to BGRA. `row` is in the layout `rowFormat` gives; `out` has room
// for width pixels.
void ExpandRow(const PngDecoder* d, const uint8_t* row, uint32_t rowBits, const uint32_t* lookup,
               uint8_t* out) {
  const uint32_t width = d->width;
  uint32_t trnsLength = 0;
  const uint8_t* trns = UsableTransparency(d, &trnsLength);
  if (d->colorType == COLOR_GREY && d->bitDepth == 16) {
    const uint32_t key = trns ? ReadBigEndian16(trns) : 0x10000u;
    for (uint32_t x = 0; x < width; ++x, row += 2, out += 4) {
      out[0] = out[1] = out[2] = row[0];
      out[3] = ReadBigEndian16(row) == key ? 0 : OPAQUE;
    }
  } else if (d->colorType == COLOR_GREY || d->colorType == COLOR_PALETTE) {
    // Indexed rows of 1, 4 (2-bit values widened to nibbles) or 8 bits, high
    // bits first.
    const uint32_t mask = (1u << rowBits) - 1;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      const uint32_t bit = x * rowBits;
      const uint32_t value = (row[bit >> 3] >> (8 - rowBits - (bit & 7))) & mask;
      memcpy(out, &lookup[value], 4);
    }
  } else if (d->colorType == COLOR_RGB && d->bitDepth == 8) {
    // Default rows: blue, green, red; the key's samples are 8-bit values.
    const uint32_t red = trns ? ReadBigEndian16(trns) & 0xFF : 0x100;
    const uint32_t green = trns ? ReadBigEndian16(trns + 2) & 0xFF : 0x100;
    const uint32_t blue = trns ? ReadBigEndian16(trns + 4) & 0xFF : 0x100;
    for (uint32_t x = 0; x < width; ++x, row += 3, out += 4) {
      out[0] = row[0];
      out[1] = row[1];
      out[2] = row[2];
      out[3] = row[2] == red && row[1] == green && row[0] == blue ? 0 : OPAQUE;
    }
  } else if (d->colorType == COLOR_RGB) {
    const uint32_t red = trns ? ReadBigEndian16(trns) : 0x10000u;
    const uint32_t green = trns ? ReadBigEndian16(trns + 2) : 0x10000u;
    const uint32_t blue = trns ? ReadBigEndian16(trns + 4) : 0x10000u;
    for (uint32_t x = 0; x < width; ++x, row += 6, out += 4) {
      out[0] = row[4];
      out[1] = row[2];
      out[2] = row[0];
      const bool keyed = ReadBigEndian16(row) == red && ReadBigEndian16(row + 2) == green &&
                         ReadBigEndian16(row + 4) == blue;
      out[3] = keyed ? 0 : OPAQUE;
    }
  } else {
    // Grey+alpha as stored: grey then alpha, one or two bytes each.
    const uint32_t sample = d->bitDepth / 8;
    for (uint32_t x = 0; x < width; ++x, row += 2 * sample, out += 4) {
      out[0] = out[1] = out[2] = row[0];
      out[3] = row[sample];
    }
  }
}

}  // namespace

namespace {

// Every type but RGBA: the rows unfiltered in rowFormat into a block of the
// decoder's own, then expanded into the target, asked for between the two as
// PngCreateBitmap32 creates its bitmap there.
int DecodeExpanded(PngDecoder* decoder, const PngRowsTarget& target, const PngRowPath* path) {
  const uint8_t colorType = decoder->colorType;
  const uint8_t bitDepth = decoder->bitDepth;
  PngPixelFormat rowFormat = PngStoredRowFormat(colorType, bitDepth);
  if (rowFormat == 0) rowFormat = PngDefaultFormat(colorType, bitDepth);
  const uint32_t rowBits = PngRowBitsPerPixel(rowFormat);
  const uint64_t rowStride = PngBitmapStride(decoder->width, rowBits);
  const uint64_t stride = PngBitmapStride(decoder->width, 32);
  if (rowBits == 0 || decoder->width > PNG_DIB_MAX_DIMENSION ||
      decoder->height > PNG_DIB_MAX_DIMENSION || stride * decoder->height > PNG_DIB_MAX_BYTES ||
      rowStride * decoder->height > PNG_DIB_MAX_BYTES) {
    decoder->error = PNG_ERROR_BITMAP;
    return 0;
  }

  PngWorkBlock rows(static_cast<size_t>(rowStride * decoder->height));
  if (!rows.bytes) {
    decoder->error = PNG_ERROR_OUT_OF_MEMORY;
    return 0;
  }
  if (!PngUnfilterRowsWith(decoder, rows.bytes, rowFormat, path)) return 0;

  ptrdiff_t pitch = 0;
  uint8_t* top = target.acquire(target.context, decoder->width, decoder->height, &pitch);
  if (!top) {
    decoder->error = PNG_ERROR_BITMAP;
    return 0;
  }

  uint32_t lookup[256] = {};
  if (colorType == COLOR_PALETTE || (colorType == COLOR_GREY && bitDepth <= 8)) {
    FillLookup(decoder, lookup);
  }
  for (uint32_t y = 0; y < decoder->height; ++y) {
    ExpandRow(decoder, rows.bytes + static_cast<size_t>(y) * rowStride, rowBits, lookup,
              top + static_cast<ptrdiff_t>(y) * pitch);
  }
  return 1;
}

bool IsExpanded(uint8_t colorType) {
  return colorType == COLOR_GREY || colorType == COLOR_RGB || colorType == COLOR_PALETTE ||
         colorType == COLOR_GREY_ALPHA;
}

// A target that creates the 32-bit top-down DIB and keeps its handle.
uint8_t* CreateDibTarget(void* context, uint32_t width, uint32_t height, ptrdiff_t* pitch) {
  auto* made = static_cast<std::pair<PlatformWindow, PlatformBitmap>*>(context);
  PlatformBitmapInfo info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<int32_t>(width);
  info.bmiHeader.biHeight = static_cast<int32_t>(0u - height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  PlatformBitmap bitmap = PlatformCreateDibSectionUncleared(made->first, &info, &bits);
  if (!bitmap || !bits) {
    PlatformDeleteBitmap(bitmap);
    return nullptr;
  }
  made->second = bitmap;
  *pitch = static_cast<ptrdiff_t>(PngBitmapStride(width, 32));
  return static_cast<uint8_t*>(bits);
}

}  // namespace

PlatformBitmap PngCreateBitmap32(PngDecoder* decoder, PlatformWindow window) {
  if (decoder->state != PNG_STATE_DECODED) {
    decoder->error = PNG_ERROR_BAD_STATE;
    return nullptr;
  }
  if (!IsExpanded(decoder->colorType)) {
    return PngCreateBitmap(decoder, window, PNG_FORMAT_DEFAULT, 0);
  }
  std::pair<PlatformWindow, PlatformBitmap> made{window, nullptr};
  if (!DecodeExpanded(decoder, {CreateDibTarget, &made}, PngRowPathBest())) {
    PlatformDeleteBitmap(made.second);
    return nullptr;
  }
  return made.second;
}

PngPixelFormat PngRows32DirectFormat(const PngDecoder* decoder, int allTypes) {
  if (allTypes && IsExpanded(decoder->colorType)) return 0;
  const PngPixelFormat code = PngDefaultFormat(decoder->colorType, decoder->bitDepth);
  const uint64_t stride = PngBitmapStride(decoder->width, 32);
  if (PngOutputBitsPerPixel(code) != 32 || decoder->width > PNG_DIB_MAX_DIMENSION ||
      decoder->height > PNG_DIB_MAX_DIMENSION || stride * decoder->height > PNG_DIB_MAX_BYTES) {
    return 0;
  }
  return code;
}

int PngDecodeRows32With(PngDecoder* decoder, const PngRowsTarget& target, int allTypes,
                        const PngRowPath* path) {
  if (decoder->state != PNG_STATE_DECODED) {
    decoder->error = PNG_ERROR_BAD_STATE;
    return 0;
  }
  if (allTypes && IsExpanded(decoder->colorType)) return DecodeExpanded(decoder, target, path);

  // PngCreateBitmap's steps for the one format whose bitmap is 32-bit: the
  // size checks, the bitmap (here the target), the rows straight into it.
  const PngPixelFormat code = PngRows32DirectFormat(decoder, allTypes);
  if (code == 0) {
    decoder->error = PNG_ERROR_BITMAP;
    return 0;
  }
  // Nothing from here on reads the file (an RGBA image has no palette and
  // no use for tRNS): it goes back before the target is taken, so that the
  // rows and the target are the only whole-image blocks held.
  PngGiveBackFile(decoder);
  ptrdiff_t pitch = 0;
  uint8_t* top = target.acquire(target.context, decoder->width, decoder->height, &pitch);
  if (!top) {
    decoder->error = PNG_ERROR_BITMAP;
    return 0;
  }
  return PngUnfilterRowsTo(decoder, top, pitch, code, path);
}

int PngDecodeRows32(PngDecoder* decoder, const PngRowsTarget& target, int allTypes) {
  return PngDecodeRows32With(decoder, target, allTypes, PngRowPathBest());
}
