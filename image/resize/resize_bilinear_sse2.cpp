// The bilinear resampler's SSE2 form; the AVX2 one is resize_bilinear_avx2.cpp,
// their table resize_kernels.cpp.

#include "image/resize/resize_forms.h"

#if defined(__SSE2__)
#include "image/resize/pixel_lanes.h"
#include "image/resize/resize_bilinear_lanes.h"

void ResizeBilinearSse2(const PixelImage& source, PixelImage* resized) {
  ResizeBilinearLanes<PixelLanesSse2>(source, resized);
}
#endif
