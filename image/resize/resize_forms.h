#pragma once

// The kernels of the two resamplers, each in the file of its form
// (resize_*_reference.cpp, resize_*_sse2.cpp, resize_*_avx2.cpp); the tables
// that order them are in resize_kernels.cpp. The AVX2 forms exist where this
// build compiles resize_*_avx2.cpp for AVX2 (QUORVEL_IMAGE_AVX2).

#include "image/resize/resize_kernels.h"

void ResizeBilinearReferenceKernel(const PixelImage& source, PixelImage* resized);
void ResizeAreaAverageReferenceKernel(const PixelImage& source, PixelImage* resized);

#if defined(__SSE2__)
void ResizeBilinearSse2(const PixelImage& source, PixelImage* resized);
void ResizeAreaAverageSse2(const PixelImage& source, PixelImage* resized);
#endif

#if QUORVEL_IMAGE_AVX2
void ResizeBilinearAvx2(const PixelImage& source, PixelImage* resized);
void ResizeAreaAverageAvx2(const PixelImage& source, PixelImage* resized);
#endif
