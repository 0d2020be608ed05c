// The literal pairs of png_huffman_fast.cpp, eight entries at a time. The
// portable loop spends about seven cycles an entry, on a table of 2^11 for
// most dynamic blocks; here each group of eight takes one gather for the
// entries of their second codes. The routine carries the target attribute
// rather than the file a flag; it runs only where the processor has AVX2
// (png_inflate.cpp).

#include "png/inflate/png_huffman_fast.h"

#if defined(QUORVEL_PNG_INFLATE_AVX2)
#include <immintrin.h>

[[gnu::target("avx2")]] void PngFastPairLiteralsAvx2(PngFastTable* table) {
  uint32_t* const entries = table->entries;
  const uint32_t tableBits = table->tableBits;
  const uint32_t size = 1u << tableBits;
  // Entries i to i + 7, for i of 8 or more, read their second entries at
  // (i + 7) >> 1 at most, below i: going down, the gather sees the table as
  // it was built, as the portable loop does. The lowest eight go that way.
  constexpr uint32_t GROUP = 8;
  if (size < 2 * GROUP) {
    PngFastPairLiteralsBelow(table, size);
    return;
  }
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i bitsMask = _mm256_set1_epi32(0x3F);
  const __m256i kindMask = _mm256_set1_epi32(static_cast<int>(0x7u << PNG_FAST_KIND_SHIFT));
  const __m256i pairKind =
      _mm256_set1_epi32(static_cast<int>(PNG_FAST_KIND_PAIR << PNG_FAST_KIND_SHIFT));
  const __m256i room = _mm256_set1_epi32(static_cast<int>(tableBits + 1));
  const __m256i zero = _mm256_setzero_si256();
  for (uint32_t i = size - GROUP; i >= GROUP; i -= GROUP) {
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(entries + i));
    const __m256i first = _mm256_and_si256(e, bitsMask);
    // An entry's bits are at most 28, so the shift stays below 32 as in the
    // portable loop.
    const __m256i index =
        _mm256_srlv_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(i)), lanes), first);
    const __m256i next = _mm256_i32gather_epi32(reinterpret_cast<const int*>(entries), index, 4);
    const __m256i second = _mm256_and_si256(next, bitsMask);
    // Both plain literals: the pair's kind is 1 and its value the second
    // byte above the first.
    const __m256i pair = _mm256_add_epi32(
        _mm256_add_epi32(e, second),
        _mm256_add_epi32(pairKind, _mm256_slli_epi32(_mm256_srli_epi32(next, 16), 24)));
    const __m256i literals =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_or_si256(e, next), kindMask), zero);
    const __m256i fits = _mm256_cmpgt_epi32(room, _mm256_add_epi32(first, second));
    const __m256i paired = _mm256_blendv_epi8(e, pair, _mm256_and_si256(literals, fits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(entries + i), paired);
  }
  PngFastPairLiteralsBelow(table, GROUP);
}
#endif
