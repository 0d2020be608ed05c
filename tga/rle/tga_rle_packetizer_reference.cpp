// The reference packetizer: the state machine a pixel at a time, portable
// and plain, the bytes every other kernel gives.

#include "tga/rle/tga_rle_packetizer.h"

#include <cstring>

namespace {

constexpr int32_t TGA_PACKET_MAX = 128;
constexpr uint8_t TGA_RUN_BIT = 0x80;

// The packet writer: a cursor with its limit, checked once per packet.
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
  for (int32_t i = 0; i < count; ++i, out.at += 4) memcpy(out.at, first + i, 4);
}

inline void EmitRun(TgaPacketOut& out, const uint32_t* pixel, int32_t count) {
  if (out.overflow || out.end - out.at < 5) {
    out.overflow = true;
    return;
  }
  *out.at++ = static_cast<uint8_t>(TGA_RUN_BIT | (count - 1));
  memcpy(out.at, pixel, 4);
  out.at += 4;
}

// One row. RAW mode: p[s] .. p[s + k] are pending (1..128 pixels). RUN mode:
// p[s] .. p[s + k + 1] are pending, all equal (2..128 pixels). Two equal
// neighbours already make a run (5 bytes instead of 8); runs and raw
// stretches are cut at 128; at the row's end the pending pixels go out as
// they stand, a run as one run packet and a raw stretch as one raw packet,
// so the flat margins that end most rows of a sprite stay runs.
inline void PacketizeRow(TgaPacketOut& out, const uint32_t* p, int32_t width) {
  bool run = false;
  int32_t k = 0;
  int32_t s = 0;
  for (int32_t j = 1; j < width; ++j) {
    if (p[j] == p[j - 1]) {
      if (run) {
        if (k < TGA_PACKET_MAX - 2) {
          ++k;
        } else {
          EmitRun(out, p + j - 1, TGA_PACKET_MAX);
          run = false;
          k = 0;
          s = j;
        }
      } else {
        // All pending pixels but the last, which p[j] repeats, go out raw.
        if (k > 0) EmitRaw(out, p + s, k);
        run = true;
        k = 0;
        s = j - 1;
      }
    } else if (run) {
      EmitRun(out, p + j - 1, k + 2);
      run = false;
      k = 0;
      s = j;
    } else if (k < TGA_PACKET_MAX - 1) {
      ++k;
    } else {
      EmitRaw(out, p + s, TGA_PACKET_MAX);
      k = 0;
      s = j;
    }
  }
  if (run) {
    EmitRun(out, p + s, k + 2);
  } else {
    EmitRaw(out, p + s, k + 1);
  }
}

}  // namespace

size_t TgaRlePacketizerReference(const uint32_t* pixels, int32_t width, int32_t height,
                                 uint8_t* out, size_t capacity) {
  if (width < 1 || height < 1) return 0;
  TgaPacketOut cursor{out, out + capacity, false};
  const uint32_t* row = pixels;
  for (int32_t r = 0; r < height && !cursor.overflow; ++r, row += width)
    PacketizeRow(cursor, row, width);
  return cursor.overflow ? 0 : static_cast<size_t>(cursor.at - out);
}
