#pragma once

// The bilinear resampler over a lanes variant (pixel_lanes.h), written once
// for every fast form. Each target pixel is the same four weighted source
// pixels as in the reference (resize_bilinear_reference.cpp), summed exactly,
// so the bytes are the reference's; what differs is the order: a source row
// is blended across the target columns once (wx0 * left + wx1 * right) and
// kept while the target rows that need it go by, and each target pixel is
// then wy0 * low + wy1 * high of two such rows. Where a right pixel or a
// high row weighs 0 (the same size, or a clamped edge) it is left out:
// adding 0 * p changes no sum.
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
  int32_t first;  // the chunk's first target column
  int32_t count;  // its columns
  bool leftOnly;  // every right pixel weighs 0
  int32_t left[BILINEAR_CHUNK];
  int32_t right[BILINEAR_CHUNK];
  double wLeft[BILINEAR_CHUNK];
  double wRight[BILINEAR_CHUNK];
  typename Ops::Sum blended[2][BILINEAR_CHUNK];  // two source rows, blended across
  int32_t blendedRow[2];                         // which source row each holds, or -1
};

template <typename Ops>
void BilinearTableChunk(BilinearChunk<Ops>* chunk, int32_t first, int32_t count,
                        int32_t sourceWidth, int32_t newWidth) {
  chunk->first = first;
  chunk->count = count;
  chunk->leftOnly = true;
  for (int32_t c = 0; c < count; ++c) {
    const BilinearTap x = BilinearTapOf(first + c, sourceWidth, newWidth);
    chunk->left[c] = x.left;
    chunk->right[c] = x.right;
    chunk->wLeft[c] = x.wLeft;
    chunk->wRight[c] = x.wRight;
    chunk->leftOnly = chunk->leftOnly && x.wRight == 0;
  }
  chunk->blendedRow[0] = chunk->blendedRow[1] = -1;
}

template <typename Ops>
void BilinearBlendRow(BilinearChunk<Ops>* chunk, int slot, const uint32_t* row, int32_t index) {
  typename Ops::Sum* out = chunk->blended[slot];
  if (chunk->leftOnly) {
    for (int32_t c = 0; c < chunk->count; ++c)
      out[c] = Ops::Weighted(Ops::CellsOf(row[chunk->left[c]]), chunk->wLeft[c]);
  } else {
    for (int32_t c = 0; c < chunk->count; ++c)
      out[c] = Ops::Add(Ops::Weighted(Ops::CellsOf(row[chunk->left[c]]), chunk->wLeft[c]),
                        Ops::Weighted(Ops::CellsOf(row[chunk->right[c]]), chunk->wRight[c]));
  }
  chunk->blendedRow[slot] = index;
}

// The blended source row `index`, made on demand in the slot that does not
// hold `keep`.
template <typename Ops>
const typename Ops::Sum* BilinearBlended(BilinearChunk<Ops>* chunk, const PixelImage& source,
                                         int32_t index, int32_t keep) {
  for (int slot = 0; slot < 2; ++slot)
    if (chunk->blendedRow[slot] == index) return chunk->blended[slot];
  const int slot = chunk->blendedRow[0] == keep ? 1 : 0;
  BilinearBlendRow(chunk, slot, source.pixels + static_cast<size_t>(index) * source.width, index);
  return chunk->blended[slot];
}

// The rare pixels that nothing visible covers, from the reference.
inline void BilinearFromReference(int missing, const PixelImage& source, const PixelImage& resized,
                                  int32_t c, int32_t r, uint32_t* out) {
  for (int k = 0; k < 2; ++k)
    if (missing & (1 << k))
      out[k] = ResizeBilinearReferencePixel(&source, resized.width, resized.height, c + k, r);
}

// One target row of the chunk from its blended rows; `high` is null where
// it weighs 0.
template <typename Ops>
void BilinearTargetRow(const PixelImage& source, const PixelImage& resized,
                       const BilinearChunk<Ops>& chunk, const typename Ops::Sum* low, double wLow,
                       const typename Ops::Sum* high, double wHigh, typename Ops::Total total,
                       int32_t r, uint32_t* out) {
  auto at = [&](int32_t c) {
    return high ? Ops::Add(Ops::Scale(low[c], wLow), Ops::Scale(high[c], wHigh))
                : Ops::Scale(low[c], wLow);
  };
  int32_t c = 0;
  for (; c + 2 <= chunk.count; c += 2)
    if (const int missing = Ops::FinishPair(at(c), at(c + 1), total, out + c))
      BilinearFromReference(missing, source, resized, chunk.first + c, r, out + c);
  if (c < chunk.count && !Ops::Finish(at(c), total, out + c))
    BilinearFromReference(1, source, resized, chunk.first + c, r, out + c);
}

template <typename Ops>
void ResizeBilinearLanes(const PixelImage& source, PixelImage* resized) {
  const int32_t newWidth = resized->width;
  const int32_t newHeight = resized->height;
  const typename Ops::Total total =
      Ops::TotalOf(static_cast<float>(4 * static_cast<int64_t>(newWidth) * newHeight));
  BilinearChunk<Ops> chunk;
  for (int32_t c0 = 0; c0 < newWidth; c0 += BILINEAR_CHUNK) {
    BilinearTableChunk(&chunk, c0, newWidth - c0 < BILINEAR_CHUNK ? newWidth - c0 : BILINEAR_CHUNK,
                       source.width, newWidth);
    for (int32_t r = 0; r < newHeight; ++r) {
      const BilinearTap y = BilinearTapOf(r, source.height, newHeight);
      const int32_t highRow = y.wRight ? y.right : y.left;
      const typename Ops::Sum* low = BilinearBlended(&chunk, source, y.left, highRow);
      const typename Ops::Sum* high =
          y.wRight ? BilinearBlended(&chunk, source, y.right, y.left) : nullptr;
      BilinearTargetRow(source, *resized, chunk, low, y.wLeft, high, y.wRight, total, r,
                        resized->pixels + static_cast<size_t>(r) * newWidth + c0);
    }
  }
}

}  // namespace
