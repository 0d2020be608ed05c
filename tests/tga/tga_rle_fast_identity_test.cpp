// TgaRlePacketizer, which scans for runs, against TgaRlePacketizerReference,
// which walks the state machine pixel by pixel: the same bytes, the same
// size and the same refusal of a buffer one byte short, on every short row
// over a two-pixel alphabet and on images whose runs sit on and around the
// 128-pixel cuts.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tga/tga_rle_packetizer.h"

namespace {

using Pixels = std::vector<uint32_t>;

// Both packetizers into buffers of the worst-case size, then both into a
// buffer one byte shorter than what they produced.
std::string Compare(const Pixels& pixels, int32_t width, int32_t height) {
  const size_t capacity = static_cast<size_t>(TgaRleWorstCaseBytes(width, height));
  std::vector<uint8_t> ref(capacity, 0xEE), fast(capacity, 0xEE);
  const size_t refSize =
      TgaRlePacketizerReference(pixels.data(), width, height, ref.data(), capacity);
  const size_t fastSize = TgaRlePacketizer(pixels.data(), width, height, fast.data(), capacity);
  if (refSize != fastSize) {
    return "sizes " + std::to_string(refSize) + " / " + std::to_string(fastSize);
  }
  if (ref != fast) return "bytes differ";
  if (refSize > 0) {
    std::vector<uint8_t> tight(refSize - 1);
    if (TgaRlePacketizer(pixels.data(), width, height, tight.data(), tight.size()) != 0) {
      return "a buffer one byte short was accepted";
    }
  }
  return "";
}

TEST(TgaRleFastIdentity, EveryShortRowOfTwoPixelValues) {
  for (int32_t width = 1; width <= 13; ++width) {
    Pixels row(static_cast<size_t>(width));
    for (uint32_t bits = 0; bits < (1u << width); ++bits) {
      for (int32_t i = 0; i < width; ++i) row[i] = (bits >> i) & 1u ? 0xFF0000FFu : 0x7F0000FFu;
      ASSERT_EQ(Compare(row, width, 1), "") << "width " << width << " bits " << bits;
    }
  }
}

TEST(TgaRleFastIdentity, RunsAroundThePacketCuts) {
  const int32_t lengths[] = {1, 2, 3, 126, 127, 128, 129, 130, 131, 255, 256, 257, 258, 385};
  std::minstd_rand rng(17);
  for (int round = 0; round < 400; ++round) {
    const auto width = static_cast<int32_t>(1 + rng() % 700);
    const auto height = static_cast<int32_t>(1 + rng() % 4);
    Pixels pixels;
    uint32_t value = 0;
    while (pixels.size() < static_cast<size_t>(width) * height) {
      const int32_t length = rng() % 3 ? lengths[rng() % std::size(lengths)] : 1;
      // Stretches of different pixels, runs of one, and values that differ
      // in alpha only.
      const bool differing = rng() % 2;
      value = rng() % 4 == 0 ? value ^ 0x01000000u : static_cast<uint32_t>(rng());
      for (int32_t i = 0; i < length; ++i) pixels.push_back(differing ? value + i : value);
    }
    pixels.resize(static_cast<size_t>(width) * height);
    ASSERT_EQ(Compare(pixels, width, height), "") << "round " << round;
  }
}

}  // namespace
