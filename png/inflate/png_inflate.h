#pragma once

// The inflate kernels that turn the IDAT stream into rawData
// (png_inflate.cpp, png_inflate_fast.cpp, png_huffman.cpp).

#include "platform/cpu_features.h"
#include "platform/kernel_table.h"
#include "png/png_decoder.h"

// Inflates the IDAT stream into rawData (rawSize bytes). 1 or 0; every
// failure leaves PNG_ERROR_CORRUPT. Every kernel reads the same streams to
// the same bytes and failures.
using PngInflateKernel = int (*)(PngDecoder* decoder);

// The inflate kernels the features allow, best first
// (png_inflate_fast.cpp): "bmi2" and "fast", the lookup-table steps built
// with and without BMI2's shifts, and "reference" (png_inflate.cpp, one bit
// at a time).
using PngInflateKernels = KernelTable<PngInflateKernel, 3>;
PngInflateKernels PngInflateKernelsFor(CpuFeatures features);

// The reference kernel, the table's last.
int PngInflate(PngDecoder* decoder);
// The best kernel of the processor's features: what PngDecode runs.
int PngInflateFast(PngDecoder* decoder);

// PngDecode with the inflate kernel of the caller's choice, through the same
// allocation and state rules.
int PngDecodeWith(PngDecoder* decoder, PngInflateKernel inflate);
