#pragma once

// A decoded image's rows as 32-bit BGRA, written straight into memory of the
// caller's (a pixel grid of its own) instead of a bitmap: the bytes that
// PngCreateBitmap gives an RGBA image, or PngCreateBitmap32 any image, with
// the same steps in the same order, so the same results and errors.

#include <cstddef>
#include <cstdint>

#include "png/inflate/png_inflate.h"
#include "png/png_decoder.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_walk.h"

// Where the rows go. `acquire` is called at most once, at the step where the
// bitmap would be created (after every check that comes before it); it
// returns the top row of width x height 32-bit pixels whose rows lie
// *pitch bytes apart, |*pitch| at least width * 4 (negative for a bottom-up
// grid), or null when it has no such memory: the call then fails with
// PNG_ERROR_BITMAP, as when no bitmap can be created.
struct PngRowsTarget {
  uint8_t* (*acquire)(void* context, uint32_t width, uint32_t height, ptrdiff_t* pitch);
  void* context;
};

// 1 once every row is in the target. With allTypes 0 only an image whose own
// bitmap is 32-bit (RGBA) is taken; any other fails with PNG_ERROR_BITMAP
// before the target is asked. An RGBA image's file is given back (freed,
// fileLoaded 0, header, palette and tRNS null) once the size checks have
// passed, before the target is asked: the rows need none of it, and the
// caller holds one whole-image block less while they are made. The record
// stays decoded; PngRelease frees the rest. PngDecodeRows32 runs the
// processor's best row kernel, PngDecodeRows32With the routines of `path`.
int PngDecodeRows32(PngDecoder* decoder, const PngRowsTarget& target, int allTypes);
// The format PngDecodeRows32 writes the image's rows in as they are, without
// expanding them: the pair's default format when its bitmap is 32-bit and
// within the DIB's limits (and allTypes does not expand it); 0 otherwise.
PngPixelFormat PngRows32DirectFormat(const PngDecoder* decoder, int allTypes);
int PngDecodeRows32With(PngDecoder* decoder, const PngRowsTarget& target, int allTypes,
                        const PngRowPath* path);

// PngDecode then PngDecodeRows32, as one step: the same rows, results and
// errors. A failure leaves the record as the failing step leaves it, so its
// state tells which one it was: PNG_STATE_LOADED the decode,
// PNG_STATE_DECODED the rows. An image of 32-bit rows, plain or interlaced,
// is decoded a band at a time, each band's rows unfiltered as the inflate
// makes them; it then needs no whole-image rawData (rawData stays null) and
// the file is held until the inflate ends, so the target is asked for
// before the stream is read, and may be asked for when the decode then
// fails. Every other image takes the two steps. On a failure the target's
// rows are not the image's: an interlaced image's may hold pixels in rows
// they do not belong to.
//
// The band holds the window and two rows besides `blockBytes`, the room for
// what the stream makes between two slides: small enough that the rows are
// made from bytes still in the processor's cache. A block that fills the
// band is drained within the block; only where the last steps of the
// stream, or a stored block, find too little room after a slide is the
// stream decoded again the whole-image way, to the same rows.
inline constexpr size_t PNG_BAND_BLOCK_BYTES = size_t{512} << 10;
int PngDecodeIntoRows32(PngDecoder* decoder, const PngRowsTarget& target, int allTypes);
int PngDecodeIntoRows32With(PngDecoder* decoder, const PngRowsTarget& target, int allTypes,
                            PngInflateKernel inflate, const PngRowPath* path, size_t blockBytes);
