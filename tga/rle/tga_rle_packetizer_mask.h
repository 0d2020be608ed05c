#pragma once

// The mask walk of the packetizer's fast kernels (tga_rle_packetizer_fast.cpp)
// and what the files of its mask fills share: the fast form's fill is in
// that file, the SSE2 and AVX2 ones in tga_rle_packetizer_sse2.cpp and
// tga_rle_packetizer_avx2.cpp, each file compiled for its instruction set.

#include <cstddef>
#include <cstdint>

// Bits of the mask held at once: 64 words on the stack, a row of up to 4096
// pixels in one fill. Wider rows slide the window forward, which is enough
// because every search starts at or after the one before it.
constexpr int32_t TGA_MASK_BITS = 4096;
constexpr int32_t TGA_MASK_WORDS = TGA_MASK_BITS / 64;

// Fills the window from `base`: the words up to the one that holds the row's
// last position (width - 1, whose bit is always clear) or the window's end.
// Bits at and past the last position are clear. Each form reads p[base] up
// to p[width - 1] at most.
using TgaMaskFillFn = void (*)(uint64_t* words, const uint32_t* p, int32_t base, int32_t width);

// The packets of TgaRlePacketizerReference, the rows walked over the mask
// that `fill` gives; every fast kernel is this walk with its fill.
size_t TgaRlePacketizeWithMask(TgaMaskFillFn fill, const uint32_t* pixels, int32_t width,
                               int32_t height, uint8_t* out, size_t capacity);

// Internal linkage: each fill's file builds its own copy for its
// instruction set.
namespace {

// The mask bits of positions q .. last - 1 (fewer than 64), in one word.
inline uint64_t MaskTail(const uint32_t* p, int32_t q, int32_t last) {
  uint64_t word = 0;
  for (int32_t i = 0; q + i < last; ++i)
    word |= static_cast<uint64_t>(p[q + i] == p[q + i + 1]) << i;
  return word;
}

}  // namespace
