#pragma once

// Scanline geometry of a PNG image: bits per pixel, the byte length of a
// row, and the seven Adam7 passes. PngRawSize and PngUnfilterRows both walk
// rawData with these functions, so the size that is inflated and the bytes
// that are unfiltered can never disagree.
//
// Every count that a hostile header can make large is returned in 64 bits:
// width and height are any nonzero 32-bit values, bits per pixel at most 64,
// so a row of pixels needs at most 2^32 * 64 / 8 = 2^35 bytes.

#include <cstdint>

#include "png/png_decoder.h"

// The Adam7 grid: each cell of an 8 x 8 tile names the pass that carries
// that pixel. The tile repeats across and down the image.
//
//     x: 0 1 2 3 4 5 6 7
//   y 0  1 6 4 6 2 6 4 6
//     1  7 7 7 7 7 7 7 7
//     2  5 6 5 6 5 6 5 6
//     3  7 7 7 7 7 7 7 7
//     4  3 6 4 6 3 6 4 6
//     5  7 7 7 7 7 7 7 7
//     6  5 6 5 6 5 6 5 6
//     7  7 7 7 7 7 7 7 7
//
// Pass p starts at (xStart, yStart) and steps 1 << xShift across and
// 1 << yShift down.
struct PngAdam7Pass {
  uint8_t xStart;  // 0..4
  uint8_t yStart;  // 0..4
  uint8_t xShift;  // 0..3: x step 1, 2, 4 or 8
  uint8_t yShift;  // 1..3: y step 2, 4 or 8
};

inline constexpr int PNG_ADAM7_PASS_COUNT = 7;

// Indexed by pass number - 1.
inline constexpr PngAdam7Pass PNG_ADAM7_PASSES[PNG_ADAM7_PASS_COUNT] = {
    {0, 0, 3, 3},  // pass 1: step 8 x 8
    {4, 0, 3, 3},  // pass 2: step 8 x 8
    {0, 4, 2, 3},  // pass 3: step 4 x 8
    {2, 0, 2, 2},  // pass 4: step 4 x 4
    {0, 2, 1, 2},  // pass 5: step 2 x 4
    {1, 0, 1, 1},  // pass 6: step 2 x 2
    {0, 1, 0, 1},  // pass 7: step 1 x 2
};

// Samples per pixel of colour types 0..6; 0 for the types that do not exist.
uint32_t PngChannels(uint8_t colorType);

// Channels x bit depth: 1..64 for the fifteen admitted pairs.
uint32_t PngBitsPerPixel(uint8_t colorType, uint8_t bitDepth);

// Bytes that `pixels` pixels occupy: ceil(pixels * bitsPerPixel / 8). The
// spare low bits of a partly used last byte belong to the run.
uint64_t PngRunBytes(uint64_t pixels, uint32_t bitsPerPixel);

// Bytes of one scanline of the whole image, without its filter byte.
uint64_t PngRowLength(const PngDecoder* decoder);

// Left neighbour distance of the filters: whole bytes per pixel, at least 1.
uint32_t PngFilterDistance(uint32_t bitsPerPixel);

// The passes an interlaced image of this size holds, bit p - 1 for pass p.
uint32_t PngPassSet(uint32_t width, uint32_t height);

// Columns and rows of pass p (1..7) of a width x height image. Defined only
// for a pass in PngPassSet; then both are at least 1.
uint32_t PngPassWidth(uint32_t width, int pass);
uint32_t PngPassHeight(uint32_t height, int pass);

// rawSize of the record, or more than 0xFFFFFFFF when it does not fit in 32
// bits (PngDecode then refuses with PNG_ERROR_OUT_OF_MEMORY).
uint64_t PngRawSize64(const PngDecoder* decoder);
// The same size in 32 bits, or 0 when it does not fit (no image that fits has
// a raw size of 0: every row carries a filter byte).
uint32_t PngRawSize(const PngDecoder* decoder);
