// The packetizer that SaveTga uses: the packets of TgaRlePacketizerReference,
// byte for byte, found from a bit mask of equal neighbours instead of pixel
// by pixel.
//
// The reference state machine, read a stretch at a time:
// - From a pending stretch that starts at s (RAW mode), nothing changes until
//   the first j > s with p[j] == p[j - 1]. The L = j - 1 - s pixels before
//   p[j - 1] go out as raw packets of 128 and one shorter remainder (the
//   cut at 128 happens only on a differing pixel, so an equal pair at the
//   cut still takes the 127 before it); a run starts at j - 1. Without such
//   a j the P = width - s pixels left go out as raw packets of 128 and a
//   last one of 1 to 128, the last pixel always in the last packet.
// - A run of R equal pixels from s (R >= 2): 129 or more give a run packet
//   of 128 and start again at s + 128, where a single pixel left over
//   begins a pending stretch; 2 to 128 give a run packet, also when the
//   run reaches the end of the row.
//
// Both steps are searches in one bit string per row: bit i is set when
// p[i] == p[i + 1] (i < width - 1). A run starts where a stretch of set bits
// starts and has its last pixel at the clear bit that ends it, so the walk
// takes the edges of that string one by one instead of comparing pixels in
// a loop whose trip count follows the image.
//
// The fast form's mask fill is here; the SSE2 and AVX2 fills are in their
// own files.

#include <cstring>

#include "tga/rle/tga_rle_packetizer_kernels.h"
#include "tga/rle/tga_rle_packetizer_mask.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t TGA_PACKET_MAX = 128;
constexpr uint8_t TGA_RUN_BIT = 0x80;

// The compares go to one byte each, a loop compilers turn into vector code
// of any instruction set; eight 0-or-1 bytes then gather into eight bits by
// one multiply, whose partial products put byte j's bit at bit 56 + j with
// no two of them landing on the same bit.
void FillMaskPortable(uint64_t* words, const uint32_t* p, int32_t base, int32_t width) {
  const int32_t last = width - 1;
  int32_t q = base;
  int32_t k = 0;
  for (; k < TGA_MASK_WORDS && last - q >= 64; ++k, q += 64) {
    uint8_t equal[64];
    for (int32_t i = 0; i < 64; ++i) equal[i] = p[q + i] == p[q + i + 1];
    uint64_t word = 0;
    for (int32_t j = 0; j < 8; ++j) {
      uint64_t bytes;
      memcpy(&bytes, equal + 8 * j, 8);
      word |= (bytes * 0x0102040810204080u) >> 56 << (8 * j);
    }
    words[k] = word;
  }
  if (k < TGA_MASK_WORDS) words[k] = MaskTail(p, q, last);
}

// The positions where the mask changes, in order: bit i of a word of
// transitions is set when bit i of the mask differs from bit i - 1 (clear
// before the row). They alternate: a run's first pixel, then its last one
// (the first clear bit after it). Taking them one by one costs a tzcnt and
// a clear-lowest-bit, and the next one does not wait for the packets. The
// cursor stays apart from the window, whose address the fill takes, so that
// it can live in registers across the byte stores of the packets.
struct TgaTransitions {
  int32_t base;    // position of bit 0 of the window, a multiple of its size
  int32_t wordAt;  // position of bit 0 of the current word
  uint64_t left;   // transitions of the current word not yet taken
  uint64_t carry;  // the mask bit just below the current word
};

// The next transition, or width - 1 when none is left. Since the last
// position's bit is clear, a run always has its last pixel at or before
// width - 1, and width - 1 is never a run's first pixel; so a word that
// starts at width - 1 need not be read, its only transition being that one.
inline int32_t TransitionsNext(TgaTransitions& t, uint64_t* window, const uint32_t* p,
                               int32_t width, TgaMaskFillFn fill) {
  const int32_t last = width - 1;
  while (t.left == 0) {
    t.wordAt += 64;
    if (t.wordAt >= last) return last;
    if (t.wordAt - t.base == TGA_MASK_BITS) {
      t.base = t.wordAt;
      fill(window, p, t.base, width);
    }
    const uint64_t mask = window[(t.wordAt - t.base) >> 6];
    t.left = mask ^ (mask << 1 | t.carry);
    t.carry = mask >> 63;
  }
  const int32_t at = t.wordAt + __builtin_ctzll(t.left);
  t.left &= t.left - 1;
  return at;
}

// The packet writers move `at` on and return false, writing nothing, when
// the packet does not fit before `end`.

// One raw packet. The pixels go in 16-byte pieces with the last piece ending
// exactly at the packet's end (overlapping the one before), so the copy
// reads no pixel past the stretch and writes no byte past the packet.
inline bool EmitRaw(uint8_t*& at, const uint8_t* end, const uint32_t* first, int32_t count) {
  const size_t bytes = static_cast<size_t>(count) * 4u;
  if (static_cast<size_t>(end - at) < bytes + 1) return false;
  uint8_t* to = at + 1;
  at[0] = static_cast<uint8_t>(count - 1);
  at = to + bytes;
  const auto* from = reinterpret_cast<const uint8_t*>(first);
#if defined(__SSE2__)
  if (bytes >= 16) {
    for (size_t i = 0; i + 16 < bytes; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + bytes - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + bytes - 16)));
    return true;
  }
  for (size_t i = 0; i < bytes; i += 4) memcpy(to + i, from + i, 4);
#else
  memcpy(to, from, bytes);
#endif
  return true;
}

// `count` pixels as raw packets of 128 and a shorter last one.
inline bool EmitRawStretch(uint8_t*& at, const uint8_t* end, const uint32_t* first, int32_t count) {
  for (; count > TGA_PACKET_MAX; first += TGA_PACKET_MAX, count -= TGA_PACKET_MAX)
    if (!EmitRaw(at, end, first, TGA_PACKET_MAX)) return false;
  return count == 0 || EmitRaw(at, end, first, count);
}

inline bool EmitRun(uint8_t*& at, const uint8_t* end, uint32_t pixel, int32_t count) {
  if (end - at < 5) return false;
  at[0] = static_cast<uint8_t>(TGA_RUN_BIT | (count - 1));
  memcpy(at + 1, &pixel, 4);
  at += 5;
  return true;
}

// The row's packets from `at`; the end of them, or null when they do not
// fit before `end`. While the row is walked, a cache line of the next one,
// ahead .. aheadEnd, is fetched each packet: the walk of a row of short runs
// takes longer than reading its pixels, so the next fill finds them in the
// cache instead of waiting for memory.
uint8_t* PacketizeRow(uint8_t* at, const uint8_t* end, const uint32_t* p, int32_t width,
                      TgaMaskFillFn fill, const uint32_t* ahead, const uint32_t* aheadEnd) {
  const int32_t last = width - 1;
  uint64_t window[TGA_MASK_WORDS];
  fill(window, p, 0, width);
  TgaTransitions t{0, 0, window[0] ^ (window[0] << 1), window[0] >> 63};
  int32_t s = 0;  // the pending stretch starts here, in RAW mode
  for (;;) {
    if (ahead < aheadEnd) {
      __builtin_prefetch(ahead);
      ahead += 16;
    }
    const int32_t first = TransitionsNext(t, window, p, width, fill);
    if (first >= last) {
      // No run to come: the last packet holds 1 to 128 pixels.
      return EmitRawStretch(at, end, p + s, width - s) ? at : nullptr;
    }
    const int32_t runEnd = TransitionsNext(t, window, p, width, fill);
    if (!EmitRawStretch(at, end, p + s, first - s)) return nullptr;
    const uint32_t value = p[first];
    int32_t run = runEnd - first + 1;
    s = first;
    for (; run > TGA_PACKET_MAX; s += TGA_PACKET_MAX, run -= TGA_PACKET_MAX)
      if (!EmitRun(at, end, value, TGA_PACKET_MAX)) return nullptr;
    if (run == 1) continue;  // the leftover pixel begins a pending stretch
    if (!EmitRun(at, end, value, run)) return nullptr;
    if (runEnd == last) return at;
    s = runEnd + 1;
  }
}

}  // namespace

size_t TgaRlePacketizeWithMask(TgaMaskFillFn fill, const uint32_t* pixels, int32_t width,
                               int32_t height, uint8_t* out, size_t capacity) {
  if (width < 1 || height < 1) return 0;
  uint8_t* at = out;
  const uint8_t* end = out + capacity;
  const uint32_t* row = pixels;
  for (int32_t r = 0; r < height; ++r, row += width) {
    const bool more = r + 1 < height;
    at = PacketizeRow(at, end, row, width, fill, more ? row + width : row,
                      more ? row + 2 * static_cast<size_t>(width) : row);
    if (!at) return 0;
  }
  return static_cast<size_t>(at - out);
}

size_t TgaRlePacketizerFast(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                            size_t capacity) {
  return TgaRlePacketizeWithMask(FillMaskPortable, pixels, width, height, out, capacity);
}
