#include <cstddef>

#include "image/image_resize.h"
#include "image/pixel_lanes.h"

// Area-average resampling: each target pixel is the average of the source
// area under it, partial pixels at its edges weighted by the part covered.
// Everything is IEEE double; boundaries come from repeated addition and the
// order of the sums is fixed, because the truncation at the end turns the
// last bits of a sum into a different byte.

namespace {

// 0.9999, the double 0x3FEFFF2E48E8A71E. Shrinking the footprint by 0.01 %
// keeps the last target rectangle short of the source's far edge, and it
// stands in for a last fraction that is exactly 0.
constexpr double AREA_SHRINK = 0.9999;

// Why no read goes past the last source column (rows alike): the last
// boundary X(nW) is nW rounded additions of sx = (W / nW) * k, whose exact
// value W * k = W - 0.0001 * W is at least 0.0001 below W. Every partial sum
// is below 2^15, so each addition errs by at most 2^-38 and all of them (nW
// below 2^15) by less than 2^-23; sx itself is within a relative 2^-52 of
// its exact value. X(nW) therefore stays below W, ceil(X(nW)) - 1 <= W - 1,
// and the boundaries only grow towards X(nW). Run out over every W from 1 to
// 32767 and nW from 2 to 2048, the smallest gap W - X(nW) is 0.99999999943
// times 0.0001 * W. The clamps below restate the bound where the index is
// made; they never change a result.

// Columns are laid out in batches whose spans are computed once and reused by
// every target row; a batch fits on the stack, so no allocation is needed
// beyond the result, and an image up to 2048 pixels wide is a single batch.
constexpr int32_t AREA_SPAN_BATCH = 2048;

// The source cells under one target column (or row) and the factors of its
// first and last cell. A span of one cell has the whole footprint as its
// factor; inner cells count with 1.
struct AreaSpan {
  int32_t start;
  int32_t end;
  double first;
  double last;
};

// floor, ceil and the fractional part of a non-negative boundary below
// 2^31, by truncation: a boundary minus its integer part is exact.
inline AreaSpan AreaSpanOf(double from, double to, double footprint, int32_t cells) {
  const auto fromCell = static_cast<int32_t>(from);
  const auto toFloor = static_cast<int32_t>(to);
  const double toFraction = to - static_cast<double>(toFloor);
  const int32_t toCeil = toFraction > 0.0 ? toFloor + 1 : toFloor;
  AreaSpan span;
  span.start = fromCell;
  span.end = toCeil - 1;
  if (span.end > cells - 1) span.end = cells - 1;
  if (span.start > span.end) span.start = span.end;
  if (span.start == span.end) {
    span.first = footprint;
    span.last = footprint;
  } else {
    span.first = 1.0 - (from - static_cast<double>(fromCell));
    span.last = toFraction == 0.0 ? AREA_SHRINK : toFraction;
  }
  return span;
}

using pixel_lanes::PixelLanes;
using pixel_lanes::PixelLanesAdd;
using pixel_lanes::PixelLanesOf;
using pixel_lanes::PixelLanesScale;

// One source row of a target pixel: first cell, inner cells, last cell, in
// column order, each byte times (column factor * row factor) added to its
// sum. An inner cell of an inner row thus adds its bytes with weight 1.
inline PixelLanes AreaAccumulateRow(PixelLanes sums, const uint32_t* row, const AreaSpan& columns,
                                    double rowFactor) {
  sums = PixelLanesAdd(
      sums, PixelLanesScale(PixelLanesOf(row[columns.start]), columns.first * rowFactor));
  if (columns.end == columns.start) return sums;
  const double inner = 1.0 * rowFactor;
  for (int32_t j = columns.start + 1; j < columns.end; ++j)
    sums = PixelLanesAdd(sums, PixelLanesScale(PixelLanesOf(row[j]), inner));
  return PixelLanesAdd(sums,
                       PixelLanesScale(PixelLanesOf(row[columns.end]), columns.last * rowFactor));
}

}  // namespace

void ResizeAreaAverage(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  if (!image->pixels || newWidth < 2 || newHeight < 2) return;
  PixelImage resized{};
  if (!PixelImageAllocate(&resized, newWidth, newHeight)) return;

  const int32_t width = image->width;
  const int32_t height = image->height;
  const size_t stride = static_cast<size_t>(width);
  const uint32_t* source = image->pixels;
  const double sx = (static_cast<double>(width) / newWidth) * AREA_SHRINK;
  const double sy = AREA_SHRINK * (static_cast<double>(height) / newHeight);
  const double normaliser = 1.0 / (sy * sx);

  AreaSpan columns[AREA_SPAN_BATCH];
  double batchX = 0.0;  // X(c) of the batch's first column, the same for every row
  for (int32_t c0 = 0; c0 < newWidth; c0 += AREA_SPAN_BATCH) {
    const int32_t count = newWidth - c0 < AREA_SPAN_BATCH ? newWidth - c0 : AREA_SPAN_BATCH;
    double x0 = batchX;
    for (int32_t c = 0; c < count; ++c) {
      const double x1 = x0 + sx;
      columns[c] = AreaSpanOf(x0, x1, sx, width);
      x0 = x1;
    }
    batchX = x0;

    double y0 = 0.0;
    for (int32_t r = 0; r < newHeight; ++r) {
      const double y1 = y0 + sy;
      const AreaSpan rows = AreaSpanOf(y0, y1, sy, height);
      y0 = y1;
      uint32_t* out = resized.pixels + static_cast<size_t>(r) * newWidth + c0;
      const uint32_t* firstRow = source + static_cast<size_t>(rows.start) * stride;
      for (int32_t c = 0; c < count; ++c) {
        const AreaSpan& span = columns[c];
        PixelLanes sums =
            AreaAccumulateRow(pixel_lanes::PixelLanesZero(), firstRow, span, rows.first);
        if (rows.end != rows.start) {
          const uint32_t* row = firstRow + stride;
          for (int32_t i = rows.start + 1; i < rows.end; ++i, row += stride)
            sums = AreaAccumulateRow(sums, row, span, 1.0);
          sums = AreaAccumulateRow(sums, row, span, rows.last);
        }
        // value = sum * N, clamped to 255, truncated.
        out[c] = pixel_lanes::PixelLanesPack(PixelLanesScale(sums, normaliser));
      }
    }
  }

  PixelImageRelease(image);
  *image = resized;
}
