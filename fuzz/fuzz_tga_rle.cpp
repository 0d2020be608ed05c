// The RLE packetizer round trip: pixels made from the input go through our
// type 10 encoder and come back through an independent packet reader; the
// reference packetizer must give the same bytes. Few
// distinct colours (some differing only in alpha) make runs of every length,
// rows of up to 400 pixels cross the 128-pixel packet limit.
//
// Input: width (2 bytes), height (1), colour mode (1), then one byte per
// pixel in palette mode or four in direct mode; pixels past the input repeat
// the last one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_tga_reader.h"
#include "platform/platform_heap.h"
#include "tga/rle/tga_rle_packetizer.h"
#include "tga/tga_encode.h"
#include "tga/tga_writer.h"

namespace {

constexpr uint32_t PALETTE[4] = {0xFF102030u, 0x7F102030u, 0xFF102031u, 0x00000000u};

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "fuzz_tga_rle: %s\n", what);
  abort();
}

std::vector<uint32_t> MakePixels(const uint8_t* data, size_t size, size_t count, bool palette) {
  std::vector<uint32_t> pixels(count);
  uint32_t last = PALETTE[0];
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    if (palette && at < size) {
      last = PALETTE[data[at++] & 3u];
    } else if (!palette && size - at >= 4) {
      std::memcpy(&last, data + at, 4);
      at += 4;
    }
    pixels[i] = last;
  }
  return pixels;
}

// The packet rules within a row, as the format's writer states them: runs
// hold 2 or more pixels, no raw packet holds two equal neighbours (they would
// have started a run, which stays a run packet at the row's end too), and a
// raw packet of fewer than 128 pixels closes its row or comes right before a
// run (only those two cut a raw stretch short).
void CheckPacketRules(const uint8_t* packets, size_t size, int32_t width) {
  size_t at = 0;
  int32_t x = 0;
  bool shortRawBefore = false;  // the packet before was a raw one below 128 in this row
  while (at < size) {
    const uint8_t header = packets[at++];
    const int32_t count = (header & 0x7F) + 1;
    const bool lastOfRow = x + count == width;
    if (header & 0x80) {
      if (count < 2) Fault("run packet of one pixel");
      at += 4;
      shortRawBefore = false;
    } else {
      if (shortRawBefore) Fault("a short raw packet not followed by a run");
      for (int32_t i = 1; i < count; ++i) {
        if (std::memcmp(packets + at + 4 * (i - 1), packets + at + 4 * i, 4) == 0) {
          Fault("equal neighbours inside a raw packet");
        }
      }
      at += 4 * static_cast<size_t>(count);
      shortRawBefore = count < 128 && !lastOfRow;
    }
    x = lastOfRow ? 0 : x + count;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t width = 1 + (data[0] | data[1] << 8) % 400;
  const int32_t height = 1 + data[2] % 8;
  const bool palette = (data[3] & 1) == 0;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const std::vector<uint32_t> pixels = MakePixels(data + 4, size - 4, count, palette);
  const long live = PlatformHeapLiveBlocks();

  TgaEncoded encoded{};
  if (TgaEncodeRle(static_cast<int16_t>(width), static_cast<int16_t>(height), pixels.data(),
                   &encoded) != TGA_OK) {
    Fault("encoding refused");
  }
  if (encoded.size < TGA_HEADER_SIZE) Fault("shorter than its header");

  // The header, byte by byte from the format: no ID, no colour map, type 10,
  // origin 0, 0, the sizes little-endian, 32 bits, descriptor 0.
  uint8_t header[TGA_HEADER_SIZE] = {};
  header[2] = 10;
  header[12] = static_cast<uint8_t>(width);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height);
  header[16] = 32;
  if (std::memcmp(encoded.data, header, TGA_HEADER_SIZE) != 0) Fault("header differs");

  const uint8_t* packets = encoded.data + TGA_HEADER_SIZE;
  const size_t packetBytes = encoded.size - TGA_HEADER_SIZE;
  if (packetBytes > TgaRleWorstCaseBytes(width, height)) Fault("beyond the worst case");
  std::vector<uint32_t> decoded;
  if (!FuzzReadTgaPackets(packets, packetBytes, width, height, &decoded)) {
    Fault("packets do not read back");
  }
  if (decoded != pixels) Fault("pixels differ");
  CheckPacketRules(packets, packetBytes, width);

  // The fast packetizer (mask walk) against the pixel-by-pixel reference.
  std::vector<uint8_t> reference(packetBytes);
  if (TgaRlePacketizerReference(pixels.data(), width, height, reference.data(), packetBytes) !=
          packetBytes ||
      std::memcmp(reference.data(), packets, packetBytes) != 0) {
    Fault("the reference packetizer gives other packets");
  }

  // Every kernel this processor runs, into a block of exactly the size needed.
  for (CpuFeatures mask : CpuFeatureMasksRunnable()) {
    const TgaRlePacketizerKernel kernel = TgaRlePacketizerKernelsFor(mask).Best().kernel;
    auto* exact = static_cast<uint8_t*>(malloc(packetBytes));
    if (kernel(pixels.data(), width, height, exact, packetBytes) != packetBytes ||
        std::memcmp(exact, packets, packetBytes) != 0) {
      Fault("a packetizer kernel gives other packets");
    }
    free(exact);
  }

  // One byte short of what it needs, the packetizer writes nothing past its
  // capacity (the block is exactly that long) and reports 0.
  const size_t shortCapacity = packetBytes - 1;
  auto* tight = static_cast<uint8_t*>(malloc(shortCapacity == 0 ? 1 : shortCapacity));
  if (TgaRlePacketizer(pixels.data(), width, height, tight, shortCapacity) != 0) {
    Fault("a short buffer was reported as enough");
  }
  free(tight);

  TgaEncodedRelease(&encoded);
  if (PlatformHeapLiveBlocks() != live) Fault("heap blocks left behind");
  return 0;
}
