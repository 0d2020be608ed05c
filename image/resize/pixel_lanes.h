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
// the compiler targets SSE2; the AVX2 lanes only in files compiled for AVX2
// (__AVX2__), which run only where the processor has AVX2
// (resize_kernels.cpp).

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

#if defined(__SSE2__)
// (sb, sg, sr, sa) as floats, times (1 / sa, 1 / sa, 1 / sa, 1 / total),
// rounded and clamped as ResizeQuotientByte does, packed. False, with
// nothing stored, when sa is 0: that pixel needs the colour sums without
// alpha.
inline bool PixelLanesFinish(__m128 sums, __m128 inverseTotal, uint32_t* out) {
  if (_mm_movemask_ps(_mm_cmpeq_ps(sums, _mm_setzero_ps())) & 8) return false;
  const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(sums, sums, 0xFF));
  const __m128 high = _mm_unpacklo_ps(inverse, inverseTotal);  // 1/sa, 1/total, ...
  const __m128 factor = _mm_shuffle_ps(inverse, high, _MM_SHUFFLE(1, 0, 1, 0));
  const __m128 half = _mm_add_ps(_mm_mul_ps(sums, factor), _mm_set1_ps(0.5f));
  const __m128i bytes = _mm_cvttps_epi32(_mm_min_ps(half, _mm_set1_ps(255.0f)));
  const __m128i words = _mm_packs_epi32(bytes, bytes);
  *out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  return true;
}

// (pb, pg, pr, 0), the colour sums without alpha of a pixel that nothing
// visible covers, times 1 / total in every lane: its colour, and alpha 0.
inline void PixelLanesFinishPlain(__m128 sums, __m128 inverseTotal, uint32_t* out) {
  const __m128 half = _mm_add_ps(_mm_mul_ps(sums, inverseTotal), _mm_set1_ps(0.5f));
  const __m128i bytes = _mm_cvttps_epi32(_mm_min_ps(half, _mm_set1_ps(255.0f)));
  const __m128i words = _mm_packs_epi32(bytes, bytes);
  *out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

struct PixelLanesSse2 {
  using Total = __m128;   // 1 / the sum of the weights, in every lane
  using Cells = __m128i;  // four 32-bit lanes
  struct Sum {
    __m128d low;   // blue, green
    __m128d high;  // red, alpha
  };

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

  // (b, g, r, 0): a pixel's colour without alpha.
  static Cells PlainOf(uint32_t pixel) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(pixel & 0xFFFFFFu));
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
  }

  // The cells of pixels[0..count), count >= 1, added up; PlainSum likewise
  // without alpha.
  static Cells CellsSum(const uint32_t* pixels, int32_t count) {
    Cells sum = CellsOf(pixels[0]);
    for (int32_t j = 1; j < count; ++j) sum = CellsAdd(sum, CellsOf(pixels[j]));
    return sum;
  }

  static Cells PlainSum(const uint32_t* pixels, int32_t count) {
    Cells sum = PlainOf(pixels[0]);
    for (int32_t j = 1; j < count; ++j) sum = CellsAdd(sum, PlainOf(pixels[j]));
    return sum;
  }

  // wLeft * pixels[0] + wRight * pixels[1], premultiplied.
  static Sum BlendNeighbours(const uint32_t* pixels, double wLeft, double wRight) {
    return Add(Weighted(CellsOf(pixels[0]), wLeft), Weighted(CellsOf(pixels[1]), wRight));
  }

  // first * pixels[0] + n * (pixels[1] + ... + pixels[inner]) + last *
  // pixels[inner + 1], premultiplied: one source row under an area span.
  static Sum RowSpan(const uint32_t* pixels, int32_t inner, int32_t first, int32_t last,
                     int32_t n) {
    Sum sum = Add(Weighted(CellsOf(pixels[0]), first), Weighted(CellsOf(pixels[inner + 1]), last));
    if (inner > 0) sum = Add(sum, Weighted(CellsSum(pixels + 1, inner), n));
    return sum;
  }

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

  // 1 / total, in every lane.
  static Total TotalOf(float total) { return _mm_set1_ps(1.0f / total); }

  static bool Finish(Sum s, Total total, uint32_t* out) {
    return PixelLanesFinish(_mm_movelh_ps(_mm_cvtpd_ps(s.low), _mm_cvtpd_ps(s.high)), total, out);
  }

  static void FinishPlain(Sum s, Total total, uint32_t* out) {
    PixelLanesFinishPlain(_mm_movelh_ps(_mm_cvtpd_ps(s.low), _mm_cvtpd_ps(s.high)), total, out);
  }

  // Eight pixels; bit k set where pixel k was not stored (Finish was false).
  static int FinishEight(const Sum* s, Total total, uint32_t* out) {
    int missing = 0;
    for (int k = 0; k < 8; ++k) missing |= Finish(s[k], total, out + k) ? 0 : 1 << k;
    return missing;
  }
};
#endif

#if defined(__AVX2__)
struct PixelLanesAvx2 {
  struct Total {  // 1 / total
    __m128 one;
    __m256 two;
  };

  using Cells = __m128i;
  using Sum = __m256d;  // blue, green, red, alpha

  static Cells CellsOf(uint32_t pixel) {
    const __m128i ints = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(pixel)));
    const __m128i factor = _mm_blend_epi16(_mm_shuffle_epi32(ints, 0xFF), _mm_set1_epi32(1), 0xC0);
    return _mm_mullo_epi16(ints, factor);
  }

  static Cells CellsAdd(Cells a, Cells b) { return _mm_add_epi32(a, b); }

  static Cells PlainOf(uint32_t pixel) {
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(pixel & 0xFFFFFFu)));
  }

  // The cells of pixels[0] and pixels[1], one in each half.
  static __m256i PremultipliedPair(const uint32_t* pixels) {
    const __m256i alpha =
        _mm256_setr_epi8(12, -1, -1, -1, 12, -1, -1, -1, 12, -1, -1, -1, -1, -1, -1, -1, 12, -1, -1,
                         -1, 12, -1, -1, -1, 12, -1, -1, -1, -1, -1, -1, -1);
    const __m256i one = _mm256_setr_epi32(0, 0, 0, 1, 0, 0, 0, 1);
    const __m256i ints =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)));
    return _mm256_mullo_epi16(ints, _mm256_or_si256(_mm256_shuffle_epi8(ints, alpha), one));
  }

  // Two pixels at a time, the halves added at the end.
  static Cells CellsSum(const uint32_t* pixels, int32_t count) {
    __m256i pairs = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 2 <= count; j += 2) pairs = _mm256_add_epi32(pairs, PremultipliedPair(pixels + j));
    Cells sum = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    if (j < count) sum = CellsAdd(sum, CellsOf(pixels[j]));
    return sum;
  }

  static Cells PlainSum(const uint32_t* pixels, int32_t count) {
    const __m256i colour = _mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0);
    __m256i pairs = _mm256_setzero_si256();
    int32_t j = 0;
    for (; j + 2 <= count; j += 2) {
      const __m256i ints =
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + j)));
      pairs = _mm256_add_epi32(pairs, _mm256_and_si256(ints, colour));
    }
    Cells sum = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
    if (j < count) sum = CellsAdd(sum, PlainOf(pixels[j]));
    return sum;
  }

  // Both pixels in one 256-bit register, as in CellsSum.
  static Sum BlendNeighbours(const uint32_t* pixels, double wLeft, double wRight) {
    const __m256i both = PremultipliedPair(pixels);
    return _mm256_add_pd(
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(both)), _mm256_set1_pd(wLeft)),
        _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(both, 1)),
                      _mm256_set1_pd(wRight)));
  }

  // RowSpan in 32-bit lanes, converted once. The weights of the span add up
  // to the source width s, so every lane stays below s * 2^16 < 2^31.
  static Sum RowSpan(const uint32_t* pixels, int32_t inner, int32_t first, int32_t last,
                     int32_t n) {
    Cells sum = _mm_add_epi32(_mm_mullo_epi32(CellsOf(pixels[0]), _mm_set1_epi32(first)),
                              _mm_mullo_epi32(CellsOf(pixels[inner + 1]), _mm_set1_epi32(last)));
    if (inner > 0)
      sum = _mm_add_epi32(sum, _mm_mullo_epi32(CellsSum(pixels + 1, inner), _mm_set1_epi32(n)));
    return _mm256_cvtepi32_pd(sum);
  }

  static Sum Weighted(Cells cells, double weight) {
    return _mm256_mul_pd(_mm256_cvtepi32_pd(cells), _mm256_set1_pd(weight));
  }

  static Sum Scale(Sum a, double weight) { return _mm256_mul_pd(a, _mm256_set1_pd(weight)); }

  static Sum Add(Sum a, Sum b) { return _mm256_add_pd(a, b); }

  static Total TotalOf(float total) {
    const float inverse = 1.0f / total;
    return {_mm_set1_ps(inverse), _mm256_set1_ps(inverse)};
  }

  static bool Finish(Sum s, Total total, uint32_t* out) {
    return PixelLanesFinish(_mm256_cvtpd_ps(s), total.one, out);
  }

  static void FinishPlain(Sum s, Total total, uint32_t* out) {
    PixelLanesFinishPlain(_mm256_cvtpd_ps(s), total.one, out);
  }

  // PixelLanesFinish on eight pixels, their eight reciprocals in one
  // division. The pixels go in pairs, one in each 128-bit half (pixels 0
  // and 1 in `pair[0]`, and so on); their alpha sums gather as 0, 2, 4, 6 in
  // the low half and 1, 3, 5, 7 in the high one.
  static int FinishEight(const Sum* s, Total total, uint32_t* out) {
    __m256 pair[4];
    for (int k = 0; k < 4; ++k)
      pair[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(s[2 * k])),
                                     _mm256_cvtpd_ps(s[2 * k + 1]), 1);
    const __m256 alpha =
        _mm256_shuffle_ps(_mm256_unpackhi_ps(pair[0], pair[1]),
                          _mm256_unpackhi_ps(pair[2], pair[3]), _MM_SHUFFLE(3, 2, 3, 2));
    if (const int zero =
            _mm256_movemask_ps(_mm256_cmp_ps(alpha, _mm256_setzero_ps(), _CMP_EQ_OQ))) {
      if (zero == 0xFF) return 0xFF;  // all eight, as in a transparent margin
      int missing = 0;
      for (int k = 0; k < 8; ++k) missing |= Finish(s[k], total, out + k) ? 0 : 1 << k;
      return missing;
    }
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), alpha);
    const __m256 factors[4] = {_mm256_blend_ps(_mm256_permute_ps(inverse, 0x00), total.two, 0x88),
                               _mm256_blend_ps(_mm256_permute_ps(inverse, 0x55), total.two, 0x88),
                               _mm256_blend_ps(_mm256_permute_ps(inverse, 0xAA), total.two, 0x88),
                               _mm256_blend_ps(_mm256_permute_ps(inverse, 0xFF), total.two, 0x88)};
    __m256i bytes[4];
    for (int k = 0; k < 4; ++k) {
      const __m256 half = _mm256_add_ps(_mm256_mul_ps(pair[k], factors[k]), _mm256_set1_ps(0.5f));
      bytes[k] = _mm256_cvttps_epi32(_mm256_min_ps(half, _mm256_set1_ps(255.0f)));
    }
    // The packs work within halves: pixels 0, 2, 4, 6 end in the low half
    // and 1, 3, 5, 7 in the high one, put back in order by the permute.
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(bytes[0], bytes[1]),
                                               _mm256_packs_epi32(bytes[2], bytes[3]));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
    return 0;
  }
};
#endif

}  // namespace
