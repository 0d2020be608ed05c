// The packetizer's SSE2 kernel: the mask walk of tga_rle_packetizer_fast.cpp
// with its mask filled sixteen neighbours a movemask.

#include "tga/rle/tga_rle_packetizer_kernels.h"
#include "tga/rle/tga_rle_packetizer_mask.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Sixteen compares of four pixels with their right neighbours; the 32-bit
// all-ones or zero results narrow by signed saturation to bytes in pixel
// order, one movemask per sixteen bits.
void FillMaskSse2(uint64_t* words, const uint32_t* p, int32_t base, int32_t width) {
  const int32_t last = width - 1;
  int32_t q = base;
  int32_t k = 0;
  // Whole words while p[q + 64] exists.
  for (; k < TGA_MASK_WORDS && last - q >= 64; ++k, q += 64) {
    uint64_t word = 0;
    for (int32_t h = 0; h < 64; h += 16) {
      __m128i eq[4];
      for (int32_t v = 0; v < 4; ++v) {
        const __m128i* at = reinterpret_cast<const __m128i*>(p + q + h + 4 * v);
        const __m128i* next = reinterpret_cast<const __m128i*>(p + q + h + 4 * v + 1);
        eq[v] = _mm_cmpeq_epi32(_mm_loadu_si128(at), _mm_loadu_si128(next));
      }
      const __m128i bytes =
          _mm_packs_epi16(_mm_packs_epi32(eq[0], eq[1]), _mm_packs_epi32(eq[2], eq[3]));
      word |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(bytes))) << h;
    }
    words[k] = word;
  }
  if (k < TGA_MASK_WORDS) words[k] = MaskTail(p, q, last);
}

}  // namespace

size_t TgaRlePacketizerSse2(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                            size_t capacity) {
  return TgaRlePacketizeWithMask(FillMaskSse2, pixels, width, height, out, capacity);
}

#endif
