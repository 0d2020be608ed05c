#pragma once

// The two resamplers. Each replaces the image's buffer by one of the new size,
// or leaves the image unchanged when a size is below 2 or memory runs out.

#include <cstdint>

#include "image/pixel_image.h"

// "Bilinear".
void ResizeBilinear(PixelImage* image, int16_t newWidth, int16_t newHeight);

// "Anisotropy HQ": the area average of the source pixels under each target pixel.
void ResizeAreaAverage(PixelImage* image, int16_t newWidth, int16_t newHeight);
