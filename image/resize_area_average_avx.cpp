// The area-average resampler's AVX form. This file alone is compiled for AVX
// (image/CMakeLists.txt), and runs only where ResizePathAvailable finds it.

#include "image/resize_forms.h"

#if QUORVEL_IMAGE_AVX && defined(__AVX__)
#include "image/pixel_lanes.h"
#include "image/resize_area_average_lanes.h"

void ResizeAreaAverageAvx(const PixelImage& source, PixelImage* resized) {
  ResizeAreaAverageLanes<PixelLanesAvx>(source, resized);
}
#endif
