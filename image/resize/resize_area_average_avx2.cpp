// The area-average resampler's AVX2 form. This file alone is compiled for AVX2
// (image/CMakeLists.txt), and runs only where the processor has AVX2 (resize_kernels.cpp).

#include "image/resize/resize_forms.h"

#if QUORVEL_IMAGE_AVX2 && defined(__AVX2__)
#include "image/resize/pixel_lanes.h"
#include "image/resize/resize_area_average_lanes.h"

void ResizeAreaAverageAvx2(const PixelImage& source, PixelImage* resized) {
  ResizeAreaAverageLanes<PixelLanesAvx2>(source, resized);
}
#endif
