#pragma once

// The four byte positions of a pixel as lanes, for the fast forms of the
// resamplers. A pixel enters premultiplied, as the integers (a * b, a * g,
// a * r, a), each below 2^16; those add up in 32-bit lanes ("cells") and,
// weighted, in double lanes ("sums"). Every value stays an exact integer
// (the bounds are where the sums are made), so the lanes hold exactly the
// numbers the reference forms compute, in whatever order they were added,
// and the finish is resize_rounding.h's, lane by lane.
//
// The reference forms use none of this. The SSE2 lanes are built wherever
// the compiler targets SSE2; the AVX lanes only in files compiled for AVX
// (__AVX__), which run behind ResizeChosenPath's processor check.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX__)
#include <immintrin.h>
#endif

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

#if defined(__SSE2__)
// (sb, sg, sr, sa) as floats, divided by (sa, sa, sa, total), rounded and
// clamped as ResizeQuotientByte does, packed. False, with nothing stored,
// when sa is 0: that pixel needs the colour sums without alpha.
inline bool PixelLanesFinish(__m128 sums, __m128 total, uint32_t* out) {
  if (_mm_movemask_ps(_mm_cmpeq_ps(sums, _mm_setzero_ps())) & 8) return false;
  const __m128 high = _mm_unpackhi_ps(sums, total);  // sr, total, sa, total
  const __m128 divisor = _mm_shuffle_ps(sums, high, _MM_SHUFFLE(1, 2, 3, 3));
  const __m128 half = _mm_add_ps(_mm_div_ps(sums, divisor), _mm_set1_ps(0.5f));
  const __m128i bytes = _mm_cvttps_epi32(_mm_min_ps(half, _mm_set1_ps(255.0f)));
  const __m128i words = _mm_packs_epi32(bytes, bytes);
  *out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  return true;
}

struct PixelLanesSse2 {
  using Total = __m128;   // the sum of the weights, in every lane
  using Cells = __m128i;  // four 32-bit lanes
  struct Sum {
    __m128d low;   // blue, green
    __m128d high;  // red, alpha
  };

  static Cells CellsZero() { return _mm_setzero_si128(); }

  // (b, g, r, a) times (a, a, a, 1) in 16-bit lanes: each product is below
  // 2^16, so the low half that pmullw keeps is all of it.
  static Cells CellsOf(uint32_t pixel) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixel)), zero);
    const __m128i alpha = _mm_shufflelo_epi16(words, 0xFF);
    const __m128i factor =
        _mm_or_si128(_mm_and_si128(alpha, _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0)),
                     _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 0));
    return _mm_unpacklo_epi16(_mm_mullo_epi16(words, factor), zero);
  }

  static Cells CellsAdd(Cells a, Cells b) { return _mm_add_epi32(a, b); }

  static Sum Weighted(Cells cells, double weight) {
    const __m128d w = _mm_set1_pd(weight);
    return {_mm_mul_pd(_mm_cvtepi32_pd(cells), w),
            _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(cells, 0xEE)), w)};
  }

  static Sum Scale(Sum a, double weight) {
    const __m128d w = _mm_set1_pd(weight);
    return {_mm_mul_pd(a.low, w), _mm_mul_pd(a.high, w)};
  }

  static Sum Add(Sum a, Sum b) { return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)}; }

  static Total TotalOf(float total) { return _mm_set1_ps(total); }

  static bool Finish(Sum s, Total total, uint32_t* out) {
    return PixelLanesFinish(_mm_movelh_ps(_mm_cvtpd_ps(s.low), _mm_cvtpd_ps(s.high)), total, out);
  }

  // Two pixels; bit 0 (the first) and bit 1 (the second) set where Finish
  // returned false and nothing was stored.
  static int FinishPair(Sum a, Sum b, Total total, uint32_t* out) {
    return (Finish(a, total, out) ? 0 : 1) | (Finish(b, total, out + 1) ? 0 : 2);
  }
};
#endif

#if defined(__AVX__)
struct PixelLanesAvx {
  struct Total {
    __m128 one;  // for one pixel
    __m256 two;  // for two
  };
  using Cells = __m128i;
  using Sum = __m256d;  // blue, green, red, alpha

  static Cells CellsZero() { return _mm_setzero_si128(); }

  static Cells CellsOf(uint32_t pixel) {
    const __m128i ints = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(pixel)));
    const __m128i factor = _mm_blend_epi16(_mm_shuffle_epi32(ints, 0xFF), _mm_set1_epi32(1), 0xC0);
    return _mm_mullo_epi16(ints, factor);
  }

  static Cells CellsAdd(Cells a, Cells b) { return _mm_add_epi32(a, b); }

  static Sum Weighted(Cells cells, double weight) {
    return _mm256_mul_pd(_mm256_cvtepi32_pd(cells), _mm256_set1_pd(weight));
  }

  static Sum Scale(Sum a, double weight) { return _mm256_mul_pd(a, _mm256_set1_pd(weight)); }

  static Sum Add(Sum a, Sum b) { return _mm256_add_pd(a, b); }

  static Total TotalOf(float total) { return {_mm_set1_ps(total), _mm256_set1_ps(total)}; }

  static bool Finish(Sum s, Total total, uint32_t* out) {
    return PixelLanesFinish(_mm256_cvtpd_ps(s), total.one, out);
  }

  // PixelLanesFinish on two pixels side by side, one division for both.
  static int FinishPair(Sum a, Sum b, Total total, uint32_t* out) {
    const __m256 sums =
        _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(a)), _mm256_cvtpd_ps(b), 1);
    if (_mm256_movemask_ps(_mm256_cmp_ps(sums, _mm256_setzero_ps(), _CMP_EQ_OQ)) & 0x88)
      return (Finish(a, total, out) ? 0 : 1) | (Finish(b, total, out + 1) ? 0 : 2);
    const __m256 divisor = _mm256_blend_ps(_mm256_permute_ps(sums, 0xFF), total.two, 0x88);
    const __m256 half = _mm256_add_ps(_mm256_div_ps(sums, divisor), _mm256_set1_ps(0.5f));
    const __m256i bytes = _mm256_cvttps_epi32(_mm256_min_ps(half, _mm256_set1_ps(255.0f)));
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(bytes), _mm256_extractf128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
    return 0;
  }
};
#endif

}  // namespace
