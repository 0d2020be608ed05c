#pragma once

// The four byte positions of a pixel (blue, green, red, alpha) as doubles,
// for the resamplers' weighted sums. Each lane goes through exactly the
// operations a scalar double would, in the same order and with IEEE
// rounding per lane, so every variant gives the same bits. The portable
// variant is the reference; the SSE2 one works two lanes per instruction
// and is chosen below, in one place, where the target has it. The AVX one
// works all four lanes at once; it needs a processor check at run time, so
// only code compiled for it (PIXEL_LANES_AVX_TARGET) may call it, behind
// ResizeChosenPath (image/resize_paths.h).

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

// A variant as a type, for loops written once for several of them.
template <typename LanesType, LanesType (*ZeroFn)(), LanesType (*OfFn)(uint32_t),
          LanesType (*ScaleFn)(LanesType, double), LanesType (*AddFn)(LanesType, LanesType),
          uint32_t (*PackFn)(LanesType)>
struct PixelLanesOps {
  using Lanes = LanesType;
  static Lanes Zero() { return ZeroFn(); }
  static Lanes Of(uint32_t pixel) { return OfFn(pixel); }
  static Lanes Scale(Lanes a, double factor) { return ScaleFn(a, factor); }
  static Lanes Add(Lanes a, Lanes b) { return AddFn(a, b); }
  static uint32_t Pack(Lanes a) { return PackFn(a); }
};

using PixelLanesPortableOps =
    PixelLanesOps<pixel_lanes_portable::PixelLanes, pixel_lanes_portable::PixelLanesZero,
                  pixel_lanes_portable::PixelLanesOf, pixel_lanes_portable::PixelLanesScale,
                  pixel_lanes_portable::PixelLanesAdd, pixel_lanes_portable::PixelLanesPack>;
#if defined(__SSE2__)
using PixelLanesSse2Ops =
    PixelLanesOps<pixel_lanes_sse2::PixelLanes, pixel_lanes_sse2::PixelLanesZero,
                  pixel_lanes_sse2::PixelLanesOf, pixel_lanes_sse2::PixelLanesScale,
                  pixel_lanes_sse2::PixelLanesAdd, pixel_lanes_sse2::PixelLanesPack>;
#endif

// AVX: built wherever the compiler can target it per function, run only where
// the processor has it.
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PIXEL_LANES_AVX 1
#define PIXEL_LANES_AVX_TARGET __attribute__((target("avx")))
#include <immintrin.h>

namespace pixel_lanes_avx {

// The four bytes of *pixel as the lanes blue, green, red, alpha.
PIXEL_LANES_AVX_TARGET inline __m256d PixelLanesLoad(const uint32_t* pixel) {
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(*pixel));
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
}

// Each lane clamped to 255 and truncated toward zero; lanes are never
// negative here, so no clamp at 0 is needed before the packs.
PIXEL_LANES_AVX_TARGET inline __m128i PixelLanesTruncate(__m256d a) {
  return _mm256_cvttpd_epi32(_mm256_min_pd(a, _mm256_set1_pd(255.0)));
}

PIXEL_LANES_AVX_TARGET inline uint32_t PixelLanesPackOne(__m128i ints) {
  const __m128i words = _mm_packs_epi32(ints, ints);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

// Four truncated pixels stored as 16 bytes, in order.
PIXEL_LANES_AVX_TARGET inline void PixelLanesStoreFour(uint32_t* out, __m128i a, __m128i b,
                                                       __m128i c, __m128i d) {
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

}  // namespace pixel_lanes_avx
#else
#define PIXEL_LANES_AVX 0
#endif
