#include <cstddef>

#include "image/image_resize.h"
#include "image/pixel_lanes.h"
#include "image/resize_paths.h"

// Bilinear resampling in single precision: positions, fractions and weights
// are floats; only the four weighted byte sums are formed in double. The
// exact results (a uniform 255 area shrunk by 4/3 comes out as 254, the
// transparent-black last column and row) depend on every one of those
// roundings, so the arithmetic below follows them step by step.
//
// This is the reference form, one pixel at a time; ResizeBilinear
// (resize_bilinear.cpp) computes the same bits from tables made once per
// image and is held to this one.

namespace {

// One pixel sampled at (x, y). Every accepted position lies strictly before
// the last column and row, so all four neighbours are inside the image;
// anything else is transparent black.
inline uint32_t SampleAt(const uint32_t* pixels, int32_t width, int32_t height, float x, float y) {
  if (x < 0.0f || y < 0.0f || x >= static_cast<float>(width - 1) ||
      y >= static_cast<float>(height - 1))
    return 0;
  const auto ix = static_cast<int32_t>(x);
  const auto iy = static_cast<int32_t>(y);
  const float dx = x - static_cast<float>(ix);
  const float dy = y - static_cast<float>(iy);
  const float ex = 1.0f - dx;
  const float ey = 1.0f - dy;
  const float w00 = ex * ey;
  const float w10 = dx * ey;
  const float w01 = ex * dy;
  const float w11 = dx * dy;

  const uint32_t* row = pixels + static_cast<size_t>(iy) * static_cast<size_t>(width) + ix;
  const uint32_t p00 = row[0];
  const uint32_t p10 = row[1];
  const uint32_t p01 = row[width];
  const uint32_t p11 = row[width + 1];

  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double s = ((static_cast<double>((p00 >> shift) & 0xFFu) * w00 +
                       static_cast<double>((p10 >> shift) & 0xFFu) * w10) +
                      static_cast<double>((p01 >> shift) & 0xFFu) * w01) +
                     static_cast<double>((p11 >> shift) & 0xFFu) * w11;
    // The weights are non-negative, so s is too; only the top needs a clamp.
    auto v = static_cast<uint32_t>(s);
    if (v > 255u) v = 255u;
    result |= v << shift;
  }
  return result;
}

}  // namespace

uint32_t SampleBilinear(const PixelImage* image, float x, float y) {
  if (!image->pixels) return 0;
  return SampleAt(image->pixels, image->width, image->height, x, y);
}

void ResizeBilinearReference(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  using namespace pixel_lanes;
  if (!image->pixels || newWidth < 2 || newHeight < 2) return;
  PixelImage resized{};
  if (!PixelImageAllocate(&resized, newWidth, newHeight)) return;

  const int32_t width = image->width;
  const int32_t height = image->height;
  const size_t stride = static_cast<size_t>(width);
  const uint32_t* source = image->pixels;
  const auto sx = static_cast<float>(static_cast<double>(width) / newWidth);
  const auto sy = static_cast<float>(static_cast<double>(height) / newHeight);
  const auto lastX = static_cast<float>(width - 1);
  const auto lastY = static_cast<float>(height - 1);

  // Positions are reached by repeated float addition from a quarter step,
  // not as sx * (c + 0.25): the two differ in the last bits, and those bits
  // decide which samples land on the transparent border. This is SampleAt
  // with the row's terms taken out of the column loop and the four byte sums
  // done as lanes; SampleBilinear stays the reference it is tested against.
  uint32_t* out = resized.pixels;
  float y = 0.25f * sy;
  for (int32_t r = 0; r < newHeight; ++r, y = y + sy) {
    if (y >= lastY) {
      for (int32_t c = 0; c < newWidth; ++c) *out++ = 0;
      continue;
    }
    const auto iy = static_cast<int32_t>(y);
    const float dy = y - static_cast<float>(iy);
    const float ey = 1.0f - dy;
    const uint32_t* row = source + static_cast<size_t>(iy) * stride;
    float x = 0.25f * sx;
    for (int32_t c = 0; c < newWidth; ++c, x = x + sx) {
      if (x >= lastX) {
        *out++ = 0;
        continue;
      }
      const auto ix = static_cast<int32_t>(x);
      const float dx = x - static_cast<float>(ix);
      const float ex = 1.0f - dx;
      const float w00 = ex * ey;
      const float w10 = dx * ey;
      const float w01 = ex * dy;
      const float w11 = dx * dy;
      const uint32_t* p = row + ix;
      const PixelLanes sum =
          PixelLanesAdd(PixelLanesAdd(PixelLanesAdd(PixelLanesScale(PixelLanesOf(p[0]), w00),
                                                    PixelLanesScale(PixelLanesOf(p[1]), w10)),
                                      PixelLanesScale(PixelLanesOf(p[stride]), w01)),
                        PixelLanesScale(PixelLanesOf(p[stride + 1]), w11));
      *out++ = PixelLanesPack(sum);
    }
  }

  PixelImageRelease(image);
  *image = resized;
}
