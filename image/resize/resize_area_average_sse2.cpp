// The area-average resampler's SSE2 form; the AVX2 one is
// resize_area_average_avx2.cpp, their table resize_kernels.cpp.

#include "image/resize/resize_forms.h"

#if defined(__SSE2__)
#include "image/resize/pixel_lanes.h"
#include "image/resize/resize_area_average_lanes.h"

void ResizeAreaAverageSse2(const PixelImage& source, PixelImage* resized) {
  ResizeAreaAverageLanes<PixelLanesSse2>(source, resized);
}
#endif
