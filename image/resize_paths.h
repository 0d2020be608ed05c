#pragma once

// The resamplers' paths, for the tests and benchmarks that hold them to each
// other. ResizeBilinear and ResizeAreaAverage run the path that
// ResizeChosenPath names; the reference functions are the plain form, one
// target pixel at a time in integers and no SIMD on any machine, that every
// other path must match byte for byte.

#include <cstdint>

#include "image/pixel_image.h"

enum class ResizePath {
  Portable,  // the reference form itself, for any processor
  Sse2,      // exact sums in SSE2 lanes, four byte positions a pixel
  Avx2,      // the same sums in AVX2 lanes, compiled for AVX2, run where it is present
};

// Whether this build has the path and this processor can run it.
bool ResizePathAvailable(ResizePath path);

// The fastest available path; decided here and nowhere else.
ResizePath ResizeChosenPath();

// The resamplers on a given path. False, with the image untouched, when the
// path is not available; otherwise exactly what ResizeBilinear and
// ResizeAreaAverage do.
bool ResizeBilinearOnPath(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizePath path);
bool ResizeAreaAverageOnPath(PixelImage* image, int16_t newWidth, int16_t newHeight,
                             ResizePath path);

// The reference forms.
void ResizeBilinearReference(PixelImage* image, int16_t newWidth, int16_t newHeight);
void ResizeAreaAverageReference(PixelImage* image, int16_t newWidth, int16_t newHeight);
