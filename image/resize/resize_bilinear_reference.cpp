#include <cstddef>

#include "image/resize/resize_bilinear_taps.h"
#include "image/resize/resize_forms.h"
#include "image/resize/resize_rounding.h"

// Bilinear resampling, one target pixel at a time, in plain integers: the
// form that defines the bytes. Each target pixel blends the 2 x 2 source
// pixels around its position (resize_bilinear_taps.h) with the integer
// weights wx * wy, colour weighted by alpha (resize_rounding.h).
//
// Bounds: a weight is at most 2n' * 2m' <= 4096^2 = 2^24 for targets up to
// 2048 a side (below 2^32 for any 16-bit size), a byte product a * c at most
// 255^2 < 2^16, so each of the four terms is below 2^48 and their sum below
// 2^50: exact in 64-bit integers and in doubles alike.

namespace {

uint32_t BilinearPixel(const uint32_t* pixels, size_t stride, const BilinearTap& x,
                       const BilinearTap& y) {
  const uint32_t* low = pixels + static_cast<size_t>(y.left) * stride;
  const uint32_t* high = pixels + static_cast<size_t>(y.right) * stride;
  const uint32_t taps[4] = {low[x.left], low[x.right], high[x.left], high[x.right]};
  const int64_t weights[4] = {
      static_cast<int64_t>(x.wLeft) * y.wLeft, static_cast<int64_t>(x.wRight) * y.wLeft,
      static_cast<int64_t>(x.wLeft) * y.wRight, static_cast<int64_t>(x.wRight) * y.wRight};
  ResizeSums sums{};
  for (int i = 0; i < 4; ++i) {
    const int64_t alpha = taps[i] >> 24;
    for (int k = 0; k < 3; ++k) {
      const int64_t colour = (taps[i] >> (8 * k)) & 0xFFu;
      sums.premultiplied[k] += weights[i] * alpha * colour;
      sums.plain[k] += weights[i] * colour;
    }
    sums.alpha += weights[i] * alpha;
    sums.total += weights[i];
  }
  return ResizePixelOf(sums);
}

}  // namespace

void ResizeBilinearReferenceKernel(const PixelImage& source, PixelImage* resized) {
  const size_t stride = static_cast<size_t>(source.width);
  uint32_t* out = resized->pixels;
  for (int32_t r = 0; r < resized->height; ++r) {
    const BilinearTap y = BilinearTapOf(r, source.height, resized->height);
    for (int32_t c = 0; c < resized->width; ++c)
      *out++ =
          BilinearPixel(source.pixels, stride, BilinearTapOf(c, source.width, resized->width), y);
  }
}
