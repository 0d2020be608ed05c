#pragma once

// The bilinear resampler over a lanes variant (pixel_lanes.h), written once
// for every fast form. Each target pixel is the same four weighted source
// pixels as in the reference (resize_bilinear_reference.cpp), summed exactly,
// so the bytes are the reference's; what differs is the order: a source row
// is blended across the target columns once (wx0 * left + wx1 * right) and
// kept while the target rows that need it go by, and each target pixel is
// then wy0 * low + wy1 * high of two such rows.
//
// Bounds: a premultiplied lane is below 2^16 and wx0 + wx1 = 2n' <= 2^16,
// so a blended row's lanes are below 2^32; wy0 + wy1 = 2m' <= 2^16 makes a
// pixel's sums below 2^48: exact in doubles.

#include <cstddef>

#include "image/pixel_image.h"
#include "image/resize_bilinear_taps.h"
#include "image/resize_paths.h"

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

// Target columns are done in chunks, so the tables and the two blended rows
// of a chunk sit on the stack (about 24 KB) and in the first-level cache.
constexpr int32_t BILINEAR_CHUNK = 256;

template <typename Ops>
struct BilinearChunk {
  int32_t count;
  int32_t left[BILINEAR_CHUNK];
  int32_t right[BILINEAR_CHUNK];
  double wLeft[BILINEAR_CHUNK];
  double wRight[BILINEAR_CHUNK];
  typename Ops::Sum blended[2][BILINEAR_CHUNK];  // two source rows, blended across
  int32_t blendedRow[2];                         // which source row each holds, or -1
};

template <typename Ops>
void BilinearBlendRow(BilinearChunk<Ops>* chunk, int slot, const uint32_t* row, int32_t index) {
  typename Ops::Sum* out = chunk->blended[slot];
  for (int32_t c = 0; c < chunk->count; ++c)
    out[c] = Ops::Add(Ops::Weighted(Ops::CellsOf(row[chunk->left[c]]), chunk->wLeft[c]),
                      Ops::Weighted(Ops::CellsOf(row[chunk->right[c]]), chunk->wRight[c]));
  chunk->blendedRow[slot] = index;
}

// The slot that holds source row `index`, blended on demand into the slot
// that does not hold `keep`.
template <typename Ops>
int BilinearRowSlot(BilinearChunk<Ops>* chunk, const PixelImage& source, int32_t index,
                    int32_t keep) {
  for (int slot = 0; slot < 2; ++slot)
    if (chunk->blendedRow[slot] == index) return slot;
  const int slot = chunk->blendedRow[0] == keep ? 1 : 0;
  BilinearBlendRow(chunk, slot, source.pixels + static_cast<size_t>(index) * source.width, index);
  return slot;
}

template <typename Ops, typename Total>
void ResizeBilinearLanes(const PixelImage& source, PixelImage* resized, Total total) {
  const int32_t newWidth = resized->width;
  const int32_t newHeight = resized->height;
  BilinearChunk<Ops> chunk;
  for (int32_t c0 = 0; c0 < newWidth; c0 += BILINEAR_CHUNK) {
    chunk.count = newWidth - c0 < BILINEAR_CHUNK ? newWidth - c0 : BILINEAR_CHUNK;
    for (int32_t c = 0; c < chunk.count; ++c) {
      const BilinearTap x = BilinearTapOf(c0 + c, source.width, newWidth);
      chunk.left[c] = x.left;
      chunk.right[c] = x.right;
      chunk.wLeft[c] = x.wLeft;
      chunk.wRight[c] = x.wRight;
    }
    chunk.blendedRow[0] = chunk.blendedRow[1] = -1;
    for (int32_t r = 0; r < newHeight; ++r) {
      const BilinearTap y = BilinearTapOf(r, source.height, newHeight);
      const typename Ops::Sum* low =
          chunk.blended[BilinearRowSlot(&chunk, source, y.left, y.right)];
      const typename Ops::Sum* high =
          chunk.blended[BilinearRowSlot(&chunk, source, y.right, y.left)];
      const double wLow = y.wLeft;
      const double wHigh = y.wRight;
      uint32_t* out = resized->pixels + static_cast<size_t>(r) * newWidth + c0;
      for (int32_t c = 0; c < chunk.count; ++c) {
        const typename Ops::Sum sum =
            Ops::Add(Ops::Scale(low[c], wLow), Ops::Scale(high[c], wHigh));
        if (!Ops::Finish(sum, total, out + c))
          out[c] = ResizeBilinearReferencePixel(&source, newWidth, newHeight, c0 + c, r);
      }
    }
  }
}

}  // namespace
