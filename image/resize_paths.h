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
  Avx,       // the same sums in AVX lanes, compiled for AVX, run where it is present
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

// One target pixel (column, row) of a newWidth x newHeight result from
// `source`, as the reference forms make it. The fast paths finish with these
// the rare pixels whose every covered source pixel is fully transparent.
uint32_t ResizeBilinearReferencePixel(const PixelImage* source, int32_t newWidth, int32_t newHeight,
                                      int32_t column, int32_t row);
uint32_t ResizeAreaAverageReferencePixel(const PixelImage* source, int32_t newWidth,
                                         int32_t newHeight, int32_t column, int32_t row);
