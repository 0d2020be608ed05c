#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/image_resize.h"
#include "image_test_support.h"

namespace {

// Images whose scale factors are powers of two: every position, fraction and
// weight is then a multiple of 1/16 (of 1/256 for the weights) and exact in
// single precision, so the expected bytes follow from integer arithmetic,
// not from the float formula.
struct DyadicCase {
  int16_t width, height, newWidth, newHeight;
};

// A sample position in sixteenths of a pixel: (c + 1/4) * W / nW.
int Sixteenths(int c, int size, int newSize) {
  return (16 * c + 4) * size / newSize;
}

void PrintTo(const DyadicCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " -> " << c.newWidth << "x" << c.newHeight;
}

class BilinearDyadicTest : public ::testing::TestWithParam<DyadicCase> {};

TEST_P(BilinearDyadicTest, MatchesTheIntegerBlendAndZeroBorder) {
  const DyadicCase& t = GetParam();
  std::mt19937 random(t.width * 131 + t.newWidth);
  std::uniform_int_distribution<uint32_t> any;
  ScopedImage image;
  ASSERT_EQ(PixelImageAllocate(image.get(), t.width, t.height), 1);
  std::vector<uint32_t> source(t.width * t.height);
  for (uint32_t& p : source) p = any(random);
  ASSERT_TRUE(FillImage(image.get(), t.width, t.height, source));

  ResizeBilinear(image.get(), t.newWidth, t.newHeight);
  ASSERT_EQ(image->width, t.newWidth);
  ASSERT_EQ(image->height, t.newHeight);
  for (int r = 0; r < t.newHeight; ++r) {
    const int y16 = Sixteenths(r, t.height, t.newHeight);
    const int iy = y16 / 16, dy = y16 % 16;
    for (int c = 0; c < t.newWidth; ++c) {
      const int x16 = Sixteenths(c, t.width, t.newWidth);
      const int ix = x16 / 16, dx = x16 % 16;
      const uint32_t got = image->pixels[r * t.newWidth + c];
      if (ix >= t.width - 1 || iy >= t.height - 1) {
        EXPECT_EQ(got, 0u) << "c=" << c << " r=" << r;
        continue;
      }
      const uint32_t* p = &source[iy * t.width + ix];
      for (int k = 0; k < 4; ++k) {
        const int sum =
            Channel(p[0], k) * (16 - dx) * (16 - dy) + Channel(p[1], k) * dx * (16 - dy) +
            Channel(p[t.width], k) * (16 - dx) * dy + Channel(p[t.width + 1], k) * dx * dy;
        ASSERT_EQ(Channel(got, k), sum / 256) << "c=" << c << " r=" << r << " byte " << k;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, BilinearDyadicTest,
                         ::testing::Values(DyadicCase{10, 10, 10, 10},  // 3:1 blends, last zero
                                           DyadicCase{20, 20, 10, 10},  // even 2x2 blends
                                           DyadicCase{10, 10, 20, 20},  // columns 18, 19 zero
                                           DyadicCase{2, 2, 8, 8},      // only 0..3 sampled
                                           DyadicCase{6, 4, 12, 2},     // directions apart
                                           DyadicCase{64, 3, 16, 6}));

TEST(ResizeBilinear, HalvingLeavesNoTransparentPixel) {
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 20, 20, std::vector<uint32_t>(400, 0x01010101u)));
  ResizeBilinear(image.get(), 10, 10);
  for (uint32_t p : ImagePixels(image.image)) EXPECT_EQ(p, 0x01010101u);
}

TEST(ResizeBilinear, RoundedWeightsTurnUniform255Into254) {
  // sx = 4/3 in single precision: the four weights add up to slightly less
  // than 1, and truncation takes the sum below 255.
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 4, 4, std::vector<uint32_t>(16, Gray(255))));
  ResizeBilinear(image.get(), 3, 3);
  ASSERT_EQ(image->width, 3);
  EXPECT_EQ(ImagePixels(image.image),
            (std::vector<uint32_t>{Gray(254), Gray(254), 0, Gray(254), Gray(254), 0, 0, 0, 0}));
}

TEST(ResizeBilinear, PositionsAreSumsNotProducts) {
  // 4 -> 19: sx = 4/19 in single precision. The 15th position, reached by
  // fourteen additions, is just below 3 and sampled; 14.25 * sx would round
  // to 3.0 and fall on the transparent last column. Rows alike.
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 4, 4, std::vector<uint32_t>(16, Gray(200))));
  ResizeBilinear(image.get(), 19, 19);
  ASSERT_EQ(image->width, 19);
  for (int r = 0; r < 19; ++r) {
    for (int c = 0; c < 19; ++c) {
      const uint32_t p = image->pixels[r * 19 + c];
      if (c <= 14 && r <= 14) {
        EXPECT_GE(Channel(p, 0), 199) << c << "," << r;
        EXPECT_GE(Channel(p, 3), 199) << c << "," << r;
      } else {
        EXPECT_EQ(p, 0u) << c << "," << r;
      }
    }
  }
}

// The resize loop takes the row's terms out of the column loop and sums in
// lanes; SampleBilinear is the plain form. At the positions the loop reaches
// (float sums from a quarter step) both must give the same bits.
TEST(ResizeBilinear, AgreesWithSampleBilinearAtEveryTargetPixel) {
  std::mt19937 random(77);
  std::uniform_int_distribution<int> size(1, 90);
  for (int trial = 0; trial < 60; ++trial) {
    const auto width = static_cast<int16_t>(size(random));
    const auto height = static_cast<int16_t>(size(random));
    const auto newWidth = static_cast<int16_t>(size(random) + 1);
    const auto newHeight = static_cast<int16_t>(size(random) + 1);
    std::vector<uint32_t> pixels(width * height);
    for (uint32_t& p : pixels) p = static_cast<uint32_t>(random());
    ScopedImage source, image;
    ASSERT_TRUE(FillImage(source.get(), width, height, pixels));
    ASSERT_TRUE(FillImage(image.get(), width, height, pixels));
    ResizeBilinear(image.get(), newWidth, newHeight);
    ASSERT_EQ(image->width, newWidth);

    const auto sx = static_cast<float>(static_cast<double>(width) / newWidth);
    const auto sy = static_cast<float>(static_cast<double>(height) / newHeight);
    float y = 0.25f * sy;
    for (int r = 0; r < newHeight; ++r, y = y + sy) {
      float x = 0.25f * sx;
      for (int c = 0; c < newWidth; ++c, x = x + sx)
        ASSERT_EQ(image->pixels[r * newWidth + c], SampleBilinear(source.get(), x, y))
            << width << "x" << height << " -> " << newWidth << "x" << newHeight << " at " << c
            << "," << r;
    }
  }
}

TEST(SampleBilinear, RefusesPositionsOffTheInnerGrid) {
  ScopedImage image;
  const uint32_t a = 0xFF000000u, b = 0x00FF0000u, c = 0x0000FF00u, d = 0x000000FFu;
  ASSERT_TRUE(FillImage(image.get(), 2, 2, {a, b, c, d}));
  // The centre of a 2 x 2 image blends all four pixels a quarter each.
  EXPECT_EQ(SampleBilinear(image.get(), 0.5f, 0.5f), 0x3F3F3F3Fu);
  // A quarter of the way from a (alpha 255) to b (red 255): alpha 191, red 63.
  EXPECT_EQ(SampleBilinear(image.get(), 0.25f, 0.0f), 0xBF3F0000u);
  for (auto [x, y] : {std::pair{-0.25f, 0.5f}, std::pair{0.5f, -0.01f}, std::pair{1.0f, 0.5f},
                      std::pair{0.5f, 1.0f}, std::pair{7.0f, 0.0f}})
    EXPECT_EQ(SampleBilinear(image.get(), x, y), 0u) << x << "," << y;
}

}  // namespace
