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
#include "image/resize/resize_bilinear_taps.h"

// Unnamed for the reason given in resize_bilinear_taps.h.
namespace {

// Target columns are done in chunks whose tables and two blended rows sit on
// the stack (about 170 KB; every thread that converts has a megabyte or
// more). A chunk as wide as the widest target reads each source row in one
// run: in chunks of 256 columns a 4096 -> 2048 shrink read 2 KB of a row,
// then jumped to the next, and ran a third slower (the prefetcher falls behind).
constexpr int32_t BILINEAR_CHUNK = 2048;

template <typename Ops>
struct BilinearChunk {
  int32_t first;                 // the chunk's first target column
  int32_t count;                 // its columns
  bool leftOnly;                 // every right pixel weighs 0
  int32_t left[BILINEAR_CHUNK];  // the right pixel is left + 1 unless leftOnly
  double wLeft[BILINEAR_CHUNK];
  double wRight[BILINEAR_CHUNK];
  typename Ops::Sum blended[2][BILINEAR_CHUNK];  // two source rows, blended across
  int32_t blendedRow[2];                         // which source row each holds, or -1
};

// Where some right pixel weighs more than 0, every column is made to read
// two neighbouring pixels: a column clamped at the last pixel (right = left,
// weight 0) reads that pixel as its right one instead, with the whole weight,
// and the one before it with weight 0. Only a source one pixel wide has no
// neighbours, and its right pixels always weigh 0.
template <typename Ops>
void BilinearTableChunk(BilinearChunk<Ops>* chunk, int32_t first, int32_t count,
                        int32_t sourceWidth, int32_t newWidth) {
  chunk->first = first;
  chunk->count = count;
  chunk->leftOnly = true;
  for (int32_t c = 0; c < count; ++c)
    chunk->leftOnly =
        chunk->leftOnly && BilinearTapOf(first + c, sourceWidth, newWidth).wRight == 0;
  for (int32_t c = 0; c < count; ++c) {
    BilinearTap x = BilinearTapOf(first + c, sourceWidth, newWidth);
    if (!chunk->leftOnly && x.right == x.left) {
      x.left = x.left - 1;
      x.wRight = x.wLeft;
      x.wLeft = 0;
    }
    chunk->left[c] = x.left;
    chunk->wLeft[c] = x.wLeft;
    chunk->wRight[c] = x.wRight;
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
      out[c] = Ops::BlendNeighbours(row + chunk->left[c], chunk->wLeft[c], chunk->wRight[c]);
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

// The pixels that nothing visible covers (bit k of `missing` for out[k]):
// the same taps without alpha, finished as the reference finishes them.
template <typename Ops>
void BilinearPlainPixels(int missing, const PixelImage& source, const BilinearChunk<Ops>& chunk,
                         int32_t c, const BilinearTap& y, typename Ops::Total total,
                         uint32_t* out) {
  const uint32_t* rows[2] = {source.pixels + static_cast<size_t>(y.left) * source.width,
                             source.pixels + static_cast<size_t>(y.right) * source.width};
  const double wRows[2] = {static_cast<double>(y.wLeft), static_cast<double>(y.wRight)};
  for (int k = 0; k < 8; ++k) {
    if (!(missing & (1 << k))) continue;
    const int32_t left = chunk.left[c + k];
    typename Ops::Sum across[2];
    for (int i = 0; i < 2; ++i) {
      across[i] = Ops::Weighted(Ops::PlainOf(rows[i][left]), chunk.wLeft[c + k]);
      if (!chunk.leftOnly)
        across[i] = Ops::Add(across[i],
                             Ops::Weighted(Ops::PlainOf(rows[i][left + 1]), chunk.wRight[c + k]));
    }
    const typename Ops::Sum sum =
        Ops::Add(Ops::Scale(across[0], wRows[0]), Ops::Scale(across[1], wRows[1]));
    Ops::FinishPlain(sum, total, out + k);
  }
}

// One target row of the chunk from its blended rows; `high` is null where
// it weighs 0.
template <typename Ops>
void BilinearTargetRow(const PixelImage& source, const BilinearChunk<Ops>& chunk,
                       const typename Ops::Sum* low, const typename Ops::Sum* high,
                       const BilinearTap& y, typename Ops::Total total, uint32_t* out) {
  const double wLow = y.wLeft;
  const double wHigh = y.wRight;
  auto at = [&](int32_t c) {
    return high ? Ops::Add(Ops::Scale(low[c], wLow), Ops::Scale(high[c], wHigh))
                : Ops::Scale(low[c], wLow);
  };
  int32_t c = 0;
  for (; c + 8 <= chunk.count; c += 8) {
    typename Ops::Sum sums[8];
    for (int k = 0; k < 8; ++k) sums[k] = at(c + k);
    if (const int missing = Ops::FinishEight(sums, total, out + c))
      BilinearPlainPixels(missing, source, chunk, c, y, total, out + c);
  }
  for (; c < chunk.count; ++c)
    if (!Ops::Finish(at(c), total, out + c))
      BilinearPlainPixels(1, source, chunk, c, y, total, out + c);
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
      BilinearTargetRow(source, chunk, low, high, y, total,
                        resized->pixels + static_cast<size_t>(r) * newWidth + c0);
    }
  }
}

}  // namespace
