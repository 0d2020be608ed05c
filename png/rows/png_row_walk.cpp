// Scanline unfiltering and Adam7 assembly: one forward walk over rawData.
//
// rawData holds filtered rows, each a filter-type byte and then the row's
// bytes; for an interlaced image the rows of pass 1, then pass 2, ... pass 7,
// absent passes contributing nothing. The walk is sized by png_geometry, the
// same functions that sized rawData, and refuses a record whose rawSize says
// otherwise, so it reads exactly rawSize bytes.
//
// The walk takes its row routines from a PngRowPath, a row kernel's
// (png_row_kernels.cpp): every kernel gives the same bytes, so the walk is
// the same whichever it runs.

#include <cstddef>
#include <cstdint>

#include "png/png_bitmap_layout.h"
#include "png/png_geometry.h"
#include "png/png_pixel_format.h"
#include "png/png_work_memory.h"
#include "png/rows/png_row_walk.h"

namespace {

// The three row buffers of the walk: the row above and the one or two rows
// being made never share a buffer.
struct RowBuffers {
  uint8_t* rows[3];
  // The first buffer that is neither `a` nor `b` (either may be null or a
  // row inside rawData).
  uint8_t* Other(const uint8_t* a, const uint8_t* b) const {
    if (rows[0] != a && rows[0] != b) return rows[0];
    return rows[1] != a && rows[1] != b ? rows[1] : rows[2];
  }
};

// Where the walk makes row r: one of the row buffers, never the row above
// or `other` (the first row of a pair), ...
struct BufferRows {
  const RowBuffers& buffers;
  uint8_t* For(uint32_t, const uint8_t* prev, const uint8_t* other) const {
    return buffers.Other(prev, other);
  }
};

// ... or the picture's row r itself (`pitch` bytes from row to row), for
// the swapped routines.
struct BitmapRows {
  uint8_t* top;
  ptrdiff_t pitch;
  uint8_t* For(uint32_t r, const uint8_t*, const uint8_t*) const {
    return top + static_cast<ptrdiff_t>(r) * pitch;
  }
};

// The routines a walk runs: the path's own, or its swapped ones.
struct RowRoutines {
  PngUnfilterRoutine unfilter;
  PngUnfilterPairRoutine pair;
};

// Unfilters `height` rows of `length` bytes from `in` onwards, a filter byte
// in front of each, and hands row r to place(row, r) in order. Two Average
// or two Paeth rows in a row under a row above go to the pair routine
// where there is one: their chains from pixel to pixel are the long ones.
// Moves `in` past the rows; 0 for a filter type above 4.
template <typename Rows, typename Place>
int WalkRows(RowRoutines routines, const Rows& rows, const uint8_t** in, uint32_t height,
             uint32_t length, uint32_t distance, Place place) {
  const uint8_t* at = *in;
  const size_t step = size_t{length} + 1;
  const uint8_t* prev = nullptr;
  for (uint32_t r = 0; r < height;) {
    uint8_t* next = rows.For(r, prev, nullptr);
    const uint8_t type = at[0];
    // at[step], the next row's filter byte, is read only once row r + 1 is
    // known to exist, inside rawData.
    if (routines.pair && prev && (type == PNG_ROW_FILTER_AVERAGE || type == PNG_ROW_FILTER_PAETH) &&
        r + 1 < height && at[step] == type) {
      uint8_t* second = rows.For(r + 1, prev, next);
      routines.pair(type, at + 1, at + step + 1, prev, next, second, length, distance);
      place(next, r);
      place(second, r + 1);
      at += 2 * step;
      r += 2;
      prev = second;
      continue;
    }
    const uint8_t* cur = routines.unfilter(type, at + 1, prev, next, length, distance);
    if (!cur) return 0;
    place(cur, r);
    // After a None row, whose bytes stayed in rawData, every buffer is free.
    at += step;
    r += 1;
    prev = cur;
  }
  *in = at;
  return 1;
}

}  // namespace

uint64_t PngBitmapStride(uint32_t width, uint32_t outputBitsPerPixel) {
  return (static_cast<uint64_t>(width) * outputBitsPerPixel + 31) / 32 * 4;
}

int PngUnfilterRowsReference(const PngDecoder* decoder, void* bits, uint32_t format) {
  return PngUnfilterRowsWith(decoder, bits, format, &PNG_ROW_KERNEL_REFERENCE.path);
}

int PngUnfilterRows(const PngDecoder* decoder, void* bits, uint32_t format) {
  return PngUnfilterRowsWith(decoder, bits, format, PngRowPathBest());
}

int PngUnfilterRowsWith(const PngDecoder* decoder, void* bits, uint32_t format,
                        const PngRowPath* path) {
  const uint32_t outputBitsPerPixel = PngRowBitsPerPixel(format);
  const uint64_t stride = decoder ? PngBitmapStride(decoder->width, outputBitsPerPixel) : 0;
  if (stride > PTRDIFF_MAX) return 0;
  return PngUnfilterRowsTo(decoder, static_cast<uint8_t*>(bits), static_cast<ptrdiff_t>(stride),
                           format, path);
}

int PngUnfilterRowsTo(const PngDecoder* decoder, uint8_t* top, ptrdiff_t pitch, uint32_t format,
                      const PngRowPath* path) {
  if (!decoder || !top || !decoder->rawData || decoder->interlace > 1) return 0;
  if (decoder->width == 0 || decoder->height == 0) return 0;

  // The format must be a code, and the code of this image's pair: the
  // caller sized `bits` from the same pair, and a converter for another
  // pair would read or write rows of another length.
  uint32_t outputBitsPerPixel = PngRowBitsPerPixel(format);
  uint32_t pair = static_cast<uint32_t>(decoder->colorType) << 8 | decoder->bitDepth;
  if (outputBitsPerPixel == 0 || format >> 16 != pair) return 0;
  PngRowConverter convert = path->converter(format);

  // rawSize is what the inflate filled; the geometry must describe exactly
  // those bytes before any of them is read.
  if (PngRawSize64(decoder) != decoder->rawSize) return 0;
  uint32_t bitsPerPixel = PngBitsPerPixel(decoder->colorType, decoder->bitDepth);
  uint32_t distance = PngFilterDistance(bitsPerPixel);
  uint32_t rowLength = static_cast<uint32_t>(PngRowLength(decoder));  // < rawSize

  // The bitmap holds height rows of stride bytes, at most 2^32 - 1 in all.
  uint64_t stride64 = PngBitmapStride(decoder->width, outputBitsPerPixel);
  if (stride64 > 0xFFFFFFFFu || stride64 * decoder->height > 0xFFFFFFFFu) return 0;
  uint32_t stride = static_cast<uint32_t>(stride64);
  // Rows may lie further apart than a stride, never closer.
  if (pitch == PTRDIFF_MIN || (pitch < 0 ? -pitch : pitch) < static_cast<ptrdiff_t>(stride))
    return 0;

  // Three row buffers in one block, each a full row with 8 or more bytes
  // to spare behind it: rowLength + 8 rounded up to 8 apiece.
  uint64_t slot = (static_cast<uint64_t>(rowLength) + 8 + 7) & ~uint64_t{7};
  uint64_t rowBlockSize = 3 * slot;
  if (rowBlockSize > SIZE_MAX) return 0;
  PngWorkBlock rowBlock(static_cast<size_t>(rowBlockSize));
  if (!rowBlock.bytes) return 0;
  const RowBuffers buffers = {{rowBlock.bytes, rowBlock.bytes + slot, rowBlock.bytes + 2 * slot}};

  const uint8_t* in = decoder->rawData;
  auto rowAt = [&](size_t y) { return top + static_cast<ptrdiff_t>(y) * pitch; };
  const RowRoutines plain = {path->unfilter, path->pair};
  // 8-bit RGB and RGBA rows need only red and blue exchanged, which the
  // swapped routines do as they unfilter.
  const uint8_t converter = format & 0xFF;
  const bool swapped = path->unfilterSwapped && (converter == PNG_CONVERTER_RGB_TO_BGR ||
                                                 converter == PNG_CONVERTER_RGBA_TO_BGRA);
  const RowRoutines swapping = {path->unfilterSwapped, path->pairSwapped};

  if (decoder->interlace == 0) {
    if (swapped) {
      // Each row is made in its bitmap row, under the one made before.
      return WalkRows(swapping, BitmapRows{top, pitch}, &in, decoder->height, rowLength, distance,
                      [](const uint8_t*, uint32_t) {});
    }
    // The converter writes straight into the bitmap, a row per stride.
    return WalkRows(plain, BufferRows{buffers}, &in, decoder->height, rowLength, distance,
                    [&](const uint8_t* row, uint32_t y) { convert(row, rowLength, rowAt(y)); });
  }

  PngScatterRoutine scatter = outputBitsPerPixel >= 8   ? path->scatterBytes
                              : outputBitsPerPixel == 4 ? PngScatter4Bit
                                                        : PngScatter1Bit;
  // The converted pass row is never longer than a converted image row.
  PngWorkBlock passBlock(static_cast<size_t>(stride) + 16);
  if (!passBlock.bytes) return 0;
  // The sub-byte routines OR their pixels into place.
  if (outputBitsPerPixel < 8) {
    for (uint32_t y = 0; y < decoder->height; ++y) PngZeroFill(rowAt(y), stride);
  }

  uint32_t passSet = PngPassSet(decoder->width, decoder->height);
  for (int pass = 1; pass <= PNG_ADAM7_PASS_COUNT; ++pass) {
    if (!(passSet & (1u << (pass - 1)))) continue;
    const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
    uint32_t passWidth = PngPassWidth(decoder->width, pass);
    uint32_t passHeight = PngPassHeight(decoder->height, pass);
    uint32_t passRowLength = static_cast<uint32_t>(PngRunBytes(passWidth, bitsPerPixel));
    // Pass row r is image row yStart + (r << yShift), below height.
    auto place = [&](const uint8_t* row, uint32_t r) {
      size_t y = p.yStart + (static_cast<size_t>(r) << p.yShift);
      uint32_t written = convert(row, passRowLength, passBlock.bytes);
      scatter(pass, outputBitsPerPixel, stride, passBlock.bytes, written, rowAt(y));
    };
    // Swapped rows are converted already and go to their places from the
    // row buffers.
    auto placeSwapped = [&](const uint8_t* row, uint32_t r) {
      size_t y = p.yStart + (static_cast<size_t>(r) << p.yShift);
      scatter(pass, outputBitsPerPixel, stride, row, passRowLength, rowAt(y));
    };
    // Pass 7 holds whole image rows, the odd ones: of 8 or more bits a pixel
    // they go straight into them, as a plain image's rows do, where the
    // placing would copy them whole.
    auto placeWhole = [&](const uint8_t* row, uint32_t r) {
      convert(row, passRowLength, rowAt(p.yStart + (static_cast<size_t>(r) << p.yShift)));
    };
    const bool whole = p.xShift == 0 && outputBitsPerPixel >= 8;
    const BitmapRows wholeRows{rowAt(p.yStart), pitch * (ptrdiff_t{1} << p.yShift)};
    int walked;
    if (swapped) {
      walked = whole ? WalkRows(swapping, wholeRows, &in, passHeight, passRowLength, distance,
                                [](const uint8_t*, uint32_t) {})
                     : WalkRows(swapping, BufferRows{buffers}, &in, passHeight, passRowLength,
                                distance, placeSwapped);
    } else {
      walked = whole ? WalkRows(plain, BufferRows{buffers}, &in, passHeight, passRowLength,
                                distance, placeWhole)
                     : WalkRows(plain, BufferRows{buffers}, &in, passHeight, passRowLength,
                                distance, place);
    }
    if (!walked) return 0;
  }
  return 1;
}
