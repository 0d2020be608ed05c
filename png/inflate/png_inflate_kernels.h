#pragma once

// The inflate's kernels, each in the file of its form, and the drain steps
// they share; the table that orders them is in png_inflate.cpp.

#include "png/inflate/png_inflate.h"

// Between blocks, and where the room runs short within one: the caller's
// drain, where there is one, with the bytes made so far, then the kernel's
// own output cursor (start, position, end) as the drain left the output.
// False where there is no drain.
template <typename Cursor>
inline bool PngInflateDrain(PngInflateOutput* output, Cursor* out) {
  if (!output->drain) return false;
  output->produced = static_cast<size_t>(out->position - out->start);
  output->drain(output);
  *out = {output->bytes, output->bytes + output->produced, output->bytes + output->size};
  return true;
}

// Whether `length` more bytes fit at the cursor, after the drain where they
// did not.
template <typename Cursor>
inline bool PngInflateRoomFor(size_t length, PngInflateOutput* output, Cursor* out) {
  if (length <= static_cast<size_t>(out->end - out->position)) return true;
  return PngInflateDrain(output, out) && length <= static_cast<size_t>(out->end - out->position);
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
