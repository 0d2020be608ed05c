// Raw size and Adam7 geometry. Expected values are worked out by hand from
// the scanline layout, or counted on the 8 x 8 Adam7 grid itself, which is
// an independent description of the passes from the start/step table.

#include <gtest/gtest.h>

#include <cstdint>

#include "png/png_geometry.h"

namespace {

// The Adam7 grid as the PNG standard draws it.
constexpr int ADAM7_GRID[8][8] = {
    {1, 6, 4, 6, 2, 6, 4, 6}, {7, 7, 7, 7, 7, 7, 7, 7}, {5, 6, 5, 6, 5, 6, 5, 6},
    {7, 7, 7, 7, 7, 7, 7, 7}, {3, 6, 4, 6, 3, 6, 4, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
    {5, 6, 5, 6, 5, 6, 5, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
};

PngDecoder Record(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                  uint8_t interlace) {
  PngDecoder d{};
  d.width = width;
  d.height = height;
  d.bitDepth = bitDepth;
  d.colorType = colorType;
  d.interlace = interlace;
  return d;
}

struct RawSizeCase {
  const char* name;
  uint32_t width, height;
  uint8_t bitDepth, colorType, interlace;
  uint64_t rawSize;
};

// Worked by hand: rows x (1 + ceil(width x bpp / 8)), or the same per pass.
constexpr RawSizeCase RAW_SIZE_CASES[] = {
    {"Rgba8OnePixelInterlacedHasPassOneOnly", 1, 1, 8, 6, 1, 5},
    // Passes 1, 4, 5, 6, 7: 5 + 5 + 9 + 10 + 13.
    {"Rgba8ThreeByThreeInterlaced", 3, 3, 8, 6, 1, 42},
    // 256 pixel bytes and 1 + 1 + 1 + 2 + 2 + 4 + 4 filter bytes.
    {"Rgba8EightByEightInterlaced", 8, 8, 8, 6, 1, 271},
    {"Grey1TenWideLeavesSixPaddingBits", 10, 2, 1, 0, 0, 6},
    {"Grey2FiveWide", 5, 1, 2, 0, 0, 3},
    {"Rgb16ThreeWide", 3, 1, 16, 2, 0, 19},
    {"Palette4SevenWideThreeHigh", 7, 3, 4, 3, 0, 15},
    {"GreyAlpha16", 2, 2, 16, 4, 0, 18},
    // The largest size that fits: 2 x (2^31 - 1).
    {"Grey1TallestThatFits", 1, 0x7FFFFFFF, 1, 0, 0, 0xFFFFFFFEu},
};

class PngRawSize : public testing::TestWithParam<RawSizeCase> {};

TEST_P(PngRawSize, MatchesHandComputedLayout) {
  const RawSizeCase& c = GetParam();
  PngDecoder d = Record(c.width, c.height, c.bitDepth, c.colorType, c.interlace);
  EXPECT_EQ(PngRawSize64(&d), c.rawSize);
  EXPECT_EQ(::PngRawSize(&d), static_cast<uint32_t>(c.rawSize));
}

INSTANTIATE_TEST_SUITE_P(Cases, PngRawSize, testing::ValuesIn(RAW_SIZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct OversizeCase {
  const char* name;
  uint32_t width, height;
  uint8_t bitDepth, colorType, interlace;
};

constexpr OversizeCase OVERSIZE_CASES[] = {
    {"Grey1OneRowPastTheLimit", 1, 0x80000000u, 1, 0, 0},
    {"Rgba16WidestRowAlone", 0xFFFFFFFFu, 1, 16, 6, 0},
    {"Rgba16LargestImage", 0xFFFFFFFFu, 0xFFFFFFFFu, 16, 6, 0},
    {"Rgba16LargestImageInterlaced", 0xFFFFFFFFu, 0xFFFFFFFFu, 16, 6, 1},
    {"Rgba8SumOfPassesPastTheLimit", 40000, 40000, 8, 6, 1},
};

class PngRawSizeOversize : public testing::TestWithParam<OversizeCase> {};

TEST_P(PngRawSizeOversize, IsReportedAsNotFitting) {
  const OversizeCase& c = GetParam();
  PngDecoder d = Record(c.width, c.height, c.bitDepth, c.colorType, c.interlace);
  EXPECT_GT(PngRawSize64(&d), 0xFFFFFFFFu);
  EXPECT_EQ(::PngRawSize(&d), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PngRawSizeOversize, testing::ValuesIn(OVERSIZE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngGeometry, BitsPerPixelOfEveryAdmittedPair) {
  struct {
    uint8_t colorType, bitDepth;
    uint32_t bits;
  } const cases[] = {{0, 1, 1},  {0, 2, 2},   {0, 4, 4},   {0, 8, 8},  {0, 16, 16},
                     {2, 8, 24}, {2, 16, 48}, {3, 1, 1},   {3, 2, 2},  {3, 4, 4},
                     {3, 8, 8},  {4, 8, 16},  {4, 16, 32}, {6, 8, 32}, {6, 16, 64}};
  for (const auto& c : cases) {
    EXPECT_EQ(PngBitsPerPixel(c.colorType, c.bitDepth), c.bits)
        << "colour type " << int{c.colorType} << " depth " << int{c.bitDepth};
  }
}

TEST(PngGeometry, FilterDistanceIsWholeBytesPerPixelAtLeastOne) {
  EXPECT_EQ(PngFilterDistance(1), 1u);
  EXPECT_EQ(PngFilterDistance(4), 1u);
  EXPECT_EQ(PngFilterDistance(8), 1u);
  EXPECT_EQ(PngFilterDistance(16), 2u);
  EXPECT_EQ(PngFilterDistance(24), 3u);
  EXPECT_EQ(PngFilterDistance(48), 6u);
  EXPECT_EQ(PngFilterDistance(64), 8u);
}

TEST(PngGeometry, SmallImagesMissPassesWhoseStartLiesOutside) {
  EXPECT_EQ(PngPassSet(1, 1), 0x01u);
  EXPECT_EQ(PngPassSet(3, 3), 0x79u);
  EXPECT_EQ(PngPassSet(6, 3), 0x7Bu);  // all but pass 3
  EXPECT_EQ(PngPassSet(3, 6), 0x7Du);  // all but pass 2
  EXPECT_EQ(PngPassSet(5, 5), 0x7Fu);
  EXPECT_EQ(PngPassSet(0xFFFFFFFFu, 0xFFFFFFFFu), 0x7Fu);
}

// For every size up to 20 x 20 the pass set, each pass's columns and rows,
// and the raw size of a 4-bit and a 16-bit RGB image agree with a count of
// the grid cells that fall inside the image.
TEST(PngGeometry, PassesAgreeWithTheAdam7Grid) {
  for (uint32_t w = 1; w <= 20; ++w) {
    for (uint32_t h = 1; h <= 20; ++h) {
      uint32_t columns[8] = {};
      uint32_t rows[8] = {};
      for (uint32_t x = 0; x < w; ++x) {
        bool seen[8] = {};
        for (uint32_t y = 0; y < 8; ++y) seen[ADAM7_GRID[y][x % 8]] = true;
        for (int p = 1; p <= 7; ++p) columns[p] += seen[p];
      }
      for (uint32_t y = 0; y < h; ++y) {
        bool seen[8] = {};
        for (uint32_t x = 0; x < 8; ++x) seen[ADAM7_GRID[y % 8][x]] = true;
        for (int p = 1; p <= 7; ++p) rows[p] += seen[p];
      }
      uint32_t expectedSet = 0;
      uint64_t expected4 = 0;
      uint64_t expected48 = 0;
      for (int p = 1; p <= 7; ++p) {
        if (columns[p] == 0 || rows[p] == 0) continue;
        expectedSet |= 1u << (p - 1);
        expected4 += rows[p] * (1 + (columns[p] * 4 + 7) / 8);
        expected48 += rows[p] * (1 + columns[p] * 6);
      }
      SCOPED_TRACE(testing::Message() << w << " x " << h);
      uint32_t set = PngPassSet(w, h);
      ASSERT_EQ(set, expectedSet);
      for (int p = 1; p <= 7; ++p) {
        if (!(set & (1u << (p - 1)))) continue;
        EXPECT_EQ(PngPassWidth(w, p), columns[p]) << "pass " << p;
        EXPECT_EQ(PngPassHeight(h, p), rows[p]) << "pass " << p;
      }
      PngDecoder grey4 = Record(w, h, 4, 0, 1);
      PngDecoder rgb16 = Record(w, h, 16, 2, 1);
      EXPECT_EQ(PngRawSize64(&grey4), expected4);
      EXPECT_EQ(PngRawSize64(&rgb16), expected48);
    }
  }
}

}  // namespace
