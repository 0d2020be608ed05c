#pragma once

// Where a bilinear target pixel samples its source, along one axis. Both
// forms of the resampler (resize_bilinear_reference.cpp and the fast ones)
// take their taps from here, so they sample the same pixels with the same
// weights by construction.
//
// Pixel centres align: target pixel t of n sits at source position
// x = (t + 0.5) * s / n - 0.5, clamped to [0, s - 1]. In units of 1 / (2n)
// that position is the integer (2t + 1) * s - n, so the tap is exact: the
// left pixel is its quotient by 2n, the weight of the right pixel its
// remainder. Past the last pixel the right neighbour is the edge pixel
// itself (and the clamp gives it weight 0), so no sample ever lacks one.

#include <cstdint>

// Functions in these headers live in an unnamed namespace: the AVX2 forms are
// compiled for AVX2, and a shared inline function emitted there must not be
// the copy that code for any processor links to.
namespace {

struct BilinearTap {
  int32_t left;    // 0..s-1
  int32_t right;   // left + 1, or left itself at the last pixel
  int32_t wLeft;   // 2n - remainder, 1..2n
  int32_t wRight;  // remainder, 0..2n-1; wLeft + wRight = 2n
};

// Bounds: s <= 32767 and t < n <= 32767, so (2t + 1) * s < 2^31; computed
// in 64 bits all the same, as every size product here is.
inline BilinearTap BilinearTapOf(int32_t t, int32_t sourceSize, int32_t targetSize) {
  const int64_t unit = 2 * static_cast<int64_t>(targetSize);
  const int64_t position =
      (2 * static_cast<int64_t>(t) + 1) * static_cast<int64_t>(sourceSize) - targetSize;
  BilinearTap tap;
  if (position <= 0) {
    tap.left = 0;
    tap.wRight = 0;
  } else if (position / unit >= sourceSize - 1) {
    tap.left = sourceSize - 1;
    tap.wRight = 0;
  } else {
    tap.left = static_cast<int32_t>(position / unit);
    tap.wRight = static_cast<int32_t>(position % unit);
  }
  tap.right = tap.left + 1 < sourceSize ? tap.left + 1 : tap.left;
  tap.wLeft = static_cast<int32_t>(unit) - tap.wRight;
  return tap;
}

}  // namespace
