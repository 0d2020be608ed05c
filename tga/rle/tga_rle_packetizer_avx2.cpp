// The packetizer's AVX2 kernel, this file alone compiled for AVX2: the mask
// walk of tga_rle_packetizer_fast.cpp with its mask filled thirty-two
// neighbours a movemask.

#include "tga/rle/tga_rle_packetizer_kernels.h"
#include "tga/rle/tga_rle_packetizer_mask.h"

#if defined(QUORVEL_TGA_RLE_AVX2) && defined(__AVX2__)
#include <immintrin.h>

namespace {

// The same words 32 bits per movemask. The packs work within each 128-bit
// half, so the four-pixel groups of the eight compares g0 .. g3 (low and
// high halves l, h) come out as g0l g1l g2l g3l g0h g1h g2h g3h, and one
// permute of 32-bit pieces puts them back in pixel order.
void FillMaskAvx2(uint64_t* words, const uint32_t* p, int32_t base, int32_t width) {
  const int32_t last = width - 1;
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int32_t q = base;
  int32_t k = 0;
  for (; k < TGA_MASK_WORDS && last - q >= 64; ++k, q += 64) {
    uint64_t word = 0;
    for (int32_t h = 0; h < 64; h += 32) {
      __m256i eq[4];
      for (int32_t v = 0; v < 4; ++v) {
        const __m256i* at = reinterpret_cast<const __m256i*>(p + q + h + 8 * v);
        const __m256i* next = reinterpret_cast<const __m256i*>(p + q + h + 8 * v + 1);
        eq[v] = _mm256_cmpeq_epi32(_mm256_loadu_si256(at), _mm256_loadu_si256(next));
      }
      const __m256i bytes = _mm256_permutevar8x32_epi32(
          _mm256_packs_epi16(_mm256_packs_epi32(eq[0], eq[1]), _mm256_packs_epi32(eq[2], eq[3])),
          order);
      word |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(bytes))) << h;
    }
    words[k] = word;
  }
  if (k < TGA_MASK_WORDS) words[k] = MaskTail(p, q, last);
}

}  // namespace

size_t TgaRlePacketizerAvx2(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                            size_t capacity) {
  return TgaRlePacketizeWithMask(FillMaskAvx2, pixels, width, height, out, capacity);
}

#endif
