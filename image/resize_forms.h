#pragma once

// The forms of the two resamplers, each filling a result already sized to
// the target from an untouched source, and the one place that sizes the
// result and installs it. The AVX2 forms exist where this build compiles
// resize_*_avx2.cpp for AVX2 (QUORVEL_IMAGE_AVX2); they run only behind
// ResizePathAvailable.

#include <cstdint>

#include "image/pixel_image.h"

using ResizeForm = void (*)(const PixelImage& source, PixelImage* resized);

// Sizes below 2, an image without pixels or a refused buffer leave the image
// as it was; otherwise the form fills the new buffer, which then replaces
// the old one.
void ResizeWithForm(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizeForm form);

void ResizeBilinearReferenceForm(const PixelImage& source, PixelImage* resized);
void ResizeAreaAverageReferenceForm(const PixelImage& source, PixelImage* resized);

#if defined(__SSE2__)
void ResizeBilinearSse2(const PixelImage& source, PixelImage* resized);
void ResizeAreaAverageSse2(const PixelImage& source, PixelImage* resized);
#endif

#if QUORVEL_IMAGE_AVX2
void ResizeBilinearAvx2(const PixelImage& source, PixelImage* resized);
void ResizeAreaAverageAvx2(const PixelImage& source, PixelImage* resized);
#endif
