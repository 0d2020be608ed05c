// The row converters' AVX2 forms: 32 output bytes a step. The shuffles and
// packs of AVX2 work within each 16-byte half, so every step ends with one
// permutation that puts the halves' results in row order. The last pixels
// go one by one as the reference does them; every load stays inside the
// source's `count` bytes and every store inside the bytes written.

#include "png/rows/png_row_converters_simd.h"

#if defined(QUORVEL_PNG_ROWS_AVX2) && defined(__AVX2__)
#include <immintrin.h>

namespace {

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline void Store(uint8_t* p, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

// Quadwords 0, 2, 1, 3: the two halves' first results, then their second.
constexpr int HALVES_IN_ORDER = 0xD8;

}  // namespace

uint32_t RowFirstOfTwoAvx2(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t n = count / 2;
  const __m256i low = _mm256_set1_epi16(0xFF);
  uint32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a = _mm256_and_si256(Load(source + 2 * i), low);
    const __m256i b = _mm256_and_si256(Load(source + 2 * i + 32), low);
    Store(destination + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), HALVES_IN_ORDER));
  }
  for (; i < n; ++i) destination[i] = source[2 * i];
  return n;
}

uint32_t RowFirstOfFourAvx2(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t n = count / 4;
  const __m256i low = _mm256_set1_epi32(0xFF);
  // After the two packs doubleword k of half h holds the four bytes of
  // load k's half h.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  uint32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const uint8_t* s = source + 4 * i;
    const __m256i a =
        _mm256_packs_epi32(_mm256_and_si256(Load(s), low), _mm256_and_si256(Load(s + 32), low));
    const __m256i b = _mm256_packs_epi32(_mm256_and_si256(Load(s + 64), low),
                                         _mm256_and_si256(Load(s + 96), low));
    Store(destination + i, _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order));
  }
  for (; i < n; ++i) destination[i] = source[4 * i];
  return n;
}

// Red and blue change places in every 4-byte pixel, eight pixels a step.
uint32_t RowRgbaToBgraAvx2(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t n = count / 4 * 4;
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1,
                                         0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  uint32_t i = 0;
  for (; i + 32 <= n; i += 32) Store(destination + i, _mm256_shuffle_epi8(Load(source + i), order));
  for (; i < n; i += 4) {
    destination[i] = source[i + 2];
    destination[i + 1] = source[i + 1];
    destination[i + 2] = source[i];
    destination[i + 3] = source[i + 3];
  }
  return n;
}

// Eight 8-byte pixels (two loads) become 32 bytes.
uint32_t RowRgba16ToBgraAvx2(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t pixels = count / 8;
  const __m256i pick = _mm256_setr_epi8(4, 2, 0, 6, 12, 10, 8, 14, -1, -1, -1, -1, -1, -1, -1, -1,
                                        4, 2, 0, 6, 12, 10, 8, 14, -1, -1, -1, -1, -1, -1, -1, -1);
  uint32_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const uint8_t* s = source + 8 * i;
    const __m256i a = _mm256_shuffle_epi8(Load(s), pick);
    const __m256i b = _mm256_shuffle_epi8(Load(s + 32), pick);
    Store(destination + 4 * i,
          _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), HALVES_IN_ORDER));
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
