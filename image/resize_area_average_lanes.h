#pragma once

// The area-average resampler over a lanes variant (pixel_lanes.h), written
// once for every fast form. Each target pixel sums the same weighted source
// cells as in the reference (resize_area_average_reference.cpp), exactly, so
// the bytes are the reference's; what differs is the order: a target row is
// summed a source row at a time across a chunk of target columns, so each
// source row is read once, front to back, and the inner cells of a column's
// span (which all weigh n) are added as integers first and weighted once.
//
// Bounds: a premultiplied lane is below 2^16. A span has at most s / n inner
// cells (its width is s units and each inner cell takes n), so with n >= 2
// their 32-bit lane sums stay below 16384 * 2^16 = 2^30. A source row's
// weighted sum is below s * 2^16 <= 2^31, and a pixel's sums below
// s * s' * 2^16 < 2^46: exact in doubles.

#include <cstddef>

#include "image/pixel_image.h"
#include "image/resize_area_spans.h"
#include "image/resize_paths.h"

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

// Target columns are done in chunks whose spans and sums sit on the stack
// (48 KB). A chunk wide enough for most targets lets a large shrink read each
// source row in one run; in short runs that jump from row to row the hardware
// prefetcher falls behind.
constexpr int32_t AREA_CHUNK = 1024;

template <typename Ops>
inline typename Ops::Sum AreaRowSum(const uint32_t* row, const AreaSpan& span, int32_t n) {
  typename Ops::Sum sum = Ops::Weighted(Ops::CellsOf(row[span.start]), span.first);
  if (span.end == span.start) return sum;
  if (span.end > span.start + 1) {
    typename Ops::Cells inner = Ops::CellsOf(row[span.start + 1]);
    for (int32_t j = span.start + 2; j < span.end; ++j)
      inner = Ops::CellsAdd(inner, Ops::CellsOf(row[j]));
    sum = Ops::Add(sum, Ops::Weighted(inner, n));
  }
  return Ops::Add(sum, Ops::Weighted(Ops::CellsOf(row[span.end]), span.last));
}

// The rare pixels that nothing visible covers, from the reference.
inline void AreaFromReference(int missing, const PixelImage& source, const PixelImage& resized,
                              int32_t c, int32_t r, uint32_t* out) {
  for (int k = 0; k < 2; ++k)
    if (missing & (1 << k))
      out[k] = ResizeAreaAverageReferencePixel(&source, resized.width, resized.height, c + k, r);
}

template <typename Ops>
void ResizeAreaAverageLanes(const PixelImage& source, PixelImage* resized) {
  const int32_t newWidth = resized->width;
  const int32_t newHeight = resized->height;
  // The weights of every target pixel add up to W x H units.
  const typename Ops::Total total =
      Ops::TotalOf(static_cast<float>(static_cast<int64_t>(source.width) * source.height));
  const size_t stride = static_cast<size_t>(source.width);
  AreaSpan spans[AREA_CHUNK];
  typename Ops::Sum sums[AREA_CHUNK];
  for (int32_t c0 = 0; c0 < newWidth; c0 += AREA_CHUNK) {
    const int32_t count = newWidth - c0 < AREA_CHUNK ? newWidth - c0 : AREA_CHUNK;
    for (int32_t c = 0; c < count; ++c) spans[c] = AreaSpanOf(c0 + c, source.width, newWidth);
    for (int32_t r = 0; r < newHeight; ++r) {
      const AreaSpan rows = AreaSpanOf(r, source.height, newHeight);
      for (int32_t i = rows.start; i <= rows.end; ++i) {
        const uint32_t* row = source.pixels + static_cast<size_t>(i) * stride;
        const double weight = AreaSpanWeight(rows, i, newHeight);
        if (i == rows.start) {
          for (int32_t c = 0; c < count; ++c)
            sums[c] = Ops::Scale(AreaRowSum<Ops>(row, spans[c], newWidth), weight);
        } else {
          for (int32_t c = 0; c < count; ++c)
            sums[c] =
                Ops::Add(sums[c], Ops::Scale(AreaRowSum<Ops>(row, spans[c], newWidth), weight));
        }
      }
      uint32_t* out = resized->pixels + static_cast<size_t>(r) * newWidth + c0;
      int32_t c = 0;
      for (; c + 2 <= count; c += 2)
        if (const int missing = Ops::FinishPair(sums[c], sums[c + 1], total, out + c))
          AreaFromReference(missing, source, *resized, c0 + c, r, out + c);
      if (c < count && !Ops::Finish(sums[c], total, out + c))
        AreaFromReference(1, source, *resized, c0 + c, r, out + c);
    }
  }
}

}  // namespace
