/*
 * Checks that both resize filters decline what they cannot do without touching the image, and that
 * a resize that succeeds leaks nothing. Each test runs once per filter through the function
 * pointer in its parameter, and compares the image and the count of live heap blocks before and
 * after the calls.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/image_resize.h"
#include "image_test_support.h"
#include "platform/platform_heap.h"

namespace {

using Resizer = void (*)(PixelImage*, int16_t, int16_t);

struct Filter {
  const char* name;
  Resizer resize;
};

class ResizeGuardTest : public ::testing::TestWithParam<Filter> {};

// Sizes below 2, an image without pixels and a refused buffer all leave the
// image exactly as it was: same buffer, sizes and pixels, nothing leaked.
TEST_P(ResizeGuardTest, LeavesTheImageUnchangedWhenItCannotResize) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> size(1, 40);
  for (int i = 0; i < 20; ++i) {
    const auto width = static_cast<int16_t>(size(random));
    const auto height = static_cast<int16_t>(size(random));
    std::vector<uint32_t> source(width * height);
    for (uint32_t& p : source) p = static_cast<uint32_t>(random());
    ScopedImage image;
    ASSERT_TRUE(FillImage(image.get(), width, height, source));
    const uint32_t* buffer = image->pixels;
    // Taken after FillImage, so the image's own buffer is already counted.
    const long blocks = PlatformHeapLiveBlocks();

    // Each pair has at least one side below 2; -32768 is the lowest int16_t.
    const int16_t requests[][2] = {{1, 5}, {5, 1}, {0, 0}, {-3, 4}, {4, -32768}, {1, 1}};
    for (const auto& request : requests) {
      GetParam().resize(image.get(), request[0], request[1]);
      ASSERT_EQ(image->pixels, buffer);
    }
    // From here the first allocation fails. The targets are 2 to 41 a side, so the size check
    // cannot be what stops the resize.
    PlatformHeapFailAfter(0);
    GetParam().resize(image.get(), static_cast<int16_t>(size(random) + 1),
                      static_cast<int16_t>(size(random) + 1));
    PlatformHeapFailAfter(-1);

    EXPECT_EQ(image->pixels, buffer);
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    EXPECT_EQ(ImagePixels(image.image), source);
    EXPECT_EQ(PlatformHeapLiveBlocks(), blocks);
  }

  // 8 x 8 is a valid target, which leaves the missing pixels as the reason to decline.
  PixelImage empty{};
  GetParam().resize(&empty, 8, 8);
  EXPECT_EQ(empty.pixels, nullptr);
  EXPECT_EQ(empty.width, 0);
}

TEST_P(ResizeGuardTest, FreesTheOldBufferWhenItResizes) {
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 5, 3, std::vector<uint32_t>(15, Gray(9))));
  // The count stays equal only if the new 14-pixel buffer is matched by freeing the old 15-pixel
  // one.
  const long blocks = PlatformHeapLiveBlocks();
  GetParam().resize(image.get(), 7, 2);
  EXPECT_EQ(image->width, 7);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(PlatformHeapLiveBlocks(), blocks);
}

INSTANTIATE_TEST_SUITE_P(Filters, ResizeGuardTest,
                         ::testing::Values(Filter{"Bilinear", ResizeBilinear},
                                           Filter{"AreaAverage", ResizeAreaAverage}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
