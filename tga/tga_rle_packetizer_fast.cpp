// The packetizer that SaveTga uses: the packets of TgaRlePacketizerReference,
// byte for byte, found by scanning instead of pixel by pixel.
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
//   begins a pending stretch; 2 to 128 give a run packet, except that a
//   run reaching the end of the row goes out raw.

#include <cstring>

#include "tga/tga_rle_packetizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t TGA_PACKET_MAX = 128;
constexpr uint8_t TGA_RUN_BIT = 0x80;

struct TgaPacketOut {
  uint8_t* at;
  uint8_t* end;
  bool overflow;
};

inline void EmitRaw(TgaPacketOut& out, const uint32_t* first, int32_t count) {
  const size_t bytes = 1 + static_cast<size_t>(count) * 4u;
  if (out.overflow || static_cast<size_t>(out.end - out.at) < bytes) {
    out.overflow = true;
    return;
  }
  *out.at++ = static_cast<uint8_t>(count - 1);
  memcpy(out.at, first, static_cast<size_t>(count) * 4u);
  out.at += static_cast<size_t>(count) * 4u;
}

// `count` pixels as raw packets of 128 and a shorter last one.
inline void EmitRawStretch(TgaPacketOut& out, const uint32_t* first, int32_t count) {
  while (count > TGA_PACKET_MAX) {
    EmitRaw(out, first, TGA_PACKET_MAX);
    first += TGA_PACKET_MAX;
    count -= TGA_PACKET_MAX;
  }
  if (count > 0) EmitRaw(out, first, count);
}

inline void EmitRun(TgaPacketOut& out, uint32_t pixel, int32_t count) {
  if (out.overflow || out.end - out.at < 5) {
    out.overflow = true;
    return;
  }
  *out.at++ = static_cast<uint8_t>(TGA_RUN_BIT | (count - 1));
  memcpy(out.at, &pixel, 4);
  out.at += 4;
}

// The first j in [from, width) with p[j] == p[j - 1] (from >= 1), or width.
inline int32_t FirstRepeat(const uint32_t* p, int32_t from, int32_t width) {
  int32_t j = from;
#if defined(__SSE2__)
  for (; j + 4 <= width; j += 4) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j - 1));
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(here, before)));
    if (mask) return j + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; j < width; ++j) {
    if (p[j] == p[j - 1]) return j;
  }
  return width;
}

// How many of p[from], p[from + 1], ... (below width) equal `value`.
inline int32_t RunLength(const uint32_t* p, int32_t from, int32_t width, uint32_t value) {
  int32_t j = from;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; j + 4 <= width; j += 4) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(here, v)));
    if (mask != 0xF) return j + __builtin_ctz(static_cast<unsigned>(~mask)) - from;
  }
#endif
  while (j < width && p[j] == value) ++j;
  return j - from;
}

void PacketizeRow(TgaPacketOut& out, const uint32_t* p, int32_t width) {
  int32_t s = 0;  // the pending stretch starts here, in RAW mode
  while (s < width && !out.overflow) {
    const int32_t j = FirstRepeat(p, s + 1, width);
    if (j == width) {
      // No run to come: the last packet holds 1 to 128 pixels.
      const int32_t left = width - s;
      const int32_t full = (left - 1) / TGA_PACKET_MAX * TGA_PACKET_MAX;
      EmitRawStretch(out, p + s, full);
      EmitRaw(out, p + s + full, left - full);
      return;
    }
    EmitRawStretch(out, p + s, j - 1 - s);
    s = j - 1;
    // A run from s; it may end at the row's end.
    const uint32_t value = p[s];
    int32_t run = 2 + RunLength(p, s + 2, width, value);
    while (run > TGA_PACKET_MAX) {
      EmitRun(out, value, TGA_PACKET_MAX);
      s += TGA_PACKET_MAX;
      run -= TGA_PACKET_MAX;
    }
    if (run == 1) continue;  // the leftover pixel begins a pending stretch
    if (s + run == width) {
      EmitRaw(out, p + s, run);
      return;
    }
    EmitRun(out, value, run);
    s += run;
  }
}

}  // namespace

size_t TgaRlePacketizer(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                        size_t capacity) {
  if (width < 1 || height < 1) return 0;
  TgaPacketOut cursor{out, out + capacity, false};
  const uint32_t* row = pixels;
  for (int32_t r = 0; r < height && !cursor.overflow; ++r, row += width)
    PacketizeRow(cursor, row, width);
  return cursor.overflow ? 0 : static_cast<size_t>(cursor.at - out);
}
