#include <cstddef>
#include <cstring>

#include "image/image_resize.h"
#include "image/pixel_lanes.h"
#include "image/resize_paths.h"

// The bilinear resampler from tables. Every target pixel of the reference
// (resize_bilinear_reference.cpp) is a function of its column's position x
// and its row's position y, each reached by repeated float addition from a
// quarter step, and of nothing else. So the column terms (ix, dx, ex) are
// made once per image, the row terms (iy, dy, ey) once per row, and what is
// left per pixel is the four float weight products, the widening to double,
// and ((b00 * w00 + b10 * w10) + b01 * w01) + b11 * w11 per byte position,
// the same operations in the same order as the reference, so the same bits.
//
// Positions only grow (x + sx rounds to no less than x, sx being positive),
// so the sampled columns are a prefix of every row and the sampled rows a
// prefix of the image: behind them lies the transparent-black border.

namespace {

// Columns are tabled in batches on the stack, so no allocation is needed
// beyond the result; a target up to 2048 pixels wide is a single batch.
constexpr int32_t BILINEAR_COLUMN_BATCH = 2048;

// The AVX loop widens the weights of this many columns at a time into a
// small table, so that each pixel reads them as broadcasts.
constexpr int32_t BILINEAR_WEIGHT_CHUNK = 64;

// The column terms of up to one batch of target columns. Entries from
// `sampled` on are not filled: those columns are transparent black.
struct BilinearColumns {
  int32_t sampled;                        // columns with x < W - 1
  int32_t index[BILINEAR_COLUMN_BATCH];   // ix, the integer part of x
  float fraction[BILINEAR_COLUMN_BATCH];  // dx = x - ix
  float rest[BILINEAR_COLUMN_BATCH];      // ex = 1 - dx
};

// The row terms of one sampled target row.
struct BilinearRow {
  const uint32_t* low;   // source row iy
  const uint32_t* high;  // source row iy + 1
  float fraction;        // dy = y - iy
  float rest;            // ey = 1 - dy
};

// Fills the table for `count` columns whose first position is `x`; returns
// the position after the last, where the next batch goes on.
float BilinearTableColumns(BilinearColumns* columns, float x, float sx, float lastX,
                           int32_t count) {
  columns->sampled = 0;
  bool border = false;  // once reached, never left; the table never has a gap
  for (int32_t c = 0; c < count; ++c, x = x + sx) {
    border = border || x >= lastX;
    if (border) continue;
    const auto ix = static_cast<int32_t>(x);
    const float dx = x - static_cast<float>(ix);
    columns->index[c] = ix;
    columns->fraction[c] = dx;
    columns->rest[c] = 1.0f - dx;
    columns->sampled = c + 1;
  }
  return x;
}

// One row's sampled columns through a lanes variant.
template <typename Ops>
void BilinearRowLanes(const BilinearRow& row, const BilinearColumns& columns, uint32_t* out) {
  const float ey = row.rest;
  const float dy = row.fraction;
  for (int32_t c = 0; c < columns.sampled; ++c) {
    const float ex = columns.rest[c];
    const float dx = columns.fraction[c];
    const float w00 = ex * ey;
    const float w10 = dx * ey;
    const float w01 = ex * dy;
    const float w11 = dx * dy;
    const uint32_t* p = row.low + columns.index[c];
    const uint32_t* q = row.high + columns.index[c];
    const typename Ops::Lanes sum =
        Ops::Add(Ops::Add(Ops::Add(Ops::Scale(Ops::Of(p[0]), w00), Ops::Scale(Ops::Of(p[1]), w10)),
                          Ops::Scale(Ops::Of(q[0]), w01)),
                 Ops::Scale(Ops::Of(q[1]), w11));
    out[c] = Ops::Pack(sum);
  }
}

#if PIXEL_LANES_AVX
using pixel_lanes_avx::PixelLanesLoad;
using pixel_lanes_avx::PixelLanesTruncate;

// The weights of one chunk of columns, widened to double: four float
// products at a time (the same roundings as one at a time), then exact
// conversions.
struct BilinearWeights {
  double w00[BILINEAR_WEIGHT_CHUNK];
  double w10[BILINEAR_WEIGHT_CHUNK];
  double w01[BILINEAR_WEIGHT_CHUNK];
  double w11[BILINEAR_WEIGHT_CHUNK];
};

PIXEL_LANES_AVX_TARGET void BilinearWeighChunk(BilinearWeights* w, const float* rest,
                                               const float* fraction, float ey, float dy,
                                               int32_t count) {
  const __m128 vey = _mm_set1_ps(ey);
  const __m128 vdy = _mm_set1_ps(dy);
  int32_t c = 0;
  for (; c + 4 <= count; c += 4) {
    const __m128 ex = _mm_loadu_ps(rest + c);
    const __m128 dx = _mm_loadu_ps(fraction + c);
    _mm256_storeu_pd(w->w00 + c, _mm256_cvtps_pd(_mm_mul_ps(ex, vey)));
    _mm256_storeu_pd(w->w10 + c, _mm256_cvtps_pd(_mm_mul_ps(dx, vey)));
    _mm256_storeu_pd(w->w01 + c, _mm256_cvtps_pd(_mm_mul_ps(ex, vdy)));
    _mm256_storeu_pd(w->w11 + c, _mm256_cvtps_pd(_mm_mul_ps(dx, vdy)));
  }
  for (; c < count; ++c) {
    w->w00[c] = static_cast<double>(rest[c] * ey);
    w->w10[c] = static_cast<double>(fraction[c] * ey);
    w->w01[c] = static_cast<double>(rest[c] * dy);
    w->w11[c] = static_cast<double>(fraction[c] * dy);
  }
}

// One pixel: the four lanes of ((b00 * w00 + b10 * w10) + b01 * w01) +
// b11 * w11, truncated.
PIXEL_LANES_AVX_TARGET inline __m128i BilinearPixelAvx(const uint32_t* p, const uint32_t* q,
                                                       const BilinearWeights& w, int32_t c) {
  __m256d sum = _mm256_mul_pd(PixelLanesLoad(p), _mm256_broadcast_sd(w.w00 + c));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(PixelLanesLoad(p + 1), _mm256_broadcast_sd(w.w10 + c)));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(PixelLanesLoad(q), _mm256_broadcast_sd(w.w01 + c)));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(PixelLanesLoad(q + 1), _mm256_broadcast_sd(w.w11 + c)));
  return PixelLanesTruncate(sum);
}

// Where a chunk's columns read no more source columns than it has pixels
// plus two (enlarging, or keeping the size), neighbouring target pixels share
// their source pixels: the two source rows under the chunk are widened to
// double once, and each target pixel reads its four neighbours from there.
constexpr int32_t BILINEAR_WIDE_COLUMNS = BILINEAR_WEIGHT_CHUNK + 2;

PIXEL_LANES_AVX_TARGET void BilinearWiden(double* out, const uint32_t* row, int32_t count) {
  for (int32_t k = 0; k < count; ++k) _mm256_storeu_pd(out + 4 * k, PixelLanesLoad(row + k));
}

// One pixel from widened rows, at offset `at` (in doubles) of its left
// neighbours: the same products and sums as BilinearPixelAvx.
PIXEL_LANES_AVX_TARGET inline __m128i BilinearWidePixelAvx(const double* low, const double* high,
                                                           const BilinearWeights& w, int32_t c,
                                                           int32_t at) {
  __m256d sum = _mm256_mul_pd(_mm256_loadu_pd(low + at), _mm256_broadcast_sd(w.w00 + c));
  sum = _mm256_add_pd(sum,
                      _mm256_mul_pd(_mm256_loadu_pd(low + at + 4), _mm256_broadcast_sd(w.w10 + c)));
  sum =
      _mm256_add_pd(sum, _mm256_mul_pd(_mm256_loadu_pd(high + at), _mm256_broadcast_sd(w.w01 + c)));
  sum = _mm256_add_pd(
      sum, _mm256_mul_pd(_mm256_loadu_pd(high + at + 4), _mm256_broadcast_sd(w.w11 + c)));
  return PixelLanesTruncate(sum);
}

PIXEL_LANES_AVX_TARGET void BilinearRowAvx(const BilinearRow& row, const BilinearColumns& columns,
                                           uint32_t* out) {
  BilinearWeights w;
  double low[4 * BILINEAR_WIDE_COLUMNS];
  double high[4 * BILINEAR_WIDE_COLUMNS];
  for (int32_t c0 = 0; c0 < columns.sampled; c0 += BILINEAR_WEIGHT_CHUNK) {
    const int32_t count =
        columns.sampled - c0 < BILINEAR_WEIGHT_CHUNK ? columns.sampled - c0 : BILINEAR_WEIGHT_CHUNK;
    BilinearWeighChunk(&w, columns.rest + c0, columns.fraction + c0, row.rest, row.fraction, count);
    const int32_t* index = columns.index + c0;
    uint32_t* at = out + c0;
    // Columns only grow, so the chunk reads source columns index[0] to
    // index[count - 1] + 1.
    const int32_t base = index[0];
    const int32_t extent = index[count - 1] + 2 - base;
    int32_t c = 0;
    if (extent <= BILINEAR_WIDE_COLUMNS) {
      BilinearWiden(low, row.low + base, extent);
      BilinearWiden(high, row.high + base, extent);
      for (; c + 4 <= count; c += 4) {
        const __m128i a = BilinearWidePixelAvx(low, high, w, c, 4 * (index[c] - base));
        const __m128i b = BilinearWidePixelAvx(low, high, w, c + 1, 4 * (index[c + 1] - base));
        const __m128i d = BilinearWidePixelAvx(low, high, w, c + 2, 4 * (index[c + 2] - base));
        const __m128i e = BilinearWidePixelAvx(low, high, w, c + 3, 4 * (index[c + 3] - base));
        pixel_lanes_avx::PixelLanesStoreFour(at + c, a, b, d, e);
      }
      for (; c < count; ++c)
        at[c] = pixel_lanes_avx::PixelLanesPackOne(
            BilinearWidePixelAvx(low, high, w, c, 4 * (index[c] - base)));
      continue;
    }
    for (; c + 4 <= count; c += 4) {
      const __m128i a = BilinearPixelAvx(row.low + index[c], row.high + index[c], w, c);
      const __m128i b = BilinearPixelAvx(row.low + index[c + 1], row.high + index[c + 1], w, c + 1);
      const __m128i d = BilinearPixelAvx(row.low + index[c + 2], row.high + index[c + 2], w, c + 2);
      const __m128i e = BilinearPixelAvx(row.low + index[c + 3], row.high + index[c + 3], w, c + 3);
      pixel_lanes_avx::PixelLanesStoreFour(at + c, a, b, d, e);
    }
    for (; c < count; ++c)
      at[c] = pixel_lanes_avx::PixelLanesPackOne(
          BilinearPixelAvx(row.low + index[c], row.high + index[c], w, c));
  }
}
#endif

void BilinearSampleRow(ResizePath path, const BilinearRow& row, const BilinearColumns& columns,
                       uint32_t* out) {
  switch (path) {
#if PIXEL_LANES_AVX
    case ResizePath::Avx:
      BilinearRowAvx(row, columns, out);
      return;
#endif
#if defined(__SSE2__)
    case ResizePath::Sse2:
      BilinearRowLanes<PixelLanesSse2Ops>(row, columns, out);
      return;
#endif
    default:
      BilinearRowLanes<PixelLanesPortableOps>(row, columns, out);
      return;
  }
}

void ResizeBilinearTabled(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizePath path) {
  if (!image->pixels || newWidth < 2 || newHeight < 2) return;
  PixelImage resized{};
  if (!PixelImageAllocate(&resized, newWidth, newHeight)) return;

  const int32_t width = image->width;
  const int32_t height = image->height;
  const size_t stride = static_cast<size_t>(width);
  const size_t outStride = static_cast<size_t>(newWidth);
  const auto sx = static_cast<float>(static_cast<double>(width) / newWidth);
  const auto sy = static_cast<float>(static_cast<double>(height) / newHeight);
  const auto lastX = static_cast<float>(width - 1);
  const auto lastY = static_cast<float>(height - 1);

  BilinearColumns columns;
  float batchX = 0.25f * sx;
  for (int32_t c0 = 0; c0 < newWidth; c0 += BILINEAR_COLUMN_BATCH) {
    const int32_t count =
        newWidth - c0 < BILINEAR_COLUMN_BATCH ? newWidth - c0 : BILINEAR_COLUMN_BATCH;
    batchX = BilinearTableColumns(&columns, batchX, sx, lastX, count);
    const size_t blank = static_cast<size_t>(count - columns.sampled) * sizeof(uint32_t);
    float y = 0.25f * sy;
    for (int32_t r = 0; r < newHeight; ++r, y = y + sy) {
      uint32_t* out = resized.pixels + static_cast<size_t>(r) * outStride + c0;
      if (y >= lastY) {
        memset(out, 0, static_cast<size_t>(count) * sizeof(uint32_t));
        continue;
      }
      const auto iy = static_cast<int32_t>(y);
      const float dy = y - static_cast<float>(iy);
      BilinearRow row;
      row.low = image->pixels + static_cast<size_t>(iy) * stride;
      row.high = row.low + stride;
      row.fraction = dy;
      row.rest = 1.0f - dy;
      BilinearSampleRow(path, row, columns, out);
      if (blank) memset(out + columns.sampled, 0, blank);
    }
  }

  PixelImageRelease(image);
  *image = resized;
}

}  // namespace

bool ResizeBilinearOnPath(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizePath path) {
  if (!ResizePathAvailable(path)) return false;
  ResizeBilinearTabled(image, newWidth, newHeight, path);
  return true;
}

void ResizeBilinear(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeBilinearTabled(image, newWidth, newHeight, ResizeChosenPath());
}
