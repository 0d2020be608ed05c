#include <cstddef>

#include "image/resize/resize_area_spans.h"
#include "image/resize/resize_forms.h"
#include "image/resize/resize_rounding.h"

// Area-average resampling, one target pixel at a time, in plain integers:
// the form that defines the bytes. Each target pixel covers a rectangle of
// the source exactly (resize_area_spans.h); every source cell under it
// weighs by its covered area, colour weighted by alpha (resize_rounding.h).
//
// Bounds: the weight of a cell is its covered units across times its covered
// units down, and the weights of one target pixel add up to s * s' <=
// 32767^2 < 2^30 (W x H units of 1 / (n * n')), whatever the sizes. With a
// byte product a * c below 2^16 every sum stays below 2^46: exact in 64-bit
// integers and in doubles alike.

namespace {

uint32_t AreaPixel(const uint32_t* pixels, size_t stride, int32_t newWidth, int32_t newHeight,
                   const AreaSpan& columns, const AreaSpan& rows) {
  ResizeSums sums{};
  for (int32_t i = rows.start; i <= rows.end; ++i) {
    const int64_t rowWeight = AreaSpanWeight(rows, i, newHeight);
    const uint32_t* row = pixels + static_cast<size_t>(i) * stride;
    for (int32_t j = columns.start; j <= columns.end; ++j) {
      const int64_t weight = rowWeight * AreaSpanWeight(columns, j, newWidth);
      const int64_t alpha = row[j] >> 24;
      for (int k = 0; k < 3; ++k) {
        const int64_t colour = (row[j] >> (8 * k)) & 0xFFu;
        sums.premultiplied[k] += weight * alpha * colour;
        sums.plain[k] += weight * colour;
      }
      sums.alpha += weight * alpha;
      sums.total += weight;
    }
  }
  return ResizePixelOf(sums);
}

}  // namespace

void ResizeAreaAverageReferenceKernel(const PixelImage& source, PixelImage* resized) {
  const size_t stride = static_cast<size_t>(source.width);
  const int32_t newWidth = resized->width;
  const int32_t newHeight = resized->height;
  uint32_t* out = resized->pixels;
  for (int32_t r = 0; r < newHeight; ++r) {
    const AreaSpan rows = AreaSpanOf(r, source.height, newHeight);
    for (int32_t c = 0; c < newWidth; ++c)
      *out++ = AreaPixel(source.pixels, stride, newWidth, newHeight,
                         AreaSpanOf(c, source.width, newWidth), rows);
  }
}
