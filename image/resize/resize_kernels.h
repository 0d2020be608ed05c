#pragma once

// The resamplers' kernels. ResizeBilinear and ResizeAreaAverage run the best
// kernel of the processor's features; the tests and benchmarks hold every
// kernel to the reference, the plain form, one target pixel at a time in
// integers and no SIMD on any machine, that every other kernel must match
// byte for byte.

#include <cstdint>

#include "image/pixel_image.h"
#include "platform/kernel_table.h"

// A kernel fills `resized`, already sized to the target, from the untouched
// source.
using ResizeKernel = void (*)(const PixelImage& source, PixelImage* resized);

// The kernels the features allow, best first: "avx2" (exact sums in AVX2
// lanes, compiled for AVX2), "sse2" (the same sums in SSE2 lanes, four byte
// positions a pixel), "reference".
using ResizeKernels = KernelTable<ResizeKernel, 3>;
ResizeKernels ResizeBilinearKernelsFor(CpuFeatures features);
ResizeKernels ResizeAreaAverageKernelsFor(CpuFeatures features);

// Sizes below 2, an image without pixels or a refused buffer leave the image
// as it was; otherwise the kernel fills the new buffer, which then replaces
// the old one.
void ResizeWithKernel(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizeKernel kernel);

// The resamplers with their reference kernels.
void ResizeBilinearReference(PixelImage* image, int16_t newWidth, int16_t newHeight);
void ResizeAreaAverageReference(PixelImage* image, int16_t newWidth, int16_t newHeight);
