#pragma once

// The two resamplers. Each replaces the image's buffer by one of the new size,
// or leaves the image unchanged when a size is below 2 or memory runs out.
// Both align pixel centres, weight colour by alpha (the colour of fully
// transparent pixels never shows where anything covers them) and round to
// nearest; a flat area stays exactly its value.

#include <cstdint>

#include "image/pixel_image.h"

// "Bilinear": each target pixel blends the 2 x 2 source pixels around
// x = (c + 0.5) * W / w - 0.5 (likewise y), clamped to the image, whose
// edge pixels stand in for neighbours past the edge.
void ResizeBilinear(PixelImage* image, int16_t newWidth, int16_t newHeight);

// "Anisotropy HQ": each target pixel averages the source rectangle it covers,
// every source pixel weighed by the area of it that is covered.
void ResizeAreaAverage(PixelImage* image, int16_t newWidth, int16_t newHeight);
