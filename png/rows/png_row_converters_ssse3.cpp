// The row converters' SSSE3 forms: whole blocks of pixels through a
// shuffle or a pack, the last pixels one by one as the reference does them.
// Every load stays inside the source's `count` bytes and every store inside
// the bytes the converter writes.

#include "png/rows/png_row_converters_simd.h"

#if defined(QUORVEL_PNG_ROWS_SSSE3) && defined(__SSSE3__)
#include <tmmintrin.h>

namespace {

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(uint8_t* p, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
}

// Red and blue change places in every pixel of B = 3 or 4 bytes, one
// shuffle for the whole pixels of a 16-byte block (five or four). For B = 3
// 16 bytes are stored for 15, the 16th (the next pixel's red) written again
// by the next step; the last stores stay inside the row's `count` bytes.
template <uint32_t B>
uint32_t RowSwapRedBlueSsse3(const uint8_t* source, uint32_t count, uint8_t* destination) {
  static_assert(B == 3 || B == 4);
  constexpr uint32_t STEP = 16 / B * B;
  const __m128i order = B == 3
                            ? _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15)
                            : _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const uint32_t n = count / B * B;
  uint32_t i = 0;
  for (; i + 16 <= n; i += STEP) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_shuffle_epi8(x, order));
  }
  for (; i < n; i += B) {
    destination[i] = source[i + 2];
    destination[i + 1] = source[i + 1];
    destination[i + 2] = source[i];
    if constexpr (B == 4) destination[i + 3] = source[i + 3];
  }
  return n;
}

}  // namespace

uint32_t RowRgbToBgrSsse3(const uint8_t* source, uint32_t count, uint8_t* destination) {
  return RowSwapRedBlueSsse3<3>(source, count, destination);
}

uint32_t RowRgbaToBgraSsse3(const uint8_t* source, uint32_t count, uint8_t* destination) {
  return RowSwapRedBlueSsse3<4>(source, count, destination);
}

// Byte 2i of 32 source bytes: the low byte of each 16-bit lane, packed.
uint32_t RowFirstOfTwoSsse3(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t n = count / 2;
  const __m128i low = _mm_set1_epi16(0xFF);
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_and_si128(Load(source + 2 * i), low);
    const __m128i b = _mm_and_si128(Load(source + 2 * i + 16), low);
    Store(destination + i, _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) destination[i] = source[2 * i];
  return n;
}

// Byte 4i of 64 source bytes: the low byte of each 32-bit lane, packed
// twice (the signed pack keeps values below 256 as they are).
uint32_t RowFirstOfFourSsse3(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t n = count / 4;
  const __m128i low = _mm_set1_epi32(0xFF);
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* s = source + 4 * i;
    const __m128i a =
        _mm_packs_epi32(_mm_and_si128(Load(s), low), _mm_and_si128(Load(s + 16), low));
    const __m128i b =
        _mm_packs_epi32(_mm_and_si128(Load(s + 32), low), _mm_and_si128(Load(s + 48), low));
    Store(destination + i, _mm_packus_epi16(a, b));
  }
  for (; i < n; ++i) destination[i] = source[4 * i];
  return n;
}

// Eight 6-byte pixels (48 source bytes in three blocks) become 24 bytes:
// output byte k takes source byte 6 (k / 3) + 4 - 2 (k % 3), the high byte
// of blue, green or red. Each block's shuffle places the bytes it holds
// and clears the rest.
uint32_t RowRgb16ToBgrSsse3(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t pixels = count / 6;
  const __m128i first0 = _mm_setr_epi8(4, 2, 0, 10, 8, 6, -1, 14, 12, -1, -1, -1, -1, -1, -1, -1);
  const __m128i first1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 0, -1, -1, 6, 4, 2, 12, 10, 8, -1);
  const __m128i first2 =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2);
  const __m128i second1 =
      _mm_setr_epi8(-1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i second2 = _mm_setr_epi8(0, -1, 8, 6, 4, 14, 12, 10, -1, -1, -1, -1, -1, -1, -1, -1);
  uint32_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const uint8_t* s = source + 6 * i;
    const __m128i x0 = Load(s);
    const __m128i x1 = Load(s + 16);
    const __m128i x2 = Load(s + 32);
    const __m128i out0 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x0, first0), _mm_shuffle_epi8(x1, first1)),
                     _mm_shuffle_epi8(x2, first2));
    const __m128i out1 = _mm_or_si128(_mm_shuffle_epi8(x1, second1), _mm_shuffle_epi8(x2, second2));
    Store(destination + 3 * i, out0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 3 * i + 16), out1);
  }
  for (; i < pixels; ++i) {
    destination[3 * i] = source[6 * i + 4];
    destination[3 * i + 1] = source[6 * i + 2];
    destination[3 * i + 2] = source[6 * i];
  }
  return pixels * 3;
}

// Four 8-byte pixels (two blocks) become 16 bytes: blue, green, red and
// alpha high bytes, pixel after pixel.
uint32_t RowRgba16ToBgraSsse3(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t pixels = count / 8;
  const __m128i toLow = _mm_setr_epi8(4, 2, 0, 6, 12, 10, 8, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i toHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 4, 2, 0, 6, 12, 10, 8, 14);
  uint32_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    const uint8_t* s = source + 8 * i;
    Store(destination + 4 * i,
          _mm_or_si128(_mm_shuffle_epi8(Load(s), toLow), _mm_shuffle_epi8(Load(s + 16), toHigh)));
  }
  for (; i < pixels; ++i) {
    destination[4 * i] = source[8 * i + 4];
    destination[4 * i + 1] = source[8 * i + 2];
    destination[4 * i + 2] = source[8 * i];
    destination[4 * i + 3] = source[8 * i + 6];
  }
  return pixels * 4;
}

#endif
