#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tga/rle/tga_rle_packetizer.h"
#include "tga/tga_encode.h"
#include "tga_test_support.h"

namespace {

enum : uint32_t { A = 0xFF102030u, B = 0xFF405060u, C = 0x80708090u, D = 0x00A0B0C0u };

struct Packet {
  uint8_t header;
  std::vector<uint32_t> pixels;  // one for a run packet
};

std::vector<uint8_t> PacketBytes(const std::vector<Packet>& packets) {
  std::vector<uint8_t> bytes;
  for (const Packet& p : packets) {
    bytes.push_back(p.header);
    for (uint32_t pixel : p.pixels)
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(pixel >> (8 * b)));
  }
  return bytes;
}

std::vector<uint32_t> Repeat(uint32_t pixel, size_t count) {
  return std::vector<uint32_t>(count, pixel);
}

std::vector<uint32_t> Alternate(size_t count) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(i % 2 ? B : A);
  return out;
}

std::vector<uint8_t> Packetize(const std::vector<uint32_t>& pixels, int width, int height) {
  std::vector<uint8_t> out(TgaRleWorstCaseBytes(width, height));
  const size_t size = TgaRlePacketizer(pixels.data(), width, height, out.data(), out.size());
  out.resize(size);
  return out;
}

struct PacketCase {
  const char* name;
  int width, height;
  std::vector<uint32_t> pixels;
  std::vector<Packet> packets;
  size_t fileSize;  // header included
};

// One-row images are the whole pixel sequence. Taller images start a fresh
// sequence on every row, and what is pending at a row's end goes out as it
// stands: a run as one run packet, a raw stretch as one raw packet.
std::vector<PacketCase> PacketCases() {
  return {
      {"OnePixel", 1, 1, {A}, {{0x00, {A}}}, 23},
      {"TwoEqualPixels", 2, 1, {A, A}, {{0x81, {A}}}, 23},
      {"TwoDifferentPixels", 1, 2, {A, B}, {{0x00, {A}}, {0x00, {B}}}, 28},
      {"ThreeEqual", 3, 1, Repeat(A, 3), {{0x82, {A}}}, 23},
      {"RunInTheMiddle", 5, 1, {A, B, B, B, C}, {{0x00, {A}}, {0x82, {B}}, {0x00, {C}}}, 33},
      {"RunClosesTheRow", 3, 1, {A, B, B}, {{0x00, {A}}, {0x81, {B}}}, 28},
      {"FourDifferent", 4, 1, {A, B, C, D}, {{0x03, {A, B, C, D}}}, 35},
      {"AlphaAloneDiffers", 3, 1, {A, A & 0x00FFFFFFu, A}, {{0x02, {A, A & 0x00FFFFFFu, A}}}, 31},
      {"Equal128", 128, 1, Repeat(A, 128), {{0xFF, {A}}}, 23},
      {"Equal129", 129, 1, Repeat(A, 129), {{0xFF, {A}}, {0x00, {A}}}, 28},
      {"Equal130", 130, 1, Repeat(A, 130), {{0xFF, {A}}, {0x81, {A}}}, 28},
      {"Equal300", 300, 1, Repeat(A, 300), {{0xFF, {A}}, {0xFF, {A}}, {0xAB, {A}}}, 33},
      {"Alternating300",
       300,
       1,
       Alternate(300),
       {{0x7F, Alternate(128)}, {0x7F, Alternate(128)}, {0x2B, Alternate(44)}},
       18 + 3 + 1200},
      {"FullRawPacketThenClosingRun",
       130,
       1,
       [] {
         std::vector<uint32_t> row = Alternate(128);
         row.insert(row.end(), {C, C});
         return row;
       }(),
       {{0x7F, Alternate(128)}, {0x81, {C}}},
       18 + 513 + 5},
      // A sprite's row: transparent margins on both sides of its picture.
      {"TransparentMargins",
       10,
       1,
       {D, D, D, A, B, B, C, D, D, D},
       {{0x82, {D}}, {0x00, {A}}, {0x81, {B}}, {0x00, {C}}, {0x82, {D}}},
       18 + 5 + 5 + 5 + 5 + 5},
      // Rows: the same colour across a row end never joins one packet.
      {"ThreeByTwoEqual", 3, 2, Repeat(A, 6), {{0x82, {A}}, {0x82, {A}}}, 28},
      {"Equal129TwoRows",
       129,
       2,
       Repeat(A, 258),
       {{0xFF, {A}}, {0x00, {A}}, {0xFF, {A}}, {0x00, {A}}},
       38},
      {"OneColumn", 1, 4, Repeat(A, 4), {{0x00, {A}}, {0x00, {A}}, {0x00, {A}}, {0x00, {A}}}, 38},
      {"RunsMeetAtTheRowEnd",
       4,
       2,
       {A, A, A, B, B, B, C, C},
       {{0x82, {A}}, {0x00, {B}}, {0x81, {B}}, {0x81, {C}}},
       18 + 5 + 5 + 5 + 5},
  };
}

void PrintTo(const PacketCase& c, std::ostream* os) {
  *os << c.name;
}

class TgaPacketTest : public ::testing::TestWithParam<PacketCase> {};

TEST_P(TgaPacketTest, ProducesTheRowBoundedPackets) {
  const PacketCase& t = GetParam();
  const std::vector<uint8_t> expected = PacketBytes(t.packets);
  EXPECT_EQ(Packetize(t.pixels, t.width, t.height), expected);
  EXPECT_EQ(18 + expected.size(), t.fileSize);
}

INSTANTIATE_TEST_SUITE_P(Sequences, TgaPacketTest, ::testing::ValuesIn(PacketCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every row over a small alphabet, up to ten pixels: the packets decode back
// to the row, no packet leaves its row, no raw packet holds two equal
// neighbours (they go out as a run, at the row's end too), and a row takes at
// most 4n + 1 bytes, which rows of all-different pixels reach; the buffer's
// bound lies above that.
TEST(TgaRlePacketizer, ExhaustiveShortRowsDecodeAndStayWithinTheBound) {
  const uint32_t alphabet[3] = {A, B, C};
  long largestExcess = 0;
  for (int width = 1; width <= 10; ++width) {
    const int symbols = width <= 7 ? 3 : 2;
    int combinations = 1;
    for (int i = 0; i < width; ++i) combinations *= symbols;
    for (int code = 0; code < combinations; ++code) {
      std::vector<uint32_t> row;
      for (int i = 0, rest = code; i < width; ++i, rest /= symbols)
        row.push_back(alphabet[rest % symbols]);
      // Two rows: the second repeats the first, so runs could join across.
      std::vector<uint32_t> image = row;
      image.insert(image.end(), row.begin(), row.end());
      std::vector<uint8_t> file(18, 0);
      TgaFillHeader(file.data(), TGA_TYPE_RLE, static_cast<int16_t>(width), 2);
      const std::vector<uint8_t> packets = Packetize(image, width, 2);
      ASSERT_FALSE(packets.empty());
      ASSERT_LE(packets.size(), TgaRleWorstCaseBytes(width, 2));
      largestExcess = std::max(largestExcess, static_cast<long>(packets.size() / 2) - 4L * width);
      file.insert(file.end(), packets.begin(), packets.end());
      const TgaDecoded decoded = TgaDecodeForTest(file);
      ASSERT_TRUE(decoded.ok) << "width " << width << " code " << code;
      ASSERT_FALSE(decoded.packetCrossesRow) << "width " << width << " code " << code;
      ASSERT_FALSE(decoded.rawHoldsEqualNeighbours) << "width " << width << " code " << code;
      ASSERT_EQ(decoded.pixels, image) << "width " << width << " code " << code;
    }
  }
  EXPECT_EQ(largestExcess, 1);
}

// Long rows of short and long runs against the test decoder, and a buffer one
// byte short of the packets is refused without a write past its end.
TEST(TgaRlePacketizer, LongRowsRoundTripAndShortBuffersAreRefused) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 60; ++trial) {
    const int width = std::uniform_int_distribution<int>(1, 700)(random);
    const int height = std::uniform_int_distribution<int>(1, 5)(random);
    const int longest = trial % 3 == 0 ? 3 : 300;
    std::vector<uint32_t> image;
    uint32_t colour = A;
    while (image.size() < static_cast<size_t>(width) * height) {
      colour = colour == A ? (random() % 2 ? B : C) : A;
      const int run = std::uniform_int_distribution<int>(1, longest)(random);
      for (int i = 0; i < run && image.size() < static_cast<size_t>(width) * height; ++i)
        image.push_back(colour);
    }
    std::vector<uint8_t> packets = Packetize(image, width, height);
    ASSERT_FALSE(packets.empty());
    std::vector<uint8_t> file(18, 0);
    TgaFillHeader(file.data(), TGA_TYPE_RLE, static_cast<int16_t>(width),
                  static_cast<int16_t>(height));
    file.insert(file.end(), packets.begin(), packets.end());
    const TgaDecoded decoded = TgaDecodeForTest(file);
    ASSERT_TRUE(decoded.ok);
    ASSERT_FALSE(decoded.packetCrossesRow);
    ASSERT_FALSE(decoded.rawHoldsEqualNeighbours);
    ASSERT_EQ(decoded.pixels, image);

    std::vector<uint8_t> exact(packets.size() + 8, 0xEE);
    EXPECT_EQ(TgaRlePacketizer(image.data(), width, height, exact.data(), packets.size()),
              packets.size());
    std::vector<uint8_t> tight(packets.size() + 8, 0xEE);
    EXPECT_EQ(TgaRlePacketizer(image.data(), width, height, tight.data(), packets.size() - 1), 0u);
    for (size_t i = packets.size() - 1; i < tight.size(); ++i) ASSERT_EQ(tight[i], 0xEE) << i;
  }
}

TEST(TgaRlePacketizer, WorstCaseFitsSixtyFourBitsForTheLargestImage) {
  // 32767 rows of 4 * 32767 + 255 + 2 bytes: more than 32 bits can count.
  EXPECT_EQ(TgaRleWorstCaseBytes(32767, 32767), 32767ull * (4ull * 32767 + 255 + 2));
  EXPECT_GT(TgaRleWorstCaseBytes(32767, 32767), 0xFFFFFFFFull);
  EXPECT_EQ(TgaRleWorstCaseBytes(0, 5), 0u);
}

}  // namespace
