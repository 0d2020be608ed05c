// The fast row routines for any processor: the same filters as
// PngUnfilterRowReference, to the same bytes, with loops specialised by the
// filter distance, a branch-free Paeth, SSE2 where the target has it (as
// every x86-64 target does) and two Average or Paeth rows at once
// (png_unfilter_lanes_impl.h, built here for the file's own target); and
// the converter and pixel scatter of the fast kernels, which move whole
// pixels. png_unfilter_sse41.cpp builds the same routines for SSE4.1.
//
// Bounds: `raw` and `prev` (either may lie inside rawData) are read only
// inside their n bytes, whole 16-byte blocks first and the rest byte by
// byte. `out` is a row buffer with 8 bytes to spare behind its n, which the
// pixel steps of distances 3 and 6 write into (a 4- or 8-byte store for a
// 3- or 6-byte pixel). Converters write exactly their bytes: the bitmap has
// no room to spare.

#include <cstring>

#include "png/png_geometry.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_kernels.h"
#include "png/rows/png_row_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace png_rows_fast {
#define QUORVEL_ROW_LANES_TARGET
#define QUORVEL_ROW_LANES_SSE41 0
#define QUORVEL_ROW_LANES_AVX2 0
#include "png/rows/png_unfilter_lanes_impl.h"
#undef QUORVEL_ROW_LANES_TARGET
#undef QUORVEL_ROW_LANES_SSE41
#undef QUORVEL_ROW_LANES_AVX2
}  // namespace png_rows_fast

// Red and blue change places in every 4-byte pixel; green and alpha stay.
uint32_t RowRgbaToBgraFast(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t n = count / 4 * 4;
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i red = _mm_and_si128(x, low);
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(x, 16), low);
    const __m128i y =
        _mm_or_si128(_mm_and_si128(x, keep), _mm_or_si128(_mm_slli_epi32(red, 16), blue));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), y);
  }
#endif
  for (; i < n; i += 4) {
    uint32_t p;
    memcpy(&p, source + i, 4);
    p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    memcpy(destination + i, &p, 4);
  }
  return n;
}

// Whole pixels of B bytes to their places in the image row: the same
// placing and bound as PngScatterBytes.
namespace {

template <uint32_t B>
void ScatterPixels(int pass, uint32_t stride, const uint8_t* passRow, uint32_t count,
                   uint8_t* destination) {
  const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
  const uint32_t pixels = count / B;
  if (p.xShift == 0) {
    // Pass 7 holds whole image rows.
    const uint64_t room = stride / B;
    const uint64_t n = pixels < room ? pixels : room;
    memcpy(destination, passRow, static_cast<size_t>(n) * B);
    return;
  }
  const uint64_t step = uint64_t{B} << p.xShift;
  uint64_t offset = uint64_t{B} * p.xStart;
  for (uint32_t j = 0; j < pixels && offset + B <= stride; ++j, offset += step) {
    memcpy(destination + offset, passRow + static_cast<size_t>(j) * B, B);
  }
}

}  // namespace

void PngScatterBytesFast(int pass, uint32_t outputBitsPerPixel, uint32_t stride,
                         const uint8_t* passRow, uint32_t count, uint8_t* destination) {
  switch (outputBitsPerPixel) {
    case 32:
      ScatterPixels<4>(pass, stride, passRow, count, destination);
      return;
    case 24:
      ScatterPixels<3>(pass, stride, passRow, count, destination);
      return;
    case 8:
      ScatterPixels<1>(pass, stride, passRow, count, destination);
      return;
    default:
      PngScatterBytes(pass, outputBitsPerPixel, stride, passRow, count, destination);
  }
}
