#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/image_resize.h"
#include "image_test_support.h"

namespace {

struct AreaCase {
  const char* name;
  int16_t width, height;
  std::vector<uint32_t> source;  // memory order, row 0 first
  int16_t newWidth, newHeight;
  std::vector<uint32_t> expected;
};

// Worked by hand from the box filter with k = 0.9999 and truncation.
std::vector<AreaCase> AreaCases() {
  auto gray = [](std::initializer_list<uint32_t> values) {
    std::vector<uint32_t> out;
    for (uint32_t v : values) out.push_back(Gray(v));
    return out;
  };
  auto filled = [](size_t count, uint32_t v) { return std::vector<uint32_t>(count, Gray(v)); };
  const uint32_t rgb = 0x001E140Au;  // blue 10, green 20, red 30
  return {
      {"Uniform200SameSize", 3, 3, filled(9, 200), 3, 3, filled(9, 199)},
      {"Uniform255Halved", 4, 4, filled(16, 255), 2, 2, filled(4, 254)},
      {"Uniform100Doubled", 2, 2, filled(4, 100), 4, 4, filled(16, 99)},
      // sx = 1.9998, sy = 0.9999: target row 0 lies inside source row 0;
      // target row 1 takes source row 0 with about 0.0001 and row 1 with 0.9998.
      {"Shrink4x2To2x2", 4, 2, gray({0, 100, 200, 255, 10, 20, 30, 40}), 2, 2,
       gray({49, 227, 15, 35})},
      // Each target pixel mostly repeats the source pixel it falls in; the
      // last column and row meet a zero last fraction replaced by 0.9999.
      {"Enlarge2x2To4x4", 2, 2, gray({0, 200, 100, 50}), 4, 4,
       gray({0, 0, 199, 199, 0, 0, 199, 199, 99, 99, 50, 50, 99, 99, 50, 49})},
      {"BytesAreIndependent",
       2,
       2,
       {rgb, rgb | 0xFF000000u, rgb, rgb | 0xFF000000u},
       3,
       2,
       {rgb, rgb | 0x7F000000u, rgb | 0xFF000000u, rgb, rgb | 0x7F000000u, rgb | 0xFF000000u}},
  };
}

void PrintTo(const AreaCase& c, std::ostream* os) {
  *os << c.name;
}

class AreaAverageTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaAverageTest, GivesTheWorkedResult) {
  const AreaCase& t = GetParam();
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), t.width, t.height, t.source));
  ResizeAreaAverage(image.get(), t.newWidth, t.newHeight);
  ASSERT_EQ(image->width, t.newWidth);
  ASSERT_EQ(image->height, t.newHeight);
  EXPECT_EQ(ImagePixels(image.image), t.expected);
}

INSTANTIATE_TEST_SUITE_P(Worked, AreaAverageTest, ::testing::ValuesIn(AreaCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResizeAreaAverage, ZeroLastFractionCountsAsTheShrinkConstant) {
  // 500 -> 429 columns: sx = 500 / 429 * 0.9999 and target column 259 spans
  // x = 301.8346... to exactly 303 by repeated addition. Its cells are 301
  // (fraction 0.1654) and 302, whose last fraction frac(303) = 0 counts as
  // 0.9999: (0.1654 * 69 + 0.9999 * 231) / sx = 207.990, where a full 1 would
  // give 208.010.
  std::vector<uint32_t> row(500, 0);
  row[301] = Gray(69);
  row[302] = Gray(231);
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 500, 1, row));
  ResizeAreaAverage(image.get(), 429, 2);
  ASSERT_EQ(image->width, 429);
  EXPECT_EQ(image->pixels[259], Gray(207));
  EXPECT_EQ(image->pixels[429 + 259], Gray(207));
  EXPECT_EQ(image->pixels[260], 0u);
}

TEST(ResizeAreaAverage, ShrinkConstantIsTheExpectedDouble) {
  // The constant lives inside the filter; its effect is pinned by the worked
  // cases above. This pins the literal those cases were worked with.
  const double k = 0.9999;
  uint64_t bits = 0;
  memcpy(&bits, &k, sizeof bits);
  EXPECT_EQ(bits, 0x3FEFFF2E48E8A71Eull);
}

// Over random sizes, with source buffers of exactly width x height pixels (an
// out-of-range read is an ASan error) and one value per byte position all
// over the source: each result byte must be that value or one below, which
// holds only if every target pixel's weights cover its whole footprint.
TEST(ResizeAreaAverage, ReadsOnlyInsideTheSourceAndCoversEveryFootprint) {
  std::mt19937 random(20240611);
  auto pick = [&](int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  struct Sizes {
    int16_t width, height, newWidth, newHeight;
  };
  std::vector<Sizes> cases = {{1, 1, 2, 2},         {1, 1, 2048, 2048},  {32767, 1, 2048, 2},
                              {32767, 1, 2, 2},     {1, 32767, 2, 2048}, {1, 2, 2024, 2},
                              {2047, 2, 2048, 3},   {2049, 3, 2048, 2},  {3, 1, 32767, 2},
                              {32767, 1, 32767, 2}, {4097, 4, 1023, 3},  {5, 7, 2, 2}};
  for (int i = 0; i < 40; ++i)
    cases.push_back({pick(1, 32767), pick(1, 4), pick(2, 2048), pick(2, 6)});
  for (int i = 0; i < 40; ++i)
    cases.push_back({pick(1, 4), pick(1, 32767), pick(2, 6), pick(2, 2048)});
  for (int i = 0; i < 40; ++i)
    cases.push_back({pick(1, 300), pick(1, 300), pick(2, 300), pick(2, 300)});

  for (const Sizes& s : cases) {
    const uint32_t bytes[4] = {
        static_cast<uint32_t>(pick(0, 255)), static_cast<uint32_t>(pick(0, 255)),
        static_cast<uint32_t>(pick(0, 255)), static_cast<uint32_t>(pick(0, 255))};
    const uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    ScopedImage image;
    ASSERT_EQ(PixelImageAllocate(image.get(), s.width, s.height), 1);
    for (int p = 0; p < s.width * s.height; ++p) image->pixels[p] = value;
    ResizeAreaAverage(image.get(), s.newWidth, s.newHeight);
    ASSERT_EQ(image->width, s.newWidth);
    ASSERT_EQ(image->height, s.newHeight);
    for (int p = 0; p < s.newWidth * s.newHeight; ++p) {
      for (int k = 0; k < 4; ++k) {
        const int got = Channel(image->pixels[p], k);
        const int want = static_cast<int>(bytes[k]);
        ASSERT_TRUE(got == want || got == want - 1 || (want == 0 && got == 0))
            << s.width << "x" << s.height << " -> " << s.newWidth << "x" << s.newHeight << " pixel "
            << p << " byte " << k << ": " << got << " for " << want;
      }
    }
  }
}

}  // namespace
