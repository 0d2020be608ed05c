// Scanline unfiltering and Adam7 assembly: one forward walk over the
// filtered rows, whole in rawData or a band at a time.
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
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "png/png_bitmap_layout.h"
#include "png/png_geometry.h"
#include "png/png_pixel_format.h"
#include "png/png_work_memory.h"
#include "png/rows/png_row_walk.h"

namespace {

// The row buffers of the walk: the row above and the one, two or four rows
// being made never share a buffer.
constexpr uint32_t ROW_SLOTS = 5;

struct RowBuffers {
  uint8_t* rows[ROW_SLOTS];
  // The first buffer that is neither `a` nor `b` (either may be null or a
  // row inside rawData).
  uint8_t* Other(const uint8_t* a, const uint8_t* b) const {
    uint32_t i = 0;
    while (i + 1 < ROW_SLOTS && (rows[i] == a || rows[i] == b)) ++i;
    return rows[i];
  }
  // The first four buffers that are not `a`.
  void Four(const uint8_t* a, uint8_t* out[4]) const {
    uint32_t taken = 0;
    for (uint32_t i = 0; i < ROW_SLOTS && taken < 4; ++i) {
      if (rows[i] != a) out[taken++] = rows[i];
    }
  }
  bool Holds(const uint8_t* row) const {
    for (uint8_t* slot : rows) {
      if (slot == row) return true;
    }
    return false;
  }
};

// The buffers of one block of `slot`-byte slots.
RowBuffers SlotsOf(uint8_t* block, size_t slot) {
  RowBuffers buffers;
  for (uint32_t i = 0; i < ROW_SLOTS; ++i) buffers.rows[i] = block + i * slot;
  return buffers;
}

// Where the walk makes row r: one of the row buffers, never the row above
// or `other` (the first row of a pair), and rows r to r + 3 four buffers
// other than the row above, ...
struct BufferRows {
  const RowBuffers& buffers;
  uint8_t* For(uint32_t, const uint8_t* prev, const uint8_t* other) const {
    return buffers.Other(prev, other);
  }
  void Four(uint32_t, const uint8_t* prev, uint8_t* out[4]) const { buffers.Four(prev, out); }
};

// ... or the picture's rows themselves (`pitch` bytes from row to row), for
// the swapped routines.
struct BitmapRows {
  uint8_t* top;
  ptrdiff_t pitch;
  uint8_t* For(uint32_t r, const uint8_t*, const uint8_t*) const {
    return top + static_cast<ptrdiff_t>(r) * pitch;
  }
  void Four(uint32_t r, const uint8_t*, uint8_t* out[4]) const {
    for (uint32_t i = 0; i < 4; ++i) out[i] = For(r + i, nullptr, nullptr);
  }
};

// The routines a walk runs: the path's own, or its swapped ones.
struct RowRoutines {
  PngUnfilterRoutine unfilter;
  PngUnfilterPairRoutine pair;
  PngUnfilterQuadRoutine quad;
};

// Unfilters rows `first` to `height` - 1, each `length` bytes from `in`
// onwards with a filter byte in front, under the row *above (null for none),
// and hands row r to place(row, r) in order. Leaves in *above the last row
// made, which may lie inside the rows read (a None row). Four, or two,
// Average or Paeth rows of one type in a row under a row above go to the
// quad or pair routine where there is one: their chains from pixel to pixel
// are the long ones.
// Moves `in` past the rows; 0 for a filter type above 4.
template <typename Rows, typename Place>
int WalkRowsFrom(RowRoutines routines, const Rows& rows, const uint8_t** in, uint32_t first,
                 uint32_t height, const uint8_t** above, uint32_t length, uint32_t distance,
                 Place place) {
  const uint8_t* at = *in;
  const size_t step = size_t{length} + 1;
  const uint8_t* prev = *above;
  for (uint32_t r = first; r < height;) {
    const uint8_t type = at[0];
    // Rows that may go together: Average or Paeth under a row above. A
    // later row's filter byte is read only once that row is known to exist,
    // inside rawData.
    const bool chained = prev && (type == PNG_ROW_FILTER_AVERAGE || type == PNG_ROW_FILTER_PAETH);
    if (routines.quad && chained && r + 3 < height && at[step] == type && at[2 * step] == type &&
        at[3 * step] == type) {
      const uint8_t* const raw[4] = {at + 1, at + step + 1, at + 2 * step + 1, at + 3 * step + 1};
      uint8_t* out[4];
      rows.Four(r, prev, out);
      routines.quad(type, raw, prev, out, length, distance);
      for (uint32_t i = 0; i < 4; ++i) place(out[i], r + i);
      at += 4 * step;
      r += 4;
      prev = out[3];
      continue;
    }
    uint8_t* next = rows.For(r, prev, nullptr);
    if (routines.pair && chained && r + 1 < height && at[step] == type) {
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
  *above = prev;
  return 1;
}

// An even row of an interlaced image from its two halves: its even columns
// (passes 1 to 5, gathered in a row of their own) and its odd ones (pass
// 6), B bytes a pixel, `width` pixels.
template <uint32_t B>
void JoinHalves(const uint8_t* even, const uint8_t* odd, uint32_t width, uint8_t* out) {
  const uint32_t pairs = width / 2;
  uint32_t i = 0;
#if defined(__SSE2__)
  if constexpr (B == 4) {
    // Four pixels of each half, interleaved in two stores.
    for (; i + 4 <= pairs; i += 4) {
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(even + 4 * i));
      const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(odd + 4 * i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_unpacklo_epi32(e, o));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i + 16), _mm_unpackhi_epi32(e, o));
    }
  }
#endif
  for (; i < pairs; ++i) {
    memcpy(out + 2 * B * i, even + B * i, B);
    memcpy(out + 2 * B * i + B, odd + B * i, B);
  }
  if (width & 1) memcpy(out + 2 * B * pairs, even + B * pairs, B);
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

namespace {

// What a walk of the decoder's image into rows `pitch` apart needs, from the
// checks that come before any raw byte is read.
struct WalkPlan {
  uint32_t outputBitsPerPixel;
  uint32_t bitsPerPixel;
  uint32_t distance;
  uint32_t rowLength;
  uint32_t stride;
  PngRowConverter convert;
  // 8-bit RGB and RGBA rows need only red and blue exchanged, which the
  // swapped routines do as they unfilter.
  bool swapped;
};

int PlanWalk(const PngDecoder* decoder, uint8_t* top, ptrdiff_t pitch, uint32_t format,
             const PngRowPath* path, WalkPlan* plan) {
  if (!decoder || !top || decoder->interlace > 1) return 0;
  if (decoder->width == 0 || decoder->height == 0) return 0;

  // The format must be a code, and the code of this image's pair: the
  // caller sized `bits` from the same pair, and a converter for another
  // pair would read or write rows of another length.
  plan->outputBitsPerPixel = PngRowBitsPerPixel(format);
  uint32_t pair = static_cast<uint32_t>(decoder->colorType) << 8 | decoder->bitDepth;
  if (plan->outputBitsPerPixel == 0 || format >> 16 != pair) return 0;
  plan->convert = path->converter(format);

  plan->bitsPerPixel = PngBitsPerPixel(decoder->colorType, decoder->bitDepth);
  plan->distance = PngFilterDistance(plan->bitsPerPixel);
  uint64_t rowLength = PngRowLength(decoder);
  if (rowLength >= 0xFFFFFFFFu) return 0;
  plan->rowLength = static_cast<uint32_t>(rowLength);

  // The bitmap holds height rows of stride bytes, at most 2^32 - 1 in all.
  uint64_t stride64 = PngBitmapStride(decoder->width, plan->outputBitsPerPixel);
  if (stride64 > 0xFFFFFFFFu || stride64 * decoder->height > 0xFFFFFFFFu) return 0;
  plan->stride = static_cast<uint32_t>(stride64);
  // Rows may lie further apart than a stride, never closer.
  if (pitch == PTRDIFF_MIN || (pitch < 0 ? -pitch : pitch) < static_cast<ptrdiff_t>(plan->stride))
    return 0;
  const uint8_t converter = format & 0xFF;
  plan->swapped = path->unfilterSwapped && (converter == PNG_CONVERTER_RGB_TO_BGR ||
                                            converter == PNG_CONVERTER_RGBA_TO_BGRA);
  return 1;
}

// The walk's row buffers in one block, each a full row with 8 or more
// bytes to spare behind it: rowLength + 8 rounded up to 8 apiece.
uint64_t RowSlotBytes(uint32_t rowLength) {
  return (static_cast<uint64_t>(rowLength) + 8 + 7) & ~uint64_t{7};
}

// Whether every row of an interlaced image's rawData (rawSize checked
// against the geometry) has a filter type the walk takes.
bool EveryPassRowTypeKnown(const PngDecoder* decoder) {
  const uint32_t bits = PngBitsPerPixel(decoder->colorType, decoder->bitDepth);
  const uint32_t passes = PngPassSet(decoder->width, decoder->height);
  const uint8_t* at = decoder->rawData;
  for (int pass = 1; pass <= PNG_ADAM7_PASS_COUNT; ++pass) {
    if (!(passes & (1u << (pass - 1)))) continue;
    const uint64_t step = PngRunBytes(PngPassWidth(decoder->width, pass), bits) + 1;
    const uint32_t rows = PngPassHeight(decoder->height, pass);
    for (uint32_t r = 0; r < rows; ++r, at += step) {
      if (at[0] > PNG_ROW_FILTER_PAETH) return false;
    }
  }
  return true;
}

}  // namespace

int PngUnfilterRowsTo(const PngDecoder* decoder, uint8_t* top, ptrdiff_t pitch, uint32_t format,
                      const PngRowPath* path) {
  // rawSize is what the inflate filled; the geometry must describe exactly
  // those bytes before any of them is read.
  if (!decoder || !decoder->rawData || PngRawSize64(decoder) != decoder->rawSize) return 0;
  // The band walk over the whole of rawData at once. A row of an unknown
  // type ends the walk with the rows before it in their places, so the
  // passes gather only where no row can.
  PngRowBandWalk walk;
  if (!walk.Begin(decoder, top, pitch, format, path)) return 0;
  if (walk.CanGather() && EveryPassRowTypeKnown(decoder)) walk.AllowGathering();
  return walk.Advance(decoder->rawData, 0, decoder->rawSize);
}

PngRowBandWalk::~PngRowBandWalk() {
  PngFree(buffers_);
}

int PngRowBandWalk::Begin(const PngDecoder* decoder, uint8_t* top, ptrdiff_t pitch, uint32_t format,
                          const PngRowPath* path) {
  WalkPlan plan;
  if (buffers_ || !PlanWalk(decoder, top, pitch, format, path, &plan)) return 0;
  // The row slots, and for an interlaced image the converted pass row,
  // never longer than a converted image row.
  const uint64_t slot = RowSlotBytes(plan.rowLength);
  const uint64_t passRowBytes = decoder->interlace ? uint64_t{plan.stride} + 16 : 0;
  if (ROW_SLOTS * slot + passRowBytes > SIZE_MAX) return 0;
  buffers_ = static_cast<uint8_t*>(PngAlloc(static_cast<size_t>(ROW_SLOTS * slot + passRowBytes)));
  if (!buffers_) return 0;
  slot_ = static_cast<size_t>(slot);
  passRow_ = buffers_ + ROW_SLOTS * slot_;
  unfilter_ = plan.swapped ? path->unfilterSwapped : path->unfilter;
  pair_ = plan.swapped ? path->pairSwapped : path->pair;
  quad_ = plan.swapped ? path->quadSwapped : nullptr;
  convert_ = plan.convert;
  scatter_ = plan.outputBitsPerPixel >= 8   ? path->scatterBytes
             : plan.outputBitsPerPixel == 4 ? PngScatter4Bit
                                            : PngScatter1Bit;
  swapped_ = plan.swapped;
  gathers_ = false;
  top_ = top;
  pitch_ = pitch;
  width_ = decoder->width;
  height_ = decoder->height;
  bitsPerPixel_ = plan.bitsPerPixel;
  outputBitsPerPixel_ = plan.outputBitsPerPixel;
  stride_ = plan.stride;
  distance_ = plan.distance;
  if (decoder->interlace == 0) {
    pass_ = 0;
    rowLength_ = plan.rowLength;
    passHeight_ = height_;
    return 1;
  }
  // The sub-byte placing ORs pixels into cleared rows.
  if (outputBitsPerPixel_ < 8) {
    for (uint32_t y = 0; y < height_; ++y)
      PngZeroFill(top + static_cast<ptrdiff_t>(y) * pitch, stride_);
  }
  passSet_ = PngPassSet(width_, height_);
  EnterPass(1);
  return 1;
}

void PngRowBandWalk::EnterPass(int pass) {
  while (pass <= PNG_ADAM7_PASS_COUNT && !(passSet_ & (1u << (pass - 1)))) ++pass;
  pass_ = pass;
  next_ = 0;
  above_ = nullptr;
  if (pass > PNG_ADAM7_PASS_COUNT) {
    rowLength_ = 0;
    passHeight_ = 0;
    return;
  }
  rowLength_ = static_cast<uint32_t>(PngRunBytes(PngPassWidth(width_, pass), bitsPerPixel_));
  passHeight_ = PngPassHeight(height_, pass);
}

int PngRowBandWalk::WalkPass(const uint8_t* in, uint32_t last) {
  // A plain image is one pass that covers every row.
  const PngAdam7Pass p = pass_ == 0 ? PngAdam7Pass{0, 0, 0, 0} : PNG_ADAM7_PASSES[pass_ - 1];
  uint8_t* const first = top_ + static_cast<ptrdiff_t>(p.yStart) * pitch_;
  const ptrdiff_t pitch = pitch_ * (ptrdiff_t{1} << p.yShift);
  const uint32_t length = rowLength_;
  // Rows that cover their image rows whole go straight into them; a plain
  // image's always do, and a pass 7 row of 8 or more bits a pixel.
  const bool whole = p.xShift == 0 && (pass_ == 0 || outputBitsPerPixel_ >= 8);
  const RowRoutines routines = {unfilter_, pair_, quad_};
  const RowBuffers buffers = SlotsOf(buffers_, slot_);
  auto rowAt = [&](uint32_t r) { return first + static_cast<ptrdiff_t>(r) * pitch; };
  if (swapped_) {
    // The swapped routines make rows converted already: in their bitmap row
    // under the one made before, or in a buffer, placed from there.
    if (whole) {
      return WalkRowsFrom(routines, BitmapRows{first, pitch}, &in, next_, last, &above_, length,
                          distance_, [](const uint8_t*, uint32_t) {});
    }
    if (gathers_) {
      return WalkRowsFrom(
          routines, BufferRows{buffers}, &in, next_, last, &above_, length, distance_,
          [&](const uint8_t* row, uint32_t r) { PlaceGathered(row, p.yStart + (r << p.yShift)); });
    }
    return WalkRowsFrom(routines, BufferRows{buffers}, &in, next_, last, &above_, length, distance_,
                        [&](const uint8_t* row, uint32_t r) {
                          scatter_(pass_, outputBitsPerPixel_, stride_, row, length, rowAt(r));
                        });
  }
  if (whole) {
    return WalkRowsFrom(routines, BufferRows{buffers}, &in, next_, last, &above_, length, distance_,
                        [&](const uint8_t* row, uint32_t r) { convert_(row, length, rowAt(r)); });
  }
  return WalkRowsFrom(routines, BufferRows{buffers}, &in, next_, last, &above_, length, distance_,
                      [&](const uint8_t* row, uint32_t r) {
                        const uint32_t written = convert_(row, length, passRow_);
                        scatter_(pass_, outputBitsPerPixel_, stride_, passRow_, written, rowAt(r));
                      });
}

bool PngRowBandWalk::CanGather() const {
  // Pass 6 must make every even row, and pass 7 every odd one. pass_ is 0
  // only for a plain image.
  return swapped_ && pass_ != 0 && width_ >= 2 && height_ >= 2;
}

void PngRowBandWalk::PlaceGathered(const uint8_t* row, uint32_t y) const {
  // Passes 1 to 6 all fall on the even rows, a few pixels each time, and
  // placed as they come every such row would be fetched from memory again
  // for each of its passes. Instead the pixels of passes 1 to 5, the even
  // columns, are gathered in the row below (odd, so pass 7's, which no pass
  // before 7 touches and pass 7 writes whole): the even columns of an
  // image row are, halved, one pass pattern further on (1 -> 3, ..., 5 ->
  // 7). Pass 6 then writes each even row once, from that row and its own.
  // The last row of an odd height has no row below and takes its pixels
  // where they fall.
  auto imageRow = [&](uint32_t at) { return top_ + static_cast<ptrdiff_t>(at) * pitch_; };
  if (y + 1 == height_) {
    scatter_(pass_, outputBitsPerPixel_, stride_, row, rowLength_, imageRow(y));
  } else if (pass_ < 6) {
    scatter_(pass_ + 2, outputBitsPerPixel_, stride_, row, rowLength_, imageRow(y + 1));
  } else if (outputBitsPerPixel_ == 32) {
    JoinHalves<4>(imageRow(y + 1), row, width_, imageRow(y));
  } else {
    JoinHalves<3>(imageRow(y + 1), row, width_, imageRow(y));
  }
}

int PngRowBandWalk::Advance(const uint8_t* bytes, uint64_t base, uint64_t end) {
  // Bytes of an unmade row that are gone already cannot be made up: that is
  // a failure, never rows left as they were.
  if (!buffers_ || base > NextRowOffset()) return 0;
  while (next_ < passHeight_) {
    const uint64_t start = NextRowOffset();
    const uint64_t step = uint64_t{rowLength_} + 1;
    if (end <= start) return 1;
    const uint64_t whole = (end - start) / step;
    const uint32_t last =
        static_cast<uint32_t>(whole < passHeight_ - next_ ? next_ + whole : passHeight_);
    if (last == next_) return 1;
    if (!WalkPass(bytes + (start - base), last)) return 0;
    next_ = last;
    if (next_ < passHeight_) {
      // A None row is its own bytes in the stream, which may go before the
      // next band: the row above is kept in a buffer of the walk's own.
      // (The swapped routines write every row, None included, in a buffer
      // or in the picture.)
      if (!swapped_ && above_ && !SlotsOf(buffers_, slot_).Holds(above_)) {
        memcpy(buffers_, above_, rowLength_);
        above_ = buffers_;
      }
      return 1;
    }
    if (pass_ == 0) return 1;
    passStart_ += uint64_t{passHeight_} * step;
    EnterPass(pass_ + 1);
  }
  return 1;
}
