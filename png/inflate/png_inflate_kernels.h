#pragma once

// The inflate's kernels, each in the file of its form; the table that
// orders them is in png_inflate.cpp.

#include "png/inflate/png_inflate.h"

// png_inflate_fast.cpp: the lookup-table kernel, its steps built for any
// processor or, where QUORVEL_PNG_INFLATE_BMI2 is set, for BMI2
// (png_inflate_bmi2.cpp).
int PngInflateKernelFast(PngInflateSource* source, PngInflateOutput* output);
#if defined(QUORVEL_PNG_INFLATE_BMI2)
int PngInflateKernelBmi2(PngInflateSource* source, PngInflateOutput* output);
#endif
