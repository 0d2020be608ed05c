// The area-average resampler's SSE2 form; the AVX one is
// resize_area_average_avx.cpp, the choice between them resize_paths.cpp.

#include "image/resize_forms.h"

#if defined(__SSE2__)
#include "image/pixel_lanes.h"
#include "image/resize_area_average_lanes.h"

void ResizeAreaAverageSse2(const PixelImage& source, PixelImage* resized) {
  // The weights of every target pixel add up to W x H units.
  const auto total = static_cast<float>(static_cast<int64_t>(source.width) * source.height);
  ResizeAreaAverageLanes<PixelLanesSse2>(source, resized, _mm_set1_ps(total));
}
#endif
