// The fast row routines of PngUnfilterRows: the same filters as
// PngUnfilterRowReference, to the same bytes, with loops specialised by the
// filter distance, a branch-free Paeth, SSE2 where the target has it, two
// Average or Paeth rows at once, and row converters and a pixel scatter
// that move whole pixels. The routines around the Paeth predictor
// (png_unfilter_lanes_impl.h) are built twice, for SSE2 and for SSE4.1;
// PngRowKernelsFor lists the kernels they make up.
//
// Bounds: `raw` and `prev` (either may lie inside rawData) are read only
// inside their n bytes, whole 16-byte blocks first and the rest byte by
// byte. `out` is a row buffer with 8 bytes to spare behind its n, which the
// pixel steps of distances 3 and 6 write into (a 4- or 8-byte store for a
// 3- or 6-byte pixel). Converters write exactly their bytes: the bitmap has
// no room to spare.

#include <cstring>

#include "png/png_geometry.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_converters_simd.h"
#include "png/rows/png_row_walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
// for functions built for SSSE3 or SSE4.1 and chosen at run time
#include <smmintrin.h>
#include <tmmintrin.h>
#endif

namespace {

constexpr uint8_t FILTER_NONE = 0;
constexpr uint8_t FILTER_SUB = 1;
constexpr uint8_t FILTER_UP = 2;
constexpr uint8_t FILTER_AVERAGE = 3;
constexpr uint8_t FILTER_PAETH = 4;

inline uint8_t Add(uint8_t x, uint32_t y) {
  return static_cast<uint8_t>(x + y);
}

// ---- Reading the raw row ----------------------------------------------------------

// The swapped routines (SWAP true, D 3 or 4: 8-bit RGB and RGBA rows) read
// the raw row with red and blue exchanged in every pixel and so make the
// bitmap's blue-green-red row straight away. Every filter takes byte j
// from byte j of the raw row, of the row above and of the pixel to the
// left, so the same exchange in the raw row and in the row above (which
// the walk made swapped already) is the exchange in the result.
template <uint32_t D, bool SWAP>
inline uint32_t RawIndex(uint32_t j) {
  if constexpr (!SWAP) {
    return j;
  } else if constexpr (D == 4) {
    return (j & 1) ? j : j ^ 2;
  } else {
    static_assert(D == 3);
    const uint32_t k = j % 3;
    return k == 0 ? j + 2 : k == 2 ? j - 2 : j;
  }
}

template <uint32_t D, bool SWAP>
inline uint8_t Raw(const uint8_t* raw, uint32_t j) {
  return raw[RawIndex<D, SWAP>(j)];
}

// ---- Portable loops, the distance a constant ----------------------------------

template <uint32_t D, bool SWAP>
void SubRow(const uint8_t* raw, uint8_t* out, uint32_t n) {
  const uint32_t lead = D < n ? D : n;
  for (uint32_t j = 0; j < lead; ++j) out[j] = Raw<D, SWAP>(raw, j);
  for (uint32_t j = lead; j < n; ++j) out[j] = Add(Raw<D, SWAP>(raw, j), out[j - D]);
}

// Without a row above: raw + (left >> 1).
template <uint32_t D, bool SWAP>
void AverageFirstRow(const uint8_t* raw, uint8_t* out, uint32_t n) {
  const uint32_t lead = D < n ? D : n;
  for (uint32_t j = 0; j < lead; ++j) out[j] = Raw<D, SWAP>(raw, j);
  for (uint32_t j = lead; j < n; ++j) out[j] = Add(Raw<D, SWAP>(raw, j), out[j - D] >> 1);
}

template <uint32_t D, bool SWAP>
void AverageRowPortable(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t from,
                        uint32_t n) {
  for (uint32_t j = from; j < n; ++j) {
    out[j] = Add(Raw<D, SWAP>(raw, j), (uint32_t{out[j - D]} + prev[j]) >> 1);
  }
}

template <uint32_t D, bool SWAP>
void PaethRowPortable(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t from,
                      uint32_t n) {
  for (uint32_t j = from; j < n; ++j) {
    out[j] = Add(Raw<D, SWAP>(raw, j), PngPaethPredictBranchFree(out[j - D], prev[j], prev[j - D]));
  }
}

#if defined(__SSE2__)

// ---- SSE2 -----------------------------------------------------------------------

// Sub for a distance of 1, 2, 4 or 8: a prefix sum of pixels within each
// 16-byte block (shifts by D, 2D, ... bytes), plus the last pixel of the
// block before, repeated across the block.
template <uint32_t D>
__m128i LastPixelRepeated(__m128i block) {
  if constexpr (D == 8) return _mm_shuffle_epi32(block, 0xEE);
  if constexpr (D == 4) return _mm_shuffle_epi32(block, 0xFF);
  if constexpr (D == 2) {
    return _mm_shuffle_epi32(_mm_shufflehi_epi16(block, 0xFF), 0xFF);
  }
  // D == 1: the top byte into every byte.
  __m128i top = _mm_srli_si128(block, 15);
  top = _mm_unpacklo_epi8(top, top);
  top = _mm_unpacklo_epi16(top, top);
  return _mm_shuffle_epi32(top, 0x00);
}

// Sub for a distance of 3 or 6: 12 bytes a step (four or two pixels),
// loaded and stored as 16 while the 16 stay inside the row; the 4 bytes
// past the 12 are written again by the next step or the byte loop. The
// block's own prefix sum does not wait for the block before: repeating a
// pixel is linear mod 256, so the carry into the next block is this
// block's carry plus its own last pixel repeated, one add on the chain.
template <uint32_t D>
__m128i OwnLastPixelRepeated(__m128i sums) {
  // Bytes 12 - D .. 11 to the bottom, the rest cleared, then doubled up.
  __m128i p = _mm_srli_si128(_mm_slli_si128(sums, 4), 16 - D);
  p = _mm_add_epi8(p, _mm_slli_si128(p, D));
  if constexpr (D == 3) p = _mm_add_epi8(p, _mm_slli_si128(p, 2 * D));
  return p;
}

// One pixel of D bytes (3, 4, 6 or 8) as 16-bit lanes, and back. Pixels of
// 3 and 6 bytes are read as 4 and 8: only where the wider read stays
// inside the row.
template <uint32_t D>
inline __m128i LoadPixel(const uint8_t* p) {
  if constexpr (D <= 4) {
    uint32_t v;
    memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
  } else {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
  }
}

// Stores the pixel's bytes from 16-bit lanes; 3 and 6 byte pixels store 4
// and 8 bytes, the extra ones into the next pixel's place or the spare
// bytes behind the row.
template <uint32_t D>
inline void StorePixel(uint8_t* p, __m128i lanes) {
  __m128i bytes = _mm_packus_epi16(lanes, lanes);
  if constexpr (D <= 4) {
    uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    memcpy(p, &v, 4);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  }
}

// A raw pixel as LoadPixel reads it, swapped: lanes 0 and 2 change places.
template <uint32_t D, bool SWAP>
inline __m128i RawPixel(const uint8_t* raw, uint32_t j) {
  const __m128i x = LoadPixel<D>(raw + j);
  if constexpr (SWAP) return _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 0, 1, 2));
  return x;
}

// x plus the Average predictor (a + b) >> 1, the sum in 16 bits so that 255
// and 255 halve to 255; lanes of bytes in and out.
inline __m128i AverageAdd(__m128i x, __m128i a, __m128i b) {
  return _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
}

// Average with a row above, the same way.
template <uint32_t D, bool SWAP>
void AverageRowLanes(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t n) {
  constexpr uint32_t WIDE = D <= 4 ? 4 : 8;
  uint32_t j = D;
  if (j + WIDE <= n) {
    __m128i a = LoadPixel<D>(out);
    for (; j + WIDE <= n; j += D) {
      const __m128i b = LoadPixel<D>(prev + j);
      const __m128i x = RawPixel<D, SWAP>(raw, j);
      a = AverageAdd(x, a, b);
      StorePixel<D>(out + j, a);
    }
  }
  AverageRowPortable<D, SWAP>(raw, prev, out, j, n);
}

// Two Average or two Paeth rows at once, the second a pixel behind the
// first: pixel k of row 0 and pixel k - 1 of row 1 in one step, since the
// latter's up and upleft are row 0's pixels k - 1 and k - 2, both made
// already. The two rows' dependency chains then run side by side. Pixels
// 0 of both rows and pixel 1 of row 0 come first (no left neighbour, or
// row 1 not yet started); the pixels whose wide reads would pass the
// row's end are left to the portable loop, row 0's first since row 1's
// need them.
template <uint32_t D, uint8_t T, bool SWAP>
void PairRowPortable(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t from,
                     uint32_t n) {
  if constexpr (T == FILTER_PAETH) {
    PaethRowPortable<D, SWAP>(raw, prev, out, from, n);
  } else {
    AverageRowPortable<D, SWAP>(raw, prev, out, from, n);
  }
}

// Bytes without a left neighbour: Paeth chooses up, Average halves it.
template <uint32_t D, uint8_t T, bool SWAP>
void PairLeadBytes(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t lead) {
  for (uint32_t j = 0; j < lead; ++j) {
    out[j] = Add(Raw<D, SWAP>(raw, j), T == FILTER_PAETH ? prev[j] : prev[j] >> 1);
  }
}

template <uint32_t D, uint8_t T, bool SWAP>
void PairLead(const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prev, uint8_t* out0,
              uint8_t* out1, uint32_t n) {
  const uint32_t lead = D < n ? D : n;
  PairLeadBytes<D, T, SWAP>(raw0, prev, out0, lead);
  PairRowPortable<D, T, SWAP>(raw0, prev, out0, lead, 2 * D < n ? 2 * D : n);
  PairLeadBytes<D, T, SWAP>(raw1, out0, out1, lead);
}

template <uint32_t D, uint8_t T, bool SWAP>
void PairTail(const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prev, uint8_t* out0,
              uint8_t* out1, uint32_t n, uint32_t k) {
  PairRowPortable<D, T, SWAP>(raw0, prev, out0, k * D, n);
  PairRowPortable<D, T, SWAP>(raw1, out0, out1, (k - 1) * D, n);
}

#endif  // __SSE2__

template <uint32_t D, bool SWAP>
void AverageRow(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t n) {
  const uint32_t lead = D < n ? D : n;
  for (uint32_t j = 0; j < lead; ++j) out[j] = Add(Raw<D, SWAP>(raw, j), prev[j] >> 1);
#if defined(__SSE2__)
  if constexpr (D >= 3) {
    AverageRowLanes<D, SWAP>(raw, prev, out, n);
    return;
  }
#endif
  AverageRowPortable<D, SWAP>(raw, prev, out, lead, n);
}

// ---- The routines built per level ---------------------------------------------

namespace base {
#define QUORVEL_ROW_LANES_TARGET
#define QUORVEL_ROW_LANES_SSE41 0
#include "png/rows/png_unfilter_lanes_impl.h"
#undef QUORVEL_ROW_LANES_TARGET
#undef QUORVEL_ROW_LANES_SSE41
}  // namespace base

#if defined(__SSE2__) && defined(__GNUC__)
#define QUORVEL_HAVE_SSE41_ROWS 1
namespace sse41 {
#define QUORVEL_ROW_LANES_TARGET [[gnu::target("sse4.1")]]
#define QUORVEL_ROW_LANES_SSE41 1
#include "png/rows/png_unfilter_lanes_impl.h"
#undef QUORVEL_ROW_LANES_TARGET
#undef QUORVEL_ROW_LANES_SSE41
}  // namespace sse41
#endif

// ---- Converters and the pixel scatter --------------------------------------------

// Red and blue change places in every 4-byte pixel; green and alpha stay.
uint32_t RowRgbaToBgraFast(const uint8_t* source, uint32_t count, uint8_t* destination) {
  const uint32_t n = count / 4 * 4;
  uint32_t i = 0;
#if defined(__SSE2__)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    const __m128i red = _mm_and_si128(x, low);
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(x, 16), low);
    const __m128i y =
        _mm_or_si128(_mm_and_si128(x, keep), _mm_or_si128(_mm_slli_epi32(red, 16), blue));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), y);
  }
#endif
  for (; i < n; i += 4) {
    uint32_t p;
    memcpy(&p, source + i, 4);
    p = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    memcpy(destination + i, &p, 4);
  }
  return n;
}

#if defined(__SSE2__) && defined(__GNUC__)
#define QUORVEL_HAVE_SSSE3_ROWS 1

// Red and blue change places in every pixel of B = 3 or 4 bytes, one
// shuffle for the whole pixels of a 16-byte block (five or four). For B = 3
// 16 bytes are stored for 15, the 16th (the next pixel's red) written again
// by the next step; the last stores stay inside the row's `count` bytes.
template <uint32_t B>
[[gnu::target("ssse3")]] uint32_t RowSwapRedBlueSsse3(const uint8_t* source, uint32_t count,
                                                      uint8_t* destination) {
  static_assert(B == 3 || B == 4);
  constexpr uint32_t STEP = 16 / B * B;
  const __m128i order = B == 3
                            ? _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15)
                            : _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const uint32_t n = count / B * B;
  uint32_t i = 0;
  for (; i + 16 <= n; i += STEP) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_shuffle_epi8(x, order));
  }
  for (; i < n; i += B) {
    destination[i] = source[i + 2];
    destination[i + 1] = source[i + 1];
    destination[i + 2] = source[i];
    if constexpr (B == 4) destination[i + 3] = source[i + 3];
  }
  return n;
}
#endif

// The converters of the fast kernels: the reference's, but for the two
// that swap red and blue, which move whole pixels; with SSSE3 those are one
// shuffle a block.
PngRowConverter FastConverter(PngPixelFormat format) {
  const PngRowConverter reference = PngConverterTable[format & 0xFF];
  return reference == RowRgbaToBgra ? RowRgbaToBgraFast : reference;
}

#if defined(QUORVEL_HAVE_SSSE3_ROWS)
PngRowConverter Ssse3Converter(PngPixelFormat format) {
  const PngRowConverter reference = PngConverterTable[format & 0xFF];
  if (reference == RowRgbaToBgra) return RowSwapRedBlueSsse3<4>;
  if (reference == RowRgbToBgr) return RowSwapRedBlueSsse3<3>;
#if defined(QUORVEL_PNG_ROWS_SSSE3)
  if (reference == RowFirstOfTwo) return RowFirstOfTwoSsse3;
  if (reference == RowFirstOfFour) return RowFirstOfFourSsse3;
  if (reference == RowRgb16ToBgr) return RowRgb16ToBgrSsse3;
  if (reference == RowRgba16ToBgra) return RowRgba16ToBgraSsse3;
#endif
  return reference;
}
#endif

#if defined(QUORVEL_HAVE_SSE41_ROWS) && defined(QUORVEL_PNG_ROWS_SSSE3) && \
    defined(QUORVEL_PNG_ROWS_AVX2)
#define QUORVEL_HAVE_AVX2_ROWS 1
// The AVX2 converters where a 32-byte step serves; the 3-byte pixels of
// the RGB rows cross the halves of a 32-byte register, and keep SSSE3's.
PngRowConverter Avx2Converter(PngPixelFormat format) {
  const PngRowConverter reference = PngConverterTable[format & 0xFF];
  if (reference == RowRgbaToBgra) return RowRgbaToBgraAvx2;
  if (reference == RowFirstOfTwo) return RowFirstOfTwoAvx2;
  if (reference == RowFirstOfFour) return RowFirstOfFourAvx2;
  if (reference == RowRgba16ToBgra) return RowRgba16ToBgraAvx2;
  return Ssse3Converter(format);
}
#endif

// Whole pixels of B bytes to their places in the image row: the same
// placing and bound as PngScatterBytes.
template <uint32_t B>
void ScatterPixels(int pass, uint32_t stride, const uint8_t* passRow, uint32_t count,
                   uint8_t* destination) {
  const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
  const uint32_t pixels = count / B;
  if (p.xShift == 0) {
    // Pass 7 holds whole image rows.
    const uint64_t room = stride / B;
    const uint64_t n = pixels < room ? pixels : room;
    memcpy(destination, passRow, static_cast<size_t>(n) * B);
    return;
  }
  const uint64_t step = uint64_t{B} << p.xShift;
  uint64_t offset = uint64_t{B} * p.xStart;
  for (uint32_t j = 0; j < pixels && offset + B <= stride; ++j, offset += step) {
    memcpy(destination + offset, passRow + static_cast<size_t>(j) * B, B);
  }
}

void ScatterBytesFast(int pass, uint32_t outputBitsPerPixel, uint32_t stride,
                      const uint8_t* passRow, uint32_t count, uint8_t* destination) {
  switch (outputBitsPerPixel) {
    case 32:
      ScatterPixels<4>(pass, stride, passRow, count, destination);
      return;
    case 24:
      ScatterPixels<3>(pass, stride, passRow, count, destination);
      return;
    case 8:
      ScatterPixels<1>(pass, stride, passRow, count, destination);
      return;
    default:
      PngScatterBytes(pass, outputBitsPerPixel, stride, passRow, count, destination);
  }
}

constexpr PngRowKernel FAST_KERNEL = {
    {base::UnfilterRowFastImpl, FastConverter, ScatterBytesFast, base::RowPairFastImpl,
     base::UnfilterRowSwappedImpl, base::RowPairSwappedImpl},
    base::PaethPredictMany};
#if defined(QUORVEL_HAVE_SSSE3_ROWS)
constexpr PngRowKernel SSSE3_KERNEL = {
    {base::UnfilterRowFastImpl, Ssse3Converter, ScatterBytesFast, base::RowPairFastImpl,
     base::UnfilterRowSwappedImpl, base::RowPairSwappedImpl},
    base::PaethPredictMany};
#endif
#if defined(QUORVEL_HAVE_SSE41_ROWS)
constexpr PngRowKernel SSE41_KERNEL = {
    {sse41::UnfilterRowFastImpl, Ssse3Converter, ScatterBytesFast, sse41::RowPairFastImpl,
     sse41::UnfilterRowSwappedImpl, sse41::RowPairSwappedImpl},
    sse41::PaethPredictMany};
#endif

#if defined(QUORVEL_HAVE_AVX2_ROWS)
constexpr PngRowKernel AVX2_KERNEL = {
    {sse41::UnfilterRowFastImpl, Avx2Converter, ScatterBytesFast, sse41::RowPairFastImpl,
     sse41::UnfilterRowSwappedImpl, sse41::RowPairSwappedImpl},
    sse41::PaethPredictMany};
#endif

constexpr KernelEntry<const PngRowKernel*> ROW_KERNELS[] = {
#if defined(QUORVEL_HAVE_AVX2_ROWS)
    {"avx2", CPU_FEATURE_AVX2 | CPU_FEATURE_SSE41 | CPU_FEATURE_SSSE3, &AVX2_KERNEL},
#endif
#if defined(QUORVEL_HAVE_SSE41_ROWS)
    {"sse4.1", CPU_FEATURE_SSE41 | CPU_FEATURE_SSSE3, &SSE41_KERNEL},
#endif
#if defined(QUORVEL_HAVE_SSSE3_ROWS)
    {"ssse3", CPU_FEATURE_SSSE3, &SSSE3_KERNEL},
#endif
    {"fast", 0, &FAST_KERNEL},
    {"reference", 0, &PNG_ROW_KERNEL_REFERENCE},
};

}  // namespace

uint8_t PngPaethPredictBranchFree(uint8_t left, uint8_t up, uint8_t upLeft) {
  // pa = |up - upLeft|, pb = |left - upLeft|, pc = |left + up - 2 upLeft|;
  // left when pa <= pb and pa <= pc, else up when pb <= pc, else upLeft.
  // The choices become masks instead of branches.
  const int32_t a = left;
  const int32_t b = up;
  const int32_t c = upLeft;
  const int32_t p = b - c;
  const int32_t q = a - c;
  const int32_t r = p + q;
  const int32_t pa = (p ^ (p >> 31)) - (p >> 31);
  const int32_t pb = (q ^ (q >> 31)) - (q >> 31);
  const int32_t pc = (r ^ (r >> 31)) - (r >> 31);
  const int32_t notA = -static_cast<int32_t>((pa > pb) | (pa > pc));
  const int32_t useC = -static_cast<int32_t>(pb > pc);
  const int32_t bc = (c & useC) | (b & ~useC);
  return static_cast<uint8_t>((bc & notA) | (a & ~notA));
}

PngRowKernels PngRowKernelsFor(CpuFeatures features) {
  return KernelsAllowed<5>(ROW_KERNELS, features);
}

const PngRowPath* PngRowPathBest() {
  static const PngRowKernel* const best = PngRowKernelsFor(CpuFeaturesProbed()).Best().kernel;
  return &best->path;
}

int PngUnfilterRows(const PngDecoder* decoder, void* bits, uint32_t format) {
  return PngUnfilterRowsWith(decoder, bits, format, PngRowPathBest());
}
