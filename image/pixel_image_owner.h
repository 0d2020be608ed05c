#pragma once

// A PixelImage owned by a scope: empty at the start, released on every way
// out. For callers above the image layer (the batch road, workers, fuzz
// targets); image/ itself keeps plain records.

#include "image/pixel_image.h"

class PixelImageOwner {
 public:
  PixelImageOwner() = default;
  ~PixelImageOwner() { PixelImageRelease(&image_); }
  PixelImageOwner(const PixelImageOwner&) = delete;
  PixelImageOwner& operator=(const PixelImageOwner&) = delete;

  PixelImage* get() { return &image_; }
  PixelImage* operator->() { return &image_; }

 private:
  PixelImage image_{};
};
