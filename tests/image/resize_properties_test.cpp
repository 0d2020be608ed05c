#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "image/image_resize.h"
#include "image_test_support.h"

// What both filters must keep, whatever the sizes: a flat image stays exactly
// flat, opaque stays opaque, the same size is the identity, and the colour
// of fully transparent pixels never shows at the edge of what covers them.
// Over random sizes (enlarging, the same, shrinking, sources of one pixel a
// side, 2048-pixel targets) on buffers of exactly width x height pixels, so
// a read past the source is an AddressSanitizer error.

namespace {

using Resizer = void (*)(PixelImage*, int16_t, int16_t);

struct Filter {
  const char* name;
  Resizer resize;
};

struct Sizes {
  int16_t width, height, newWidth, newHeight;
};

std::string Describe(const Sizes& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " -> " +
         std::to_string(s.newWidth) + "x" + std::to_string(s.newHeight);
}

std::vector<Sizes> RandomSizes(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  std::vector<Sizes> sizes = {{1, 1, 2, 2},       {1, 1, 2048, 3},    {1, 5, 2, 2},
                              {3, 1, 7, 2048},    {2, 2, 2048, 2},    {2048, 2, 2048, 2},
                              {5000, 3, 2048, 2}, {3, 4099, 5, 2048}, {7, 7, 7, 7}};
  for (int i = 0; i < 30; ++i) {
    const int16_t w = pick(1, 120), h = pick(1, 120);
    switch (i % 3) {
      case 0:  // enlarging
        sizes.push_back({w, h, pick(std::max<int>(2, w), 400), pick(std::max<int>(2, h), 400)});
        break;
      case 1:  // shrinking
        sizes.push_back({static_cast<int16_t>(w * 4), static_cast<int16_t>(h * 3),
                         pick(2, std::max<int>(2, w)), pick(2, std::max<int>(2, h))});
        break;
      default:  // mixed
        sizes.push_back({w, h, pick(2, 300), pick(2, 300)});
        break;
    }
  }
  return sizes;
}

void Resized(const Filter& filter, const Sizes& s, const std::vector<uint32_t>& source,
             ScopedImage* out) {
  ASSERT_TRUE(FillImage(out->get(), s.width, s.height, source));
  filter.resize(out->get(), s.newWidth, s.newHeight);
  ASSERT_EQ((*out)->width, s.newWidth);
  ASSERT_EQ((*out)->height, s.newHeight);
}

class ResizePropertiesTest : public ::testing::TestWithParam<Filter> {};

TEST_P(ResizePropertiesTest, FlatImageStaysExactlyFlat) {
  std::mt19937 random(11);
  // Translucent, opaque and fully transparent values alike: a transparent
  // flat area keeps its colour too.
  const uint32_t fixed[] = {0xFFFFFFFFu, 0xFF1E140Au, 0x00FFFFFFu, 0x2C0000FFu, 0x01FE8001u};
  int n = 0;
  for (const Sizes& s : RandomSizes(21)) {
    const uint32_t value = n < 5 ? fixed[n] : static_cast<uint32_t>(random());
    ++n;
    ScopedImage image;
    Resized(GetParam(), s, std::vector<uint32_t>(s.width * s.height, value), &image);
    for (uint32_t p : ImagePixels(image.image))
      ASSERT_EQ(p, value) << Describe(s) << std::hex << " value " << value;
  }
}

TEST_P(ResizePropertiesTest, OpaqueStaysOpaque) {
  std::mt19937 random(12);
  for (const Sizes& s : RandomSizes(22)) {
    std::vector<uint32_t> source(s.width * s.height);
    for (uint32_t& p : source) p = static_cast<uint32_t>(random()) | 0xFF000000u;
    ScopedImage image;
    Resized(GetParam(), s, source, &image);
    for (uint32_t p : ImagePixels(image.image)) ASSERT_EQ(p >> 24, 0xFFu) << Describe(s);
  }
}

TEST_P(ResizePropertiesTest, SameSizeIsTheIdentity) {
  std::mt19937 random(13);
  std::uniform_int_distribution<int> size(2, 90);
  for (int i = 0; i < 30; ++i) {
    const auto w = static_cast<int16_t>(size(random)), h = static_cast<int16_t>(size(random));
    std::vector<uint32_t> source(w * h);
    // Every alpha, 0 included, with every colour under it.
    for (uint32_t& p : source) p = static_cast<uint32_t>(random());
    ScopedImage image;
    Resized(GetParam(), {w, h, w, h}, source, &image);
    ASSERT_EQ(ImagePixels(image.image), source) << w << "x" << h;
  }
}

// A red square on fully transparent white: every pixel that shows anything
// shows only red; at the square's edge alpha falls off instead of the white
// tinting the colour.
TEST_P(ResizePropertiesTest, TransparentColourLeavesNoFringe) {
  const uint32_t red = 0xFFFF0000u, clearWhite = 0x00FFFFFFu;
  const Sizes shapes[] = {{20, 20, 40, 40}, {20, 20, 7, 7},  {16, 16, 16, 16}, {33, 17, 64, 9},
                          {72, 72, 31, 45}, {9, 9, 2048, 2}, {3, 3, 100, 100}, {500, 400, 37, 23}};
  for (const Sizes& s : shapes) {
    std::vector<uint32_t> source(s.width * s.height, clearWhite);
    for (int r = s.height / 4; r < s.height * 3 / 4; ++r)
      for (int c = s.width / 3; c < s.width * 2 / 3; ++c) source[r * s.width + c] = red;
    ScopedImage image;
    Resized(GetParam(), s, source, &image);
    for (uint32_t p : ImagePixels(image.image)) {
      if (p >> 24 == 0) continue;
      ASSERT_EQ(p & 0xFFFFFFu, red & 0xFFFFFFu) << Describe(s) << std::hex << " pixel " << p;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, ResizePropertiesTest,
                         ::testing::Values(Filter{"Bilinear", ResizeBilinear},
                                           Filter{"AreaAverage", ResizeAreaAverage}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
