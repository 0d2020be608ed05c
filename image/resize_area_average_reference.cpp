#include <cstddef>

#include "image/image_resize.h"
#include "image/pixel_lanes.h"
#include "image/resize_area_spans.h"
#include "image/resize_paths.h"

// Area-average resampling: each target pixel is the average of the source
// area under it, partial pixels at its edges weighted by the part covered.
// Everything is IEEE double; boundaries come from repeated addition and the
// order of the sums is fixed, because the truncation at the end turns the
// last bits of a sum into a different byte.
//
// This is the reference form, one target pixel at a time; ResizeAreaAverage
// (resize_area_average.cpp) sums the same products in the same order, many
// target pixels side by side, and is held to this one.

namespace {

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

void ResizeAreaAverageReference(PixelImage* image, int16_t newWidth, int16_t newHeight) {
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
    batchX = AreaSpansOf(columns, batchX, sx, width, count);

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
