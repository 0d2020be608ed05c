#pragma once

// The zlib (RFC 1950) and DEFLATE (RFC 1951) decoder: a zlib stream from a
// PngInflateSource into an output block of the caller's, in one pass, with
// all working storage on the call's stack. Kernels:
// png_inflate_reference.cpp (one bit at a time), png_inflate_fast.cpp and
// png_inflate_bmi2.cpp (lookup tables); their table is png_inflate.cpp's.

#include <cstddef>
#include <cstdint>

#include "platform/cpu_features.h"
#include "platform/kernel_table.h"
#include "png/inflate/png_inflate_source.h"

// Where the inflated bytes go. The inflate writes only inside the `size`
// bytes at `bytes` and copies only from bytes it has produced there.
//
// drain, where it is not null, is called between blocks (never after the
// last) and wherever the room left runs short of what the next step of a
// block writes, with `produced` the bytes written so far: a caller can use
// the rows that are complete while they are still in cache. It may also
// take bytes off the front, so that a small block serves a large image: it
// moves the bytes it keeps to `bytes` (a new one, or the same) and sets
// `produced` to their count and `size` to the room from there on. It must
// keep at least the last 32768 bytes (all of them while fewer were made),
// the farthest a match reaches back; the inflate then goes on after the
// kept bytes as if nothing had moved. `produced` and `size` count from the
// current `bytes` throughout. Where it leaves too little room, the stream
// fails as output past `size` would.
struct PngInflateOutput {
  uint8_t* bytes;
  size_t size;
  size_t produced;  // set on success: the bytes the stream gave
  void (*drain)(PngInflateOutput* output);
  void* context;  // the caller's, for drain
  // What the stream is expected to make beyond `size`, where a drain will
  // give room for it (the drain keeps it up to date): the kernels weigh the
  // set-up of a block's tables against all that is still to come.
  size_t ahead = 0;
};

// The bytes a match reaches back at most: what drain must keep.
inline constexpr size_t PNG_INFLATE_WINDOW_BYTES = 32768;

// Inflates the source's zlib stream into `output`: 1, with the bytes after
// the ones produced cleared, or 0 for a stream refused: a zlib header that
// is not deflate with a window of at most 32K or that asks for a preset
// dictionary, block type 3, a stored block whose NLEN is not the inverse of
// its LEN, a code that resolves to nothing or to a symbol without meaning,
// a match that reaches before the first byte, output past `size`. On a 0
// the block's contents are unspecified. The check bits and the Adler-32 are
// not verified, and past its end the source reads as zero bits. Every
// kernel reads every stream to the same bytes and the same result; what it
// leaves in the source is its own.
using PngInflateKernel = int (*)(PngInflateSource* source, PngInflateOutput* output);

// The inflate kernels the features allow, best first
// (png_inflate.cpp): "avx2", the BMI2 steps with the tables' literal pairs
// made in AVX2 registers; "bmi2" and "fast", the lookup-table steps built
// with and without BMI2's shifts; and "reference" (PngInflate).
using PngInflateKernels = KernelTable<PngInflateKernel, 4>;
PngInflateKernels PngInflateKernelsFor(CpuFeatures features);

// The reference kernel, the table's last.
int PngInflate(PngInflateSource* source, PngInflateOutput* output);
// The best kernel of the processor's features: what PngDecode runs.
int PngInflateFast(PngInflateSource* source, PngInflateOutput* output);
