#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "image/image_resize.h"
#include "image_test_support.h"

namespace {

uint32_t Opaque(uint32_t v) {
  return 0xFF000000u | v * 0x010101u;
}

struct AreaCase {
  const char* name;
  int16_t width, height;
  std::vector<uint32_t> source;  // memory order, row 0 first
  int16_t newWidth, newHeight;
  std::vector<uint32_t> expected;
};

// Worked by hand from exact coverage.
std::vector<AreaCase> AreaCases() {
  const uint32_t rgb = 0x001E140Au;  // blue 10, green 20, red 30
  return {
      // 3 -> 2 across: [0, 1.5) takes pixel 0 whole and half of pixel 1,
      // [1.5, 3) the other half and pixel 2: (0 + 45) / 1.5 and (45 + 180) / 1.5.
      {"ShrinkCountsCoveredParts",
       3,
       2,
       {Opaque(0), Opaque(90), Opaque(180), Opaque(0), Opaque(90), Opaque(180)},
       2,
       2,
       {Opaque(30), Opaque(150), Opaque(30), Opaque(150)}},
      // 2 -> 3 across: the middle target pixel is half of each source pixel.
      // Alpha averages to 127.5, rounded up; the colour under alpha 0 does not
      // count where alpha 255 covers, and survives where nothing visible does.
      {"AlphaWeightsTheColour",
       2,
       2,
       {rgb, 0xFF000000u, rgb, 0xFF000000u},
       3,
       2,
       {rgb, 0x80000000u, 0xFF000000u, rgb, 0x80000000u, 0xFF000000u}},
      // 4 x 4 -> 2 x 2: each target pixel is the plain mean of a 2 x 2 block,
      // 101.25 to 101 and 0.75 to 1.
      {"HalvingAveragesBlocks",
       4,
       4,
       {Opaque(100), Opaque(101), Opaque(0), Opaque(0), Opaque(102), Opaque(102), Opaque(0),
        Opaque(3), Opaque(9), Opaque(9), Opaque(255), Opaque(255), Opaque(9), Opaque(9),
        Opaque(255), Opaque(255)},
       2,
       2,
       {Opaque(101), Opaque(1), Opaque(9), Opaque(255)}},
  };
}

void PrintTo(const AreaCase& c, std::ostream* os) {
  *os << c.name;
}

class AreaAverageWorkedTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaAverageWorkedTest, GivesTheWorkedResult) {
  const AreaCase& t = GetParam();
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), t.width, t.height, t.source));
  ResizeAreaAverage(image.get(), t.newWidth, t.newHeight);
  ASSERT_EQ(image->width, t.newWidth);
  ASSERT_EQ(image->height, t.newHeight);
  EXPECT_EQ(ImagePixels(image.image), t.expected);
}

INSTANTIATE_TEST_SUITE_P(Worked, AreaAverageWorkedTest, ::testing::ValuesIn(AreaCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The area average as real numbers, written apart from the resampler:
// target pixel (c, r) covers [c * W / w, (c + 1) * W / w) across and likewise
// down, each source pixel weighs by the area of it inside, in double
// precision. The boundaries are integer products divided once, so a
// boundary that falls on a pixel edge is exact and adds no sliver.
void ExactAreaAverage(const std::vector<uint32_t>& source, int width, int height, int newWidth,
                      int newHeight, int c, int r, double out[4]) {
  const double x0 = static_cast<double>(c) * width / newWidth;
  const double x1 = static_cast<double>(c + 1) * width / newWidth;
  const double y0 = static_cast<double>(r) * height / newHeight;
  const double y1 = static_cast<double>(r + 1) * height / newHeight;
  double weight = 0, alpha = 0, premultiplied[3] = {0, 0, 0}, plain[3] = {0, 0, 0};
  for (int i = static_cast<int>(std::floor(y0)); i < y1; ++i) {
    const double down = std::min<double>(i + 1, y1) - std::max<double>(i, y0);
    for (int j = static_cast<int>(std::floor(x0)); j < x1; ++j) {
      const double w = down * (std::min<double>(j + 1, x1) - std::max<double>(j, x0));
      const uint32_t p = source[static_cast<size_t>(i) * width + j];
      const double a = Channel(p, 3);
      weight += w;
      alpha += w * a;
      for (int k = 0; k < 3; ++k) {
        premultiplied[k] += w * a * Channel(p, k);
        plain[k] += w * Channel(p, k);
      }
    }
  }
  for (int k = 0; k < 3; ++k) out[k] = alpha > 0 ? premultiplied[k] / alpha : plain[k] / weight;
  out[3] = alpha / weight;
}

struct Sizes {
  int16_t width, height, newWidth, newHeight;
};

TEST(ResizeAreaAverage, AgreesWithExactCoverageWithinOne) {
  std::mt19937 random(31337);
  auto pick = [&](int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  std::vector<Sizes> sizes = {{1, 1, 2, 2},       {1, 1, 2048, 5},   {2, 3, 2048, 2},
                              {3000, 2, 2048, 3}, {4097, 3, 512, 2}, {7, 2049, 3, 2048},
                              {32767, 1, 3, 2},   {5, 5, 3, 3},      {72, 72, 31, 45}};
  for (int i = 0; i < 40; ++i)
    sizes.push_back({pick(1, 90), pick(1, 90), pick(2, 90), pick(2, 90)});
  for (int i = 0; i < 8; ++i)
    sizes.push_back({pick(1, 2500), pick(1, 4), pick(2, 2048), pick(2, 4)});

  for (const Sizes& s : sizes) {
    const std::string what = std::to_string(s.width) + "x" + std::to_string(s.height) + " -> " +
                             std::to_string(s.newWidth) + "x" + std::to_string(s.newHeight);
    std::vector<uint32_t> source(static_cast<size_t>(s.width) * s.height);
    for (uint32_t& p : source) {
      // Opaque, fully transparent and translucent pixels, mixed.
      p = static_cast<uint32_t>(random());
      const uint32_t kind = (p >> 8) % 4;
      if (kind == 0) p |= 0xFF000000u;
      if (kind == 1) p &= 0x00FFFFFFu;
    }
    ScopedImage image;
    ASSERT_TRUE(FillImage(image.get(), s.width, s.height, source));
    ResizeAreaAverage(image.get(), s.newWidth, s.newHeight);
    ASSERT_EQ(image->width, s.newWidth);
    ASSERT_EQ(image->height, s.newHeight);
    for (int r = 0; r < s.newHeight; ++r) {
      for (int c = 0; c < s.newWidth; ++c) {
        double want[4];
        ExactAreaAverage(source, s.width, s.height, s.newWidth, s.newHeight, c, r, want);
        const uint32_t got = image->pixels[static_cast<size_t>(r) * s.newWidth + c];
        for (int k = 0; k < 4; ++k)
          ASSERT_LE(std::fabs(Channel(got, k) - want[k]), 1.0)
              << what << " at " << c << "," << r << " byte " << k << ": " << want[k];
      }
    }
  }
}

}  // namespace
