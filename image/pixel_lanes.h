#pragma once

// The four byte positions of a pixel (blue, green, red, alpha) as doubles,
// for the resamplers' weighted sums. Each lane goes through exactly the
// operations a scalar double would, in the same order and with IEEE
// rounding per lane, so every variant gives the same bits. The portable
// variant is the reference; the SSE2 one works two lanes per instruction
// and is chosen below, in one place, where the target has it.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixel_lanes_portable {

struct PixelLanes {
  double lane[4];
};

inline PixelLanes PixelLanesZero() {
  return {{0.0, 0.0, 0.0, 0.0}};
}

inline PixelLanes PixelLanesOf(uint32_t pixel) {
  return {{static_cast<double>(pixel & 0xFFu), static_cast<double>((pixel >> 8) & 0xFFu),
           static_cast<double>((pixel >> 16) & 0xFFu), static_cast<double>(pixel >> 24)}};
}

inline PixelLanes PixelLanesScale(PixelLanes a, double factor) {
  for (double& v : a.lane) v *= factor;
  return a;
}

inline PixelLanes PixelLanesAdd(PixelLanes a, PixelLanes b) {
  for (int i = 0; i < 4; ++i) a.lane[i] += b.lane[i];
  return a;
}

// Each lane clamped to 255, truncated toward zero, below 0 taken as 0.
inline uint32_t PixelLanesPack(PixelLanes a) {
  uint32_t pixel = 0;
  for (int i = 0; i < 4; ++i) {
    const double v = a.lane[i] > 255.0 ? 255.0 : a.lane[i];
    const uint32_t byte = v > 0.0 ? static_cast<uint32_t>(v) : 0u;
    pixel |= byte << (8 * i);
  }
  return pixel;
}

}  // namespace pixel_lanes_portable

#if defined(__SSE2__)
namespace pixel_lanes_sse2 {

struct PixelLanes {
  __m128d low;   // blue, green
  __m128d high;  // red, alpha
};

inline PixelLanes PixelLanesZero() {
  return {_mm_setzero_pd(), _mm_setzero_pd()};
}

inline PixelLanes PixelLanesOf(uint32_t pixel) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(pixel));
  const __m128i words = _mm_unpacklo_epi8(bytes, zero);
  const __m128i ints = _mm_unpacklo_epi16(words, zero);
  return {_mm_cvtepi32_pd(ints), _mm_cvtepi32_pd(_mm_shuffle_epi32(ints, 0xEE))};
}

inline PixelLanes PixelLanesScale(PixelLanes a, double factor) {
  const __m128d f = _mm_set1_pd(factor);
  return {_mm_mul_pd(a.low, f), _mm_mul_pd(a.high, f)};
}

inline PixelLanes PixelLanesAdd(PixelLanes a, PixelLanes b) {
  return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)};
}

// min with 255, then truncation; the saturating packs turn a negative lane
// into 0 and keep 0..255 as they are.
inline uint32_t PixelLanesPack(PixelLanes a) {
  const __m128d top = _mm_set1_pd(255.0);
  const __m128i low = _mm_cvttpd_epi32(_mm_min_pd(a.low, top));
  const __m128i high = _mm_cvttpd_epi32(_mm_min_pd(a.high, top));
  const __m128i ints = _mm_unpacklo_epi64(low, high);
  const __m128i words = _mm_packs_epi32(ints, ints);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

}  // namespace pixel_lanes_sse2
namespace pixel_lanes = pixel_lanes_sse2;
#else
namespace pixel_lanes = pixel_lanes_portable;
#endif
