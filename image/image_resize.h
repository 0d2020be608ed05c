#pragma once

// The two resamplers. Each replaces the image's buffer by one of the new size,
// or leaves the image unchanged when a size is below 2 or memory runs out.

#include <cstdint>

#include "image/pixel_image.h"

// "Bilinear".
void ResizeBilinear(PixelImage* image, int16_t newWidth, int16_t newHeight);

// The bilinear sample at source position (x, y) in pixel units from pixel
// (0, 0). Positions on or beyond the last column or row (and negative ones)
// give transparent black, as does an image without pixels.
uint32_t SampleBilinear(const PixelImage* image, float x, float y);

// "Anisotropy HQ": the area average of the source pixels under each target pixel.
void ResizeAreaAverage(PixelImage* image, int16_t newWidth, int16_t newHeight);
