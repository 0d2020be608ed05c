#include <cstddef>

#include "image/image_resize.h"
#include "image/pixel_lanes.h"
#include "image/resize_area_spans.h"
#include "image/resize_paths.h"

// The area-average resampler, many target pixels side by side. The reference
// (resize_area_average_reference.cpp) finishes one target pixel before it
// starts the next: a chain of dependent double additions as long as the
// pixel's footprint, so a large shrink waits on the adder's latency cell
// after cell. Here a target row is summed a source row at a time across a
// chunk of target columns, each column keeping its own four sums: every
// column still adds its products in the reference's order (rows outer,
// columns inner, the same product for every cell), but the columns' chains
// are independent of each other and overlap, and each source row is read
// once, front to back.
//
// Two steps are dropped because they cannot change a bit: the first product
// of a pixel is not added to a zero sum (0 + p is p for the non-negative
// products here), and a cell whose weight is exactly 1 is not multiplied by
// it (b * 1 is b).

namespace {

// The factor of source row i in a target row's span: the first row's (the
// footprint when the span is one row), the last row's, or 1 between them.
inline double AreaRowFactor(const AreaSpan& rows, int32_t i) {
  if (i == rows.start) return rows.first;
  if (i == rows.end) return rows.last;
  return 1.0;
}

// One source row of one target column through a lanes variant, in the
// reference's order: first cell, inner cells, last cell.
template <typename Ops>
inline typename Ops::Lanes AreaCellsLanes(typename Ops::Lanes sums, bool firstRow,
                                          const uint32_t* row, const AreaSpan& span,
                                          double rowFactor) {
  const typename Ops::Lanes head = Ops::Scale(Ops::Of(row[span.start]), span.first * rowFactor);
  sums = firstRow ? head : Ops::Add(sums, head);
  if (span.end == span.start) return sums;
  if (rowFactor == 1.0) {
    for (int32_t j = span.start + 1; j < span.end; ++j) sums = Ops::Add(sums, Ops::Of(row[j]));
  } else {
    for (int32_t j = span.start + 1; j < span.end; ++j)
      sums = Ops::Add(sums, Ops::Scale(Ops::Of(row[j]), rowFactor));
  }
  return Ops::Add(sums, Ops::Scale(Ops::Of(row[span.end]), span.last * rowFactor));
}

// A target row's sums span the whole column batch, so that each source row
// under it is read front to back in one run. Cut into pieces as wide as 256
// target columns' footprint (the sums then fit the first-level cache), a
// large shrink reads every source row in short runs that jump from row to
// row, and the hardware prefetcher falls behind: 4096 -> 512 ran 17 % slower
// that way. The sums (32 bytes a column) stay in the second-level cache.
template <typename Ops>
void AreaTargetRowLanes(const uint32_t* source, size_t stride, const AreaSpan* spans, int32_t n,
                        const AreaSpan& rows, double normaliser, uint32_t* out) {
  typename Ops::Lanes sums[AREA_SPAN_BATCH];
  for (int32_t i = rows.start; i <= rows.end; ++i) {
    const uint32_t* row = source + static_cast<size_t>(i) * stride;
    const double rowFactor = AreaRowFactor(rows, i);
    const bool firstRow = i == rows.start;
    for (int32_t c = 0; c < n; ++c)
      sums[c] = AreaCellsLanes<Ops>(sums[c], firstRow, row, spans[c], rowFactor);
  }
  for (int32_t c = 0; c < n; ++c) out[c] = Ops::Pack(Ops::Scale(sums[c], normaliser));
}

#if PIXEL_LANES_AVX
using pixel_lanes_avx::PixelLanesLoad;

// A cell's weight, column factor times row factor, in all four lanes: the
// product of the two broadcasts is the scalar product in every lane, and a
// row factor of 1 leaves the column factor as it is.
template <bool UNIT_ROW>
PIXEL_LANES_AVX_TARGET inline __m256d AreaWeightAvx(const double* columnFactor, __m256d rowFactor) {
  const __m256d factor = _mm256_broadcast_sd(columnFactor);
  return UNIT_ROW ? factor : _mm256_mul_pd(factor, rowFactor);
}

template <bool UNIT_ROW>
PIXEL_LANES_AVX_TARGET inline __m256d AreaCellsAvx(__m256d sums, bool firstRow, const uint32_t* row,
                                                   const AreaSpan& span, __m256d rowFactor) {
  const __m256d head = _mm256_mul_pd(PixelLanesLoad(row + span.start),
                                     AreaWeightAvx<UNIT_ROW>(&span.first, rowFactor));
  sums = firstRow ? head : _mm256_add_pd(sums, head);
  if (span.end == span.start) return sums;
  if (UNIT_ROW) {
    for (int32_t j = span.start + 1; j < span.end; ++j)
      sums = _mm256_add_pd(sums, PixelLanesLoad(row + j));
  } else {
    for (int32_t j = span.start + 1; j < span.end; ++j)
      sums = _mm256_add_pd(sums, _mm256_mul_pd(PixelLanesLoad(row + j), rowFactor));
  }
  return _mm256_add_pd(sums, _mm256_mul_pd(PixelLanesLoad(row + span.end),
                                           AreaWeightAvx<UNIT_ROW>(&span.last, rowFactor)));
}

template <bool UNIT_ROW>
PIXEL_LANES_AVX_TARGET void AreaSourceRowAvx(double* sums, bool firstRow, const uint32_t* row,
                                             const AreaSpan* spans, int32_t n, double rowFactor) {
  const __m256d factor = _mm256_set1_pd(rowFactor);
  for (int32_t c = 0; c < n; ++c) {
    const __m256d before = firstRow ? _mm256_setzero_pd() : _mm256_loadu_pd(sums + 4 * c);
    _mm256_storeu_pd(sums + 4 * c, AreaCellsAvx<UNIT_ROW>(before, firstRow, row, spans[c], factor));
  }
}

// Spans of one or two cells each (enlarging, or close to the same size):
// every column adds its first cell, then its last, with no test and no
// loop. A span of one cell is given its own cell as the last, with factor
// 0 (AreaNarrowSpans): the product b * 0 is +0, and adding +0 leaves the
// non-negative sum exactly as it was, so the bits are those of the one-cell
// sum.
template <bool UNIT_ROW, bool FIRST_ROW>
PIXEL_LANES_AVX_TARGET void AreaNarrowRowAvx(double* sums, const uint32_t* row,
                                             const AreaSpan* spans, int32_t n, double rowFactor) {
  const __m256d factor = _mm256_set1_pd(rowFactor);
  for (int32_t c = 0; c < n; ++c) {
    const AreaSpan& span = spans[c];
    const __m256d head = _mm256_mul_pd(PixelLanesLoad(row + span.start),
                                       AreaWeightAvx<UNIT_ROW>(&span.first, factor));
    const __m256d tail =
        _mm256_mul_pd(PixelLanesLoad(row + span.end), AreaWeightAvx<UNIT_ROW>(&span.last, factor));
    const __m256d sum = FIRST_ROW ? head : _mm256_add_pd(_mm256_loadu_pd(sums + 4 * c), head);
    _mm256_storeu_pd(sums + 4 * c, _mm256_add_pd(sum, tail));
  }
}

template <bool UNIT_ROW>
PIXEL_LANES_AVX_TARGET void AreaNarrowRowAvx(double* sums, bool firstRow, const uint32_t* row,
                                             const AreaSpan* spans, int32_t n, double rowFactor) {
  if (firstRow)
    AreaNarrowRowAvx<UNIT_ROW, true>(sums, row, spans, n, rowFactor);
  else
    AreaNarrowRowAvx<UNIT_ROW, false>(sums, row, spans, n, rowFactor);
}

PIXEL_LANES_AVX_TARGET void AreaTargetRowAvx(const uint32_t* source, size_t stride,
                                             const AreaSpan* spans, int32_t n, const AreaSpan& rows,
                                             double normaliser, bool narrow, uint32_t* out) {
  double sums[4 * AREA_SPAN_BATCH];
  const __m256d scale = _mm256_set1_pd(normaliser);
  for (int32_t i = rows.start; i <= rows.end; ++i) {
    const uint32_t* row = source + static_cast<size_t>(i) * stride;
    const double rowFactor = AreaRowFactor(rows, i);
    const bool firstRow = i == rows.start;
    if (narrow && rowFactor == 1.0)
      AreaNarrowRowAvx<true>(sums, firstRow, row, spans, n, rowFactor);
    else if (narrow)
      AreaNarrowRowAvx<false>(sums, firstRow, row, spans, n, rowFactor);
    else if (rowFactor == 1.0)
      AreaSourceRowAvx<true>(sums, firstRow, row, spans, n, rowFactor);
    else
      AreaSourceRowAvx<false>(sums, firstRow, row, spans, n, rowFactor);
  }
  // value = sum * N, clamped to 255, truncated.
  int32_t c = 0;
  for (; c + 4 <= n; c += 4) {
    const double* s = sums + 4 * c;
    pixel_lanes_avx::PixelLanesStoreFour(
        out + c, pixel_lanes_avx::PixelLanesTruncate(_mm256_mul_pd(_mm256_loadu_pd(s), scale)),
        pixel_lanes_avx::PixelLanesTruncate(_mm256_mul_pd(_mm256_loadu_pd(s + 4), scale)),
        pixel_lanes_avx::PixelLanesTruncate(_mm256_mul_pd(_mm256_loadu_pd(s + 8), scale)),
        pixel_lanes_avx::PixelLanesTruncate(_mm256_mul_pd(_mm256_loadu_pd(s + 12), scale)));
  }
  for (; c < n; ++c)
    out[c] = pixel_lanes_avx::PixelLanesPackOne(
        pixel_lanes_avx::PixelLanesTruncate(_mm256_mul_pd(_mm256_loadu_pd(sums + 4 * c), scale)));
}
#endif

// Whether every span of the batch has one or two cells; if so, each span of
// one cell gets a last factor of 0 for AreaNarrowRowAvx, and the table is
// for that loop only. Otherwise the table is left as it was.
bool AreaNarrowSpans(AreaSpan* spans, int32_t count) {
  for (int32_t c = 0; c < count; ++c)
    if (spans[c].end - spans[c].start > 1) return false;
  for (int32_t c = 0; c < count; ++c)
    if (spans[c].end == spans[c].start) spans[c].last = 0.0;
  return true;
}

void AreaTargetRow(ResizePath path, const uint32_t* source, size_t stride, const AreaSpan* columns,
                   int32_t count, const AreaSpan& rows, double normaliser, bool narrow,
                   uint32_t* out) {
  switch (path) {
#if PIXEL_LANES_AVX
    case ResizePath::Avx:
      AreaTargetRowAvx(source, stride, columns, count, rows, normaliser, narrow, out);
      return;
#endif
#if defined(__SSE2__)
    case ResizePath::Sse2:
      AreaTargetRowLanes<PixelLanesSse2Ops>(source, stride, columns, count, rows, normaliser, out);
      return;
#endif
    default:
      AreaTargetRowLanes<PixelLanesPortableOps>(source, stride, columns, count, rows, normaliser,
                                                out);
      return;
  }
}

void ResizeAreaAverageSideBySide(PixelImage* image, int16_t newWidth, int16_t newHeight,
                                 ResizePath path) {
  if (!image->pixels || newWidth < 2 || newHeight < 2) return;
  PixelImage resized{};
  if (!PixelImageAllocate(&resized, newWidth, newHeight)) return;

  const int32_t width = image->width;
  const int32_t height = image->height;
  const size_t stride = static_cast<size_t>(width);
  const double sx = (static_cast<double>(width) / newWidth) * AREA_SHRINK;
  const double sy = AREA_SHRINK * (static_cast<double>(height) / newHeight);
  const double normaliser = 1.0 / (sy * sx);

  AreaSpan columns[AREA_SPAN_BATCH];
  double batchX = 0.0;  // X(c) of the batch's first column, the same for every row
  for (int32_t c0 = 0; c0 < newWidth; c0 += AREA_SPAN_BATCH) {
    const int32_t count = newWidth - c0 < AREA_SPAN_BATCH ? newWidth - c0 : AREA_SPAN_BATCH;
    batchX = AreaSpansOf(columns, batchX, sx, width, count);
    const bool narrow = path == ResizePath::Avx && AreaNarrowSpans(columns, count);

    double y0 = 0.0;
    for (int32_t r = 0; r < newHeight; ++r) {
      const double y1 = y0 + sy;
      const AreaSpan rows = AreaSpanOf(y0, y1, sy, height);
      y0 = y1;
      AreaTargetRow(path, image->pixels, stride, columns, count, rows, normaliser, narrow,
                    resized.pixels + static_cast<size_t>(r) * newWidth + c0);
    }
  }

  PixelImageRelease(image);
  *image = resized;
}

}  // namespace

bool ResizeAreaAverageOnPath(PixelImage* image, int16_t newWidth, int16_t newHeight,
                             ResizePath path) {
  if (!ResizePathAvailable(path)) return false;
  ResizeAreaAverageSideBySide(image, newWidth, newHeight, path);
  return true;
}

void ResizeAreaAverage(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeAreaAverageSideBySide(image, newWidth, newHeight, ResizeChosenPath());
}
