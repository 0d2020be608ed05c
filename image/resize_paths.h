#pragma once

// The resamplers' paths, for the tests and benchmarks that hold them to each
// other. ResizeBilinear and ResizeAreaAverage run the path that
// ResizeChosenPath names; the reference functions are the plain form, one
// target pixel at a time, that every other path must match byte for byte.

#include <cstdint>

#include "image/pixel_image.h"

enum class ResizePath {
  Portable,  // table-driven loops on plain doubles, for any processor
  Sse2,      // the same loops, two byte positions per SSE2 instruction
  Avx,       // the same loops, all four byte positions per AVX instruction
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
