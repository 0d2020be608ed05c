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
#include "image/resize/resize_area_spans.h"

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

// Target columns are done in chunks whose spans and sums sit on the stack
// (80 KB). A chunk wide enough for most targets lets a large shrink read each
// source row in one run; in short runs that jump from row to row the hardware
// prefetcher falls behind.
constexpr int32_t AREA_CHUNK = 1024;

// One source row's weighted cells under a span: premultiplied, or (PLAIN)
// the colour without alpha, for the pixels that nothing visible covers.
template <typename Ops, bool PLAIN = false>
inline typename Ops::Sum AreaRowSum(const uint32_t* row, const AreaSpan& span, int32_t n) {
  if (!PLAIN) {
    if (span.end == span.start) return Ops::Weighted(Ops::CellsOf(row[span.start]), span.first);
    // Two cells (enlarging, or near the same size) load as neighbours.
    if (span.end == span.start + 1)
      return Ops::BlendNeighbours(row + span.start, span.first, span.last);
    return Ops::RowSpan(row + span.start, span.end - span.start - 1, span.first, span.last, n);
  }
  typename Ops::Sum sum = Ops::Weighted(Ops::PlainOf(row[span.start]), span.first);
  if (span.end == span.start) return sum;
  if (span.end > span.start + 1)
    sum = Ops::Add(
        sum, Ops::Weighted(Ops::PlainSum(row + span.start + 1, span.end - span.start - 1), n));
  return Ops::Add(sum, Ops::Weighted(Ops::PlainOf(row[span.end]), span.last));
}

// The pixels that nothing visible covers (bit k of `missing` for out[k]):
// the same cells without alpha, finished as the reference finishes them.
template <typename Ops>
void AreaPlainPixels(int missing, const PixelImage& source, const AreaSpan* spans,
                     const AreaSpan& rows, int32_t newWidth, int32_t newHeight,
                     typename Ops::Total total, uint32_t* out) {
  for (int k = 0; k < 8; ++k) {
    if (!(missing & (1 << k))) continue;
    typename Ops::Sum sum{};
    for (int32_t i = rows.start; i <= rows.end; ++i) {
      const typename Ops::Sum across = AreaRowSum<Ops, true>(
          source.pixels + static_cast<size_t>(i) * source.width, spans[k], newWidth);
      const double weight = AreaSpanWeight(rows, i, newHeight);
      sum =
          i == rows.start ? Ops::Scale(across, weight) : Ops::Add(sum, Ops::Scale(across, weight));
    }
    Ops::FinishPlain(sum, total, out + k);
  }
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
  typename Ops::Sum carried[AREA_CHUNK];  // one source row's sums across
  for (int32_t c0 = 0; c0 < newWidth; c0 += AREA_CHUNK) {
    const int32_t count = newWidth - c0 < AREA_CHUNK ? newWidth - c0 : AREA_CHUNK;
    for (int32_t c = 0; c < count; ++c) spans[c] = AreaSpanOf(c0 + c, source.width, newWidth);
    int32_t carriedRow = -1;
    for (int32_t r = 0; r < newHeight; ++r) {
      const AreaSpan rows = AreaSpanOf(r, source.height, newHeight);
      const int32_t nextStart =
          r + 1 < newHeight ? AreaSpanOf(r + 1, source.height, newHeight).start : -1;
      for (int32_t i = rows.start; i <= rows.end; ++i) {
        const double weight = AreaSpanWeight(rows, i, newHeight);
        const bool first = i == rows.start;
        if (i != carriedRow && i == rows.end && nextStart == i) {
          // The last source row of a target row is often the first of the
          // next (always when enlarging): its sums across are kept.
          const uint32_t* row = source.pixels + static_cast<size_t>(i) * stride;
          for (int32_t c = 0; c < count; ++c) carried[c] = AreaRowSum<Ops>(row, spans[c], newWidth);
          carriedRow = i;
        }
        if (i == carriedRow) {
          for (int32_t c = 0; c < count; ++c) {
            const typename Ops::Sum part = Ops::Scale(carried[c], weight);
            sums[c] = first ? part : Ops::Add(sums[c], part);
          }
          continue;
        }
        const uint32_t* row = source.pixels + static_cast<size_t>(i) * stride;
        for (int32_t c = 0; c < count; ++c) {
          const typename Ops::Sum part =
              Ops::Scale(AreaRowSum<Ops>(row, spans[c], newWidth), weight);
          sums[c] = first ? part : Ops::Add(sums[c], part);
        }
      }
      uint32_t* out = resized->pixels + static_cast<size_t>(r) * newWidth + c0;
      int32_t c = 0;
      for (; c + 8 <= count; c += 8)
        if (const int missing = Ops::FinishEight(sums + c, total, out + c))
          AreaPlainPixels<Ops>(missing, source, spans + c, rows, newWidth, newHeight, total,
                               out + c);
      for (; c < count; ++c)
        if (!Ops::Finish(sums[c], total, out + c))
          AreaPlainPixels<Ops>(1, source, spans + c, rows, newWidth, newHeight, total, out + c);
    }
  }
}

}  // namespace
