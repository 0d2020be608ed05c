// The fast row routines of png_unfilter_fast.cpp built for SSE4.1
// (png_unfilter_lanes_impl.h): the Paeth lanes take SSSE3's absolute value
// and SSE4.1's blend, and the swapped rows exchange red and blue in a raw
// block with one SSSE3 shuffle. The routines carry the target attribute
// rather than the file a flag, so that the pieces they share with the base
// routines stay built for the default target; they run only where the
// processor has SSE4.1 (png_row_kernels.cpp).

#include <cstring>

#include "png/rows/png_row_kernels.h"
#include "png/rows/png_row_walk.h"

#if defined(QUORVEL_PNG_ROWS_SSE41)
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

namespace png_rows_sse41 {
#define QUORVEL_ROW_LANES_TARGET [[gnu::target("sse4.1")]]
#define QUORVEL_ROW_LANES_SSE41 1
#define QUORVEL_ROW_LANES_AVX2 0
#include "png/rows/png_unfilter_lanes_impl.h"
#undef QUORVEL_ROW_LANES_TARGET
#undef QUORVEL_ROW_LANES_SSE41
#undef QUORVEL_ROW_LANES_AVX2
}  // namespace png_rows_sse41
#endif
