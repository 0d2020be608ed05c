// The bilinear resampler's SSE2 form; the AVX one is resize_bilinear_avx.cpp,
// the choice between them resize_paths.cpp.

#include "image/resize_forms.h"

#if defined(__SSE2__)
#include "image/pixel_lanes.h"
#include "image/resize_bilinear_lanes.h"

void ResizeBilinearSse2(const PixelImage& source, PixelImage* resized) {
  const auto total = static_cast<float>(4 * static_cast<int64_t>(resized->width) * resized->height);
  ResizeBilinearLanes<PixelLanesSse2>(source, resized, _mm_set1_ps(total));
}
#endif
