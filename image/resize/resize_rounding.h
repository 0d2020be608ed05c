#pragma once

// How both resamplers turn their weighted sums into a pixel. The sums are
// exact integers (weights are integer counts of units; see
// resize_bilinear_taps.h and resize_area_spans.h), so every form of a
// resampler may add them in any order and still hand the same numbers here.
//
// With w the weights, a the alpha and c a colour byte of the source pixels:
//   alpha  = sum(w * a) / sum(w)
//   colour = sum(w * a * c) / sum(w * a), or sum(w * c) / sum(w) where
//            sum(w * a) = 0, so the colour under transparent areas is kept.
// Each quotient is rounded to the nearest integer and clamped to 255.
//
// A quotient n / d is formed as n times the float reciprocal of d, so that
// a fast form divides once per pixel (for its three colours) and several
// pixels per instruction.
//
// Precision: a sum (below 2^53, so exact in a double) becomes the nearest
// float, a relative error of at most 2^-24; the reciprocal and the product
// add one each, so the quotient (at most 255) is within 255 * 4 * 2^-24 <
// 7e-5 of the exact one, and adding 0.5 in float costs at most 2^-16 more.
// So the truncated byte is within 0.5 + 9e-5 of the exact value, and an
// exact integer value (a flat area, an opaque alpha) comes out as itself.
// Division, multiplication, addition, minimum and truncation of IEEE floats
// give the same bits in scalar code and in every SIMD lane, which is what
// the fast forms rely on (and why image/ is built without contracting a
// multiply and an add into one rounding).

#include <cstdint>

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

inline uint32_t ResizeQuotientByte(float numerator, float inverse) {
  const float quotient = numerator * inverse;
  const float half = quotient + 0.5f;
  const float clamped = half < 255.0f ? half : 255.0f;
  return static_cast<uint32_t>(static_cast<int32_t>(clamped));
}

// A pixel from its sums, all exact integers: blue, green, red weighted by
// alpha (premultiplied) and the alpha sum; the same three colours without
// alpha, used only when the alpha sum is 0; and the sum of the weights.
struct ResizeSums {
  int64_t premultiplied[3];
  int64_t alpha;
  int64_t plain[3];
  int64_t total;
};

inline uint32_t ResizePixelOf(const ResizeSums& sums) {
  const bool visible = sums.alpha > 0;
  const float inverseTotal = 1.0f / static_cast<float>(sums.total);
  const float inverse = visible ? 1.0f / static_cast<float>(sums.alpha) : inverseTotal;
  uint32_t pixel = 0;
  for (int k = 0; k < 3; ++k) {
    const int64_t numerator = visible ? sums.premultiplied[k] : sums.plain[k];
    pixel |= ResizeQuotientByte(static_cast<float>(numerator), inverse) << (8 * k);
  }
  return pixel | ResizeQuotientByte(static_cast<float>(sums.alpha), inverseTotal) << 24;
}

}  // namespace
