#pragma once

// The inflate's kernels, each in the file of its form, and the step they
// share between blocks; the table that orders them is in png_inflate.cpp.

#include "png/inflate/png_inflate.h"

// Between blocks: the caller's afterBlock hook, where there is one, with the
// bytes made so far, then the kernel's own output cursor (start, position,
// end) as the hook left the output.
template <typename Cursor>
inline void PngInflateAfterBlock(PngInflateOutput* output, Cursor* out) {
  if (!output->afterBlock) return;
  output->produced = static_cast<size_t>(out->position - out->start);
  output->afterBlock(output);
  *out = {output->bytes, output->bytes + output->produced, output->bytes + output->size};
}

// png_inflate_fast.cpp: the lookup-table kernel, its steps built for any
// processor or, where QUORVEL_PNG_INFLATE_BMI2 is set, for BMI2
// (png_inflate_bmi2.cpp).
int PngInflateKernelFast(PngInflateSource* source, PngInflateOutput* output);
#if defined(QUORVEL_PNG_INFLATE_BMI2)
int PngInflateKernelBmi2(PngInflateSource* source, PngInflateOutput* output);
#endif
// The BMI2 steps with the literal pairs made eight entries at a time
// (png_huffman_pairs_avx2.cpp), where the processor has both.
#if defined(QUORVEL_PNG_INFLATE_BMI2) && defined(QUORVEL_PNG_INFLATE_AVX2)
int PngInflateKernelAvx2(PngInflateSource* source, PngInflateOutput* output);
#endif
