#pragma once

// Small fixtures for the image tests: an owning image and byte-replicated
// pixels, so one value reads the same in all four channels.

#include <cstdint>
#include <vector>

#include "image/pixel_image.h"

struct ScopedImage {
  PixelImage image{};
  ScopedImage() = default;
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  ~ScopedImage() { PixelImageRelease(&image); }
  PixelImage* operator->() { return &image; }
  PixelImage* get() { return &image; }
};

// The pixel whose four bytes are all `v`.
inline uint32_t Gray(uint32_t v) {
  return v * 0x01010101u;
}

// Fills `image` (allocating it) with the given rows, in memory order.
inline bool FillImage(PixelImage* image, int16_t width, int16_t height,
                      const std::vector<uint32_t>& pixels) {
  if (!PixelImageAllocate(image, width, height)) return false;
  for (size_t i = 0; i < pixels.size(); ++i) image->pixels[i] = pixels[i];
  return pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
}

inline std::vector<uint32_t> ImagePixels(const PixelImage& image) {
  return std::vector<uint32_t>(image.pixels, image.pixels + image.width * image.height);
}

// One channel of a pixel.
inline int Channel(uint32_t pixel, int channel) {
  return static_cast<int>((pixel >> (8 * channel)) & 0xFFu);
}
