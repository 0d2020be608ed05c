// The packetizer kernels, which walk the edges of a mask of equal
// neighbours, against TgaRlePacketizerReference, which walks the state
// machine pixel by pixel: under every feature set this processor runs, the same bytes, the same
// size, the same acceptance of a buffer of exactly the needed size and the same refusal of one a
// byte short. Pixels and outputs live in heap blocks of exactly their size, so a sanitizer build
// sees any read or write past them.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/cpu_masks.h"
#include "tga/rle/tga_rle_packetizer.h"

namespace {

using Pixels = std::vector<uint32_t>;

constexpr uint32_t A = 0xFF0000FFu;
constexpr uint32_t B = 0x7F0000FFu;  // A but for alpha

// Pixels that differ from each other (below 2^24 of them) and from A and B.
uint32_t Distinct(size_t i) {
  return 0x01000000u | static_cast<uint32_t>(i & 0xFFFFFFu);
}

std::string Compare(TgaRlePacketizerKernel kernel, const Pixels& pixels, int32_t width,
                    int32_t height) {
  const size_t capacity = static_cast<size_t>(TgaRleWorstCaseBytes(width, height));
  std::vector<uint8_t> ref(capacity, 0xEE), fast(capacity, 0xEE);
  const size_t refSize =
      TgaRlePacketizerReference(pixels.data(), width, height, ref.data(), capacity);
  const size_t fastSize = kernel(pixels.data(), width, height, fast.data(), capacity);
  if (refSize == 0) return "the reference refused the worst-case buffer";
  if (refSize != fastSize) {
    return "sizes " + std::to_string(refSize) + " / " + std::to_string(fastSize);
  }
  if (ref != fast) return "bytes differ";
  std::vector<uint8_t> exact(refSize);
  if (kernel(pixels.data(), width, height, exact.data(), exact.size()) != refSize) {
    return "a buffer of exactly the needed size was refused";
  }
  if (!std::equal(exact.begin(), exact.end(), ref.begin())) return "exact buffer differs";
  std::vector<uint8_t> tight(refSize - 1);
  if (kernel(pixels.data(), width, height, tight.data(), tight.size()) != 0) {
    return "a buffer one byte short was accepted";
  }
  return "";
}

class TgaRleFastIdentity : public ::testing::TestWithParam<CpuFeatures> {
 protected:
  TgaRlePacketizerKernel Kernel() const {
    return TgaRlePacketizerKernelsFor(GetParam()).Best().kernel;
  }
};

TEST_P(TgaRleFastIdentity, EveryShortRowOfTwoPixelValues) {
  for (int32_t width = 1; width <= 13; ++width) {
    Pixels row(static_cast<size_t>(width));
    for (uint32_t bits = 0; bits < (1u << width); ++bits) {
      for (int32_t i = 0; i < width; ++i) row[i] = (bits >> i) & 1u ? A : B;
      ASSERT_EQ(Compare(Kernel(), row, width, 1), "") << "width " << width << " bits " << bits;
    }
  }
}

// Rows of 14 to 20 pixels over three values, several rows an image so that
// equal pixels meet across row ends.
TEST_P(TgaRleFastIdentity, RandomShortRowsOfThreePixelValues) {
  const uint32_t alphabet[3] = {A, B, Distinct(7)};
  std::minstd_rand rng(5);
  for (int32_t width = 14; width <= 20; ++width) {
    for (int round = 0; round < 300; ++round) {
      const auto height = static_cast<int32_t>(1 + rng() % 3);
      Pixels pixels(static_cast<size_t>(width) * height);
      for (uint32_t& p : pixels) p = alphabet[rng() % 3];
      ASSERT_EQ(Compare(Kernel(), pixels, width, height), "")
          << "width " << width << " round " << round;
    }
  }
}

// A run of every length from 1 to 130 starting at every position modulo 64
// (a mask word; the vector widths divide it), between differing pixels, and
// followed by 0 (the run ends the row), 1 or 3 more.
TEST_P(TgaRleFastIdentity, RunOfEveryLengthAtEveryAlignment) {
  for (int32_t length = 1; length <= 130; ++length) {
    for (int32_t offset = 0; offset < 64; ++offset) {
      for (int32_t after : {0, 1, 3}) {
        const int32_t width = offset + length + after;
        Pixels row(static_cast<size_t>(width));
        for (int32_t i = 0; i < width; ++i) row[i] = Distinct(static_cast<size_t>(i));
        for (int32_t i = 0; i < length; ++i) row[offset + i] = A;
        ASSERT_EQ(Compare(Kernel(), row, width, 1), "")
            << "length " << length << " offset " << offset << " after " << after;
      }
    }
  }
}

// All-equal and all-different rows of every width to 300 (the 128- and
// 129-pixel cuts, one, two and three packets) and around the mask window of
// 4096, one to three rows high.
TEST_P(TgaRleFastIdentity, AllEqualAndAllDifferentRows) {
  std::vector<int32_t> widths;
  for (int32_t w = 1; w <= 300; ++w) widths.push_back(w);
  for (int32_t w : {4031, 4095, 4096, 4097, 4098, 4159, 4160, 4161, 8191, 8192, 8193, 8257})
    widths.push_back(w);
  for (int32_t width : widths) {
    for (int32_t height = 1; height <= 3; ++height) {
      const size_t count = static_cast<size_t>(width) * height;
      const Pixels equal(count, A);
      Pixels different(count);
      for (size_t i = 0; i < count; ++i) different[i] = Distinct(i);
      ASSERT_EQ(Compare(Kernel(), equal, width, height), "") << "equal, width " << width;
      ASSERT_EQ(Compare(Kernel(), different, width, height), "") << "different, width " << width;
    }
  }
}

// Rows wider than the mask window: runs and raw stretches that start before
// and end after each multiple of 4096, a run that spans whole windows, and
// rows whose last pixel sits at a window's first position.
TEST_P(TgaRleFastIdentity, RunsAcrossTheMaskWindow) {
  for (int32_t width : {4097, 8193, 12289, 10000}) {
    for (int32_t edge = 4096; edge < width; edge += 4096) {
      for (int32_t start : {edge - 130, edge - 64, edge - 2, edge - 1, edge, edge + 1}) {
        for (int32_t length : {1, 2, 3, 64, 129, 5000}) {
          Pixels row(static_cast<size_t>(width));
          for (int32_t i = 0; i < width; ++i) row[i] = Distinct(static_cast<size_t>(i));
          for (int32_t i = start; i < start + length && i < width; ++i) row[i] = B;
          ASSERT_EQ(Compare(Kernel(), row, width, 1), "")
              << "width " << width << " start " << start << " length " << length;
        }
      }
    }
  }
}

TEST_P(TgaRleFastIdentity, RunsAroundThePacketCuts) {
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
    pixels.shrink_to_fit();
    ASSERT_EQ(Compare(Kernel(), pixels, width, height), "") << "round " << round;
  }
}

// Every capacity short of the packets, cut inside run packets and raw ones
// alike, is refused, in a heap block of exactly that capacity.
TEST_P(TgaRleFastIdentity, EveryShorterCapacityIsRefused) {
  std::minstd_rand rng(23);
  for (int round = 0; round < 6; ++round) {
    const int32_t width = 40 + 53 * round;
    const int32_t height = 1 + round % 3;
    Pixels pixels;
    while (pixels.size() < static_cast<size_t>(width) * height) {
      const uint32_t value = rng() % 2 ? A : Distinct(pixels.size());
      const size_t length = 1 + rng() % 9;
      for (size_t i = 0; i < length; ++i) pixels.push_back(value);
    }
    pixels.resize(static_cast<size_t>(width) * height);
    pixels.shrink_to_fit();
    ASSERT_EQ(Compare(Kernel(), pixels, width, height), "") << "round " << round;
    std::vector<uint8_t> full(TgaRleWorstCaseBytes(width, height));
    const size_t size =
        TgaRlePacketizerReference(pixels.data(), width, height, full.data(), full.size());
    for (size_t capacity = 0; capacity < size; ++capacity) {
      std::vector<uint8_t> out(capacity);
      ASSERT_EQ(Kernel()(pixels.data(), width, height, out.data(), capacity), 0u)
          << "round " << round << " capacity " << capacity;
    }
  }
}

TEST(TgaRleKernels, PacketizerRunsTheBestOfTheProbedSetAndEveryTableEndsInTheReference) {
  Pixels row(300);
  for (size_t i = 0; i < row.size(); ++i) row[i] = i % 7 < 4 ? A : Distinct(i);
  std::vector<uint8_t> best(TgaRleWorstCaseBytes(300, 1)), plain(best.size());
  const size_t size = TgaRlePacketizer(row.data(), 300, 1, plain.data(), plain.size());
  EXPECT_EQ(TgaRlePacketizerKernelsFor(CpuFeaturesProbed())
                .Best()
                .kernel(row.data(), 300, 1, best.data(), best.size()),
            size);
  EXPECT_EQ(best, plain);
  for (CpuFeatures mask : CpuFeatureMasksRunnable())
    EXPECT_EQ(TgaRlePacketizerKernelsFor(mask).Fallback().kernel, TgaRlePacketizerReference);
}

INSTANTIATE_TEST_SUITE_P(Masks, TgaRleFastIdentity,
                         ::testing::ValuesIn(CpuMasksOfDistinctKernels(TgaRlePacketizerKernelsFor)),
                         CpuMaskTestName);

}  // namespace
