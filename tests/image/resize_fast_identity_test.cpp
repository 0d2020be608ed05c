#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/image_resize.h"
#include "image/resize/resize_kernels.h"
#include "image_test_support.h"
#include "tests/support/cpu_masks.h"

// Every kernel of both resamplers, under every feature set this processor
// runs, against their reference forms: the same
// sizes and the same bytes, over random shapes (sources 1 to a few thousand
// pixels a side, targets 2 to 2048) and contents. The images come from
// PixelImageAllocate, exactly width x height pixels, so a read past the
// source is an AddressSanitizer error.

namespace {

using Resizer = void (*)(PixelImage*, int16_t, int16_t);

struct Filter {
  const char* name;
  Resizer reference;
  ResizeKernels (*kernelsFor)(CpuFeatures);
  Resizer chosen;
};

struct Shape {
  int16_t width, height, newWidth, newHeight;
};

// 0 noise, 1 one value (255 in all bytes: every sum at its largest),
// 2 smooth ramps with noise in the low bits, 3 flat blocks with sharp edges
// and alpha apart from the colours.
void FillContent(std::vector<uint32_t>& pixels, int width, int kind, std::mt19937& random) {
  for (size_t i = 0; i < pixels.size(); ++i) {
    const auto c = static_cast<uint32_t>(i % static_cast<size_t>(width));
    const auto r = static_cast<uint32_t>(i / static_cast<size_t>(width));
    switch (kind) {
      case 0:
        pixels[i] = static_cast<uint32_t>(random());
        break;
      case 1:
        pixels[i] = 0xFFFFFFFFu;
        break;
      case 2:
        pixels[i] = ((c * 7u) & 0xFFu) | ((r * 3u) & 0xFFu) << 8 | ((c + r) & 0xFFu) << 16 |
                    (0xF0u | (static_cast<uint32_t>(random()) & 0x0Fu)) << 24;
        break;
      default:
        pixels[i] = ((c / 5u + r / 3u) & 1u) ? 0xFF20C0FFu : 0x00FF0000u;
        break;
    }
  }
}

std::vector<Shape> Shapes() {
  std::mt19937 random(5150);
  auto pick = [&](int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  std::vector<Shape> shapes = {
      {1, 1, 2, 2},       {2, 2, 2, 2},         {1, 7, 5, 3},         {7, 1, 3, 5},
      {2, 2, 8, 8},       {4, 4, 3, 3},         {10, 10, 20, 20},     {20, 20, 10, 10},
      {3, 3, 2048, 2},    {3, 3, 2, 2048},      {3000, 2, 2, 2},      {2, 3000, 2, 2},
      {3000, 3, 2048, 2}, {3, 3000, 2, 2048},   {2049, 2, 2048, 3},   {2047, 3, 2048, 2},
      {4097, 2, 511, 2},  {255, 255, 256, 256}, {256, 256, 255, 255}, {1024, 4, 2048, 5},
      {4096, 3, 512, 3},  {5, 4096, 4, 512},    {97, 61, 2048, 7},    {33, 2, 1031, 2},
  };
  // Area average: every column span one or two cells (the narrow loop), or a
  // few with three, at and around the same size; narrow columns under tall
  // row spans, whose inner rows count with factor 1.
  const Shape nearSameSize[] = {{2048, 3, 2048, 3}, {1023, 3, 2048, 3}, {2, 2, 3, 3},
                                {63, 5, 64, 5},     {64, 5, 64, 5},     {65, 5, 64, 5},
                                {2, 9, 2048, 2},    {5, 4096, 8, 512},  {3, 3000, 4, 2}};
  shapes.insert(shapes.end(), std::begin(nearSameSize), std::end(nearSameSize));
  // Shrinking, enlarging and mixed, widths and heights apart.
  for (int i = 0; i < 60; ++i)
    shapes.push_back({pick(1, 300), pick(1, 300), pick(2, 300), pick(2, 300)});
  for (int i = 0; i < 12; ++i)
    shapes.push_back({pick(1, 3500), pick(1, 6), pick(2, 2048), pick(2, 6)});
  for (int i = 0; i < 12; ++i)
    shapes.push_back({pick(1, 6), pick(1, 3500), pick(2, 6), pick(2, 2048)});
  for (int i = 0; i < 8; ++i)
    shapes.push_back({pick(200, 900), pick(200, 900), pick(2, 1200), pick(2, 1200)});
  return shapes;
}

std::string Describe(const Shape& s, int kind) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " -> " +
         std::to_string(s.newWidth) + "x" + std::to_string(s.newHeight) + ", content " +
         std::to_string(kind);
}

void ExpectSameBytes(const PixelImage& got, const PixelImage& want, const std::string& what) {
  ASSERT_EQ(got.width, want.width) << what;
  ASSERT_EQ(got.height, want.height) << what;
  const size_t count = static_cast<size_t>(want.width) * static_cast<size_t>(want.height);
  if (memcmp(got.pixels, want.pixels, count * sizeof(uint32_t)) == 0) return;
  for (size_t i = 0; i < count; ++i)
    ASSERT_EQ(got.pixels[i], want.pixels[i]) << what << ", pixel " << i;
}

class ResizeFastIdentityTest : public ::testing::TestWithParam<Filter> {};

TEST_P(ResizeFastIdentityTest, EveryKernelGivesTheReferenceBytes) {
  const Filter& filter = GetParam();
  std::mt19937 random(424242);
  int kind = 0;
  for (const Shape& shape : Shapes()) {
    kind = (kind + 1) % 4;
    std::vector<uint32_t> source(static_cast<size_t>(shape.width) * shape.height);
    FillContent(source, shape.width, kind, random);
    const std::string what = Describe(shape, kind);

    ScopedImage want;
    ASSERT_TRUE(FillImage(want.get(), shape.width, shape.height, source));
    filter.reference(want.get(), shape.newWidth, shape.newHeight);

    for (CpuFeatures mask : CpuMasksOfDistinctKernels(filter.kernelsFor)) {
      const auto kernel = filter.kernelsFor(mask).Best();
      ScopedImage got;
      ASSERT_TRUE(FillImage(got.get(), shape.width, shape.height, source));
      ResizeWithKernel(got.get(), shape.newWidth, shape.newHeight, kernel.kernel);
      ExpectSameBytes(got.image, want.image, what + ", " + kernel.name + " kernel");
    }
    ScopedImage chosen;
    ASSERT_TRUE(FillImage(chosen.get(), shape.width, shape.height, source));
    filter.chosen(chosen.get(), shape.newWidth, shape.newHeight);
    ExpectSameBytes(chosen.image, want.image, what + ", best kernel");
  }
}

// The largest targets the converter asks for, from sources below, at and
// above that size: the best kernel, on content that changes per pixel.
TEST_P(ResizeFastIdentityTest, FullSizeTargetsGiveTheReferenceBytes) {
  const Filter& filter = GetParam();
  std::mt19937 random(99);
  const Shape shapes[] = {
      {1024, 1024, 2048, 2048}, {2048, 2048, 2048, 2048}, {2500, 2300, 2048, 2048}};
  int kind = 0;
  for (const Shape& shape : shapes) {
    kind = (kind + 2) % 4;
    std::vector<uint32_t> source(static_cast<size_t>(shape.width) * shape.height);
    FillContent(source, shape.width, kind, random);
    ScopedImage want;
    ASSERT_TRUE(FillImage(want.get(), shape.width, shape.height, source));
    filter.reference(want.get(), shape.newWidth, shape.newHeight);
    ScopedImage got;
    ASSERT_TRUE(FillImage(got.get(), shape.width, shape.height, source));
    filter.chosen(got.get(), shape.newWidth, shape.newHeight);
    ExpectSameBytes(got.image, want.image, Describe(shape, kind));
  }
}

TEST(ResizeKernels, EveryTableEndsInTheReferenceAndSse2IsBuiltWhereTheCompilerTargetsIt) {
  for (CpuFeatures mask : CpuFeatureMasksRunnable()) {
    EXPECT_EQ(ResizeBilinearKernelsFor(mask).Fallback().kernel,
              ResizeBilinearKernelsFor(0).Best().kernel);
    EXPECT_EQ(ResizeAreaAverageKernelsFor(mask).Fallback().kernel,
              ResizeAreaAverageKernelsFor(0).Best().kernel);
  }
  EXPECT_STREQ(ResizeBilinearKernelsFor(0).Best().name, "reference");
#if defined(__SSE2__)
  EXPECT_STREQ(ResizeBilinearKernelsFor(CPU_FEATURE_SSE2).Best().name, "sse2");
  EXPECT_STREQ(ResizeAreaAverageKernelsFor(CPU_FEATURE_SSE2).Best().name, "sse2");
#endif
}

INSTANTIATE_TEST_SUITE_P(Filters, ResizeFastIdentityTest,
                         ::testing::Values(Filter{"Bilinear", ResizeBilinearReference,
                                                  ResizeBilinearKernelsFor, ResizeBilinear},
                                           Filter{"AreaAverage", ResizeAreaAverageReference,
                                                  ResizeAreaAverageKernelsFor, ResizeAreaAverage}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
