#pragma once

// The row kernels' routines, each in the file of its form; the table that
// gathers them into kernels is png_row_kernels.cpp.

#include <cstddef>
#include <cstdint>

#include "png/png_pixel_format.h"

#if defined(__SSE2__) && defined(__GNUC__)
// png_unfilter_sse41.cpp builds its routines with the target attribute.
#define QUORVEL_PNG_ROWS_SSE41 1
#endif
#if defined(QUORVEL_PNG_ROWS_SSE41) && defined(QUORVEL_PNG_ROWS_AVX2)
// So does png_unfilter_avx2.cpp.
#define QUORVEL_PNG_ROWS_AVX2_LANES 1
#endif

// The unfiltering routines of one level (png_unfilter_lanes_impl.h), built
// for any processor in png_unfilter_fast.cpp, for SSE4.1 in
// png_unfilter_sse41.cpp and for AVX2, with four rows at once, in
// png_unfilter_avx2.cpp. Their contracts are PngRowPath's and
// PngRowKernel's (png_row_walk.h).
namespace png_rows_fast {
#include "png/rows/png_unfilter_lanes.h"
}  // namespace png_rows_fast
#if defined(QUORVEL_PNG_ROWS_SSE41)
namespace png_rows_sse41 {
#include "png/rows/png_unfilter_lanes.h"
}  // namespace png_rows_sse41
#endif
#if defined(QUORVEL_PNG_ROWS_AVX2_LANES)
namespace png_rows_avx2 {
#include "png/rows/png_unfilter_lanes.h"
// PngUnfilterQuadRoutine for the swapped rows (png_row_walk.h).
void RowQuadSwappedImpl(uint8_t type, const uint8_t* const raw[4], const uint8_t* prev,
                        uint8_t* const out[4], uint32_t n, uint32_t d);
}  // namespace png_rows_avx2
#endif

// png_unfilter_fast.cpp: the fast kernels' red-blue exchange of 4-byte
// pixels (SSE2 where the target has it) and their Adam7 placing, whole
// pixels at a time.
uint32_t RowRgbaToBgraFast(const uint8_t* source, uint32_t count, uint8_t* destination);
void PngScatterBytesFast(int pass, uint32_t outputBitsPerPixel, uint32_t stride,
                         const uint8_t* passRow, uint32_t count, uint8_t* destination);
