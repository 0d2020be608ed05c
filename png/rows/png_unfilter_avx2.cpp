// The fast row routines of png_unfilter_fast.cpp built for AVX2
// (png_unfilter_lanes_impl.h), with the four-row routine that only a 32-byte
// register makes pay. As in png_unfilter_sse41.cpp the routines carry the
// target attribute rather than the file a flag; they run only where the
// processor has AVX2 (png_row_kernels.cpp).

#include <cstring>

#include "png/rows/png_row_kernels.h"
#include "png/rows/png_row_walk.h"

#if defined(QUORVEL_PNG_ROWS_AVX2_LANES)
#include <immintrin.h>

namespace png_rows_avx2 {
#define QUORVEL_ROW_LANES_TARGET [[gnu::target("avx2")]]
#define QUORVEL_ROW_LANES_SSE41 1
#define QUORVEL_ROW_LANES_AVX2 1
#include "png/rows/png_unfilter_lanes_impl.h"
#undef QUORVEL_ROW_LANES_TARGET
#undef QUORVEL_ROW_LANES_SSE41
#undef QUORVEL_ROW_LANES_AVX2
}  // namespace png_rows_avx2
#endif
