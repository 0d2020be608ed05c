#pragma once

// The decode step with an inflate kernel of the caller's choice
// (png_decode.cpp): for the tests, fuzz targets and benchmarks that hold
// the kernels against one another.

#include "png/inflate/png_inflate.h"
#include "png/png_decoder.h"

// PngDecode through the same allocation and state rules.
int PngDecodeWith(PngDecoder* decoder, PngInflateKernel inflate);

// The inflate of the decode step alone: the IDAT stream into the rawSize
// bytes at rawData, which the caller provides. 1 with error 0, or 0 with
// PNG_ERROR_CORRUPT.
int PngInflateIdat(PngDecoder* decoder, PngInflateKernel inflate);
