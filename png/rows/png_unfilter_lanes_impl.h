// The fast row routines, written once for every level of the instruction
// set: png_unfilter_fast.cpp includes this file inside png_rows_fast, with
// QUORVEL_ROW_LANES_TARGET empty and QUORVEL_ROW_LANES_SSE41 0, and
// png_unfilter_sse41.cpp inside png_rows_sse41, with the attribute that
// builds a function for SSE4.1 and QUORVEL_ROW_LANES_SSE41 1 (SSSE3's
// absolute value and shuffle and SSE4.1's blend may be used);
// png_unfilter_avx2.cpp inside png_rows_avx2, for AVX2, with
// QUORVEL_ROW_LANES_AVX2 1 as well, which adds the four-row routine. Only
// the Paeth predictor and the red-blue exchange of raw blocks differ between
// the levels; the routines they sit in are copied so that they are inlined
// into their loops.
//
// Two Paeth or two Average rows are made at once where the walk finds them
// one after the other, the second a pixel behind the first, so that the
// two rows' chains from pixel to pixel run side by side; with AVX2 four.
//
// Everything but the five entry points at the end (png_unfilter_lanes.h,
// and the four-row one of png_row_kernels.h) has internal linkage, so each
// file's copies are its own, built with its own target. No include guard:
// included once by each of the three files, after <cstring> and the SSE2
// (and for SSE4.1 the SSSE3 and SSE4.1, for AVX2 all of these and AVX2's)
// intrinsics.

namespace {

// The pieces below the routines of each level carry no target of their
// own: they are inlined into those routines, which do.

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

// Two Average or two Paeth rows at once, the second LAG pixels (one or
// two) behind the first: pixel k of row 0 and pixel k - LAG of row 1 in one
// step, since the latter's up and upleft are row 0's pixels k - LAG and
// k - LAG - 1, both made already. The two rows' dependency chains then run
// side by side. Pixels 0 of both rows and pixels 1 to LAG of row 0 come
// first (no left neighbour, or row 1 not yet started); the pixels whose
// wide reads would pass the row's end are left to the portable loop, row
// 0's first since row 1's need them.
template <uint32_t D, uint8_t T, bool SWAP>
void PairRowPortable(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t from,
                     uint32_t n) {
  if constexpr (T == PNG_ROW_FILTER_PAETH) {
    PaethRowPortable<D, SWAP>(raw, prev, out, from, n);
  } else {
    AverageRowPortable<D, SWAP>(raw, prev, out, from, n);
  }
}

// Bytes without a left neighbour: Paeth chooses up, Average halves it.
template <uint32_t D, uint8_t T, bool SWAP>
void PairLeadBytes(const uint8_t* raw, const uint8_t* prev, uint8_t* out, uint32_t lead) {
  for (uint32_t j = 0; j < lead; ++j) {
    out[j] = Add(Raw<D, SWAP>(raw, j), T == PNG_ROW_FILTER_PAETH ? prev[j] : prev[j] >> 1);
  }
}

#endif  // __SSE2__

// ---- The routines built per level ---------------------------------------------

#if defined(__SSE2__)

QUORVEL_ROW_LANES_TARGET inline __m128i Abs16(__m128i x) {
#if QUORVEL_ROW_LANES_SSE41
  return _mm_abs_epi16(x);
#else
  return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
#endif
}

// Masks are whole 16-bit lanes, so a byte blend picks whole lanes.
QUORVEL_ROW_LANES_TARGET inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
#if QUORVEL_ROW_LANES_SSE41
  return _mm_blendv_epi8(no, yes, mask);
#else
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
#endif
}

// 16 raw bytes from j, a pixel's start; swapped, byte i of the block takes
// byte i + 2 (a red or blue byte that opens a pixel), i - 2 (one that closes
// it) or i (green, alpha). For D = 3 the 16th byte belongs to a pixel the
// block does not hold whole and comes out wrong: the callers make it again.
template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET inline __m128i RawBlock(const uint8_t* raw, uint32_t j) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + j));
  if constexpr (!SWAP) {
    return x;
  } else {
    static_assert(D == 3 || D == 4);
#if QUORVEL_ROW_LANES_SSE41
    // One shuffle where SSSE3's is at hand.
    const __m128i order = D == 4
                              ? _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                              : _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    return _mm_shuffle_epi8(x, order);
#endif
    const __m128i opens = D == 4
                              ? _mm_set1_epi32(0xFF)
                              : _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i closes = _mm_slli_si128(opens, 2);
    const __m128i stays = _mm_andnot_si128(_mm_or_si128(opens, closes), _mm_set1_epi8(-1));
    return _mm_or_si128(_mm_and_si128(x, stays),
                        _mm_or_si128(_mm_and_si128(_mm_srli_si128(x, 2), opens),
                                     _mm_and_si128(_mm_slli_si128(x, 2), closes)));
  }
}

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void SubRowBlocks(const uint8_t* raw, uint8_t* out, uint32_t n) {
  __m128i carry = _mm_setzero_si128();
  uint32_t j = 0;
  for (; j + 16 <= n; j += 16) {
    __m128i x = RawBlock<D, SWAP>(raw, j);
    x = _mm_add_epi8(x, _mm_slli_si128(x, D));
    if constexpr (D <= 4) x = _mm_add_epi8(x, _mm_slli_si128(x, 2 * D));
    if constexpr (D <= 2) x = _mm_add_epi8(x, _mm_slli_si128(x, 4 * D));
    if constexpr (D <= 1) x = _mm_add_epi8(x, _mm_slli_si128(x, 8 * D));
    x = _mm_add_epi8(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), x);
    carry = LastPixelRepeated<D>(x);
  }
  const uint32_t lead = j == 0 ? (D < n ? D : n) : 0;
  for (uint32_t k = 0; k < lead; ++k) out[k] = Raw<D, SWAP>(raw, k);
  for (uint32_t k = j + lead; k < n; ++k) out[k] = Add(Raw<D, SWAP>(raw, k), out[k - D]);
}

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void SubRowTwelves(const uint8_t* raw, uint8_t* out, uint32_t n) {
  __m128i carry = _mm_setzero_si128();
  uint32_t j = 0;
  for (; j + 16 <= n; j += 12) {
    __m128i x = RawBlock<D, SWAP>(raw, j);
    x = _mm_add_epi8(x, _mm_slli_si128(x, D));
    if constexpr (D == 3) x = _mm_add_epi8(x, _mm_slli_si128(x, 2 * D));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_add_epi8(x, carry));
    carry = _mm_add_epi8(carry, OwnLastPixelRepeated<D>(x));
  }
  const uint32_t lead = j == 0 ? (D < n ? D : n) : 0;
  for (uint32_t k = 0; k < lead; ++k) out[k] = Raw<D, SWAP>(raw, k);
  for (uint32_t k = j + lead; k < n; ++k) out[k] = Add(Raw<D, SWAP>(raw, k), out[k - D]);
}

#endif  // __SSE2__

// The step from block to block of a swapped row: whole pixels, 16 bytes
// for D = 4 and 12 for D = 3 (16 loaded and stored, the last 4 made again
// by the next step or the byte loop).
template <uint32_t D, bool SWAP>
inline constexpr uint32_t BLOCK_STEP = SWAP&& D == 3 ? 12 : 16;

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void UpRow(const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                    uint32_t n) {
  uint32_t j = 0;
#if defined(__SSE2__)
  for (; j + 16 <= n; j += BLOCK_STEP<D, SWAP>) {
    __m128i r = RawBlock<D, SWAP>(raw, j);
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_add_epi8(r, p));
  }
#endif
  for (; j < n; ++j) out[j] = Add(Raw<D, SWAP>(raw, j), prev[j]);
}

// Up and None without a row above.
template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void CopyRow(const uint8_t* raw, uint8_t* out, uint32_t n) {
  if constexpr (!SWAP) {
    memcpy(out, raw, n);
  } else {
    uint32_t j = 0;
#if defined(__SSE2__)
    for (; j + 16 <= n; j += BLOCK_STEP<D, SWAP>) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), RawBlock<D, SWAP>(raw, j));
    }
#endif
    for (; j < n; ++j) out[j] = Raw<D, SWAP>(raw, j);
  }
}

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void SubRowBest(const uint8_t* raw, uint8_t* out, uint32_t n) {
#if defined(__SSE2__)
  if constexpr (D == 1 || D == 2 || D == 4 || D == 8) {
    SubRowBlocks<D, SWAP>(raw, out, n);
    return;
  }
  if constexpr (D == 3 || D == 6) {
    SubRowTwelves<D, SWAP>(raw, out, n);
    return;
  }
#endif
  SubRow<D, SWAP>(raw, out, n);
}

#if defined(__SSE2__)

// x plus the branch-free Paeth predictor of (a, b, c) (the choices of
// PngPaethPredictBranchFree), lanes of bytes in, lanes of bytes out. The
// predictor is c plus one of q = a - c, p = b - c or 0, so x + c is summed
// beside the choice, and the choice is a mask of q's or p's low bytes: two
// steps fewer behind the last comparison than choosing among a, b and c
// and then masking the 16-bit sum. The byte adds leave the high bytes
// clear.
QUORVEL_ROW_LANES_TARGET inline __m128i PaethAdd(__m128i x, __m128i a, __m128i b, __m128i c) {
  const __m128i low = _mm_set1_epi16(0xFF);
  const __m128i p = _mm_sub_epi16(b, c);
  const __m128i q = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(p);
  const __m128i pb = Abs16(q);
  const __m128i pc = Abs16(_mm_add_epi16(p, q));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i upOrNone = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_and_si128(p, low));
  const __m128i choice = Select(notA, upOrNone, _mm_and_si128(q, low));
  return _mm_add_epi8(_mm_add_epi8(x, c), choice);
}

// Paeth for pixels of one or two bytes, too small for lanes. With the row
// above fixed, the predictor is a function of the left byte a alone: for
// p = up - upLeft, m = |p| and h = m / 2, it is upLeft for a in one range
// and up for a in the range beside it, and a itself outside both:
//   p > 0: upLeft for a in [upLeft - 2m + 1, upLeft - h - 1], up for
//          a in [upLeft - h, upLeft + m - 1];
//   p < 0: up for a in [upLeft - m + 1, upLeft + h], upLeft for
//          a in [upLeft + h + 1, upLeft + 2m - 1];
//   p = 0: a.
// The ranges of 16 bytes are found at once in lanes; what is left on the
// chain from byte to byte is two range tests, two selections and the add,
// against the dozen steps of the predictor.
struct PaethRanges {
  alignas(16) int16_t upLow[16];
  alignas(16) int16_t upWidth[16];
  alignas(16) int16_t upLeftLow[16];
  alignas(16) int16_t upLeftWidth[16];
  // The byte each choice of up or upLeft makes, so that the chain only
  // picks one.
  alignas(16) uint8_t withUp[16];
  alignas(16) uint8_t withUpLeft[16];
};

QUORVEL_ROW_LANES_TARGET inline void PaethRangesOfLanes(__m128i b, __m128i c, PaethRanges* r,
                                                        uint32_t at) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i p = _mm_sub_epi16(b, c);
  const __m128i m = Abs16(p);
  const __m128i below = _mm_srai_epi16(p, 15);
  const __m128i h = _mm_srli_epi16(m, 1);
  const __m128i twiceM = _mm_add_epi16(m, m);
  const __m128i upLow = Select(below, _mm_add_epi16(_mm_sub_epi16(c, m), one), _mm_sub_epi16(c, h));
  const __m128i upLeftLow = Select(below, _mm_add_epi16(_mm_add_epi16(c, h), one),
                                   _mm_add_epi16(_mm_sub_epi16(c, twiceM), one));
  _mm_store_si128(reinterpret_cast<__m128i*>(r->upLow + at), upLow);
  _mm_store_si128(reinterpret_cast<__m128i*>(r->upWidth + at), _mm_add_epi16(m, h));
  _mm_store_si128(reinterpret_cast<__m128i*>(r->upLeftLow + at), upLeftLow);
  // 2m - h - 1, and no range at all where m is 0.
  _mm_store_si128(reinterpret_cast<__m128i*>(r->upLeftWidth + at),
                  _mm_subs_epu16(_mm_sub_epi16(twiceM, h), one));
}

// The ranges of the `count` bytes from j (at most 16), up to 16 + D bytes
// of the row above from j - D and `count` raw bytes from j; a short block is
// read from a copy, so that no read passes the row.
template <uint32_t D>
QUORVEL_ROW_LANES_TARGET inline void PaethRangesOf(const uint8_t* raw, const uint8_t* prev,
                                                   uint32_t j, uint32_t count, PaethRanges* r) {
  const __m128i zero = _mm_setzero_si128();
  __m128i b;
  __m128i c;
  __m128i x;
  if (count == 16) {
    b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + j));
    c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + j - D));
    x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + j));
  } else {
    uint8_t block[16 + D] = {};
    uint8_t rawBlock[16] = {};
    memcpy(block, prev + j - D, count + D);
    memcpy(rawBlock, raw + j, count);
    b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + D));
    c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rawBlock));
  }
  PaethRangesOfLanes(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero), r, 0);
  PaethRangesOfLanes(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero), r, 8);
  _mm_store_si128(reinterpret_cast<__m128i*>(r->withUp), _mm_add_epi8(x, b));
  _mm_store_si128(reinterpret_cast<__m128i*>(r->withUpLeft), _mm_add_epi8(x, c));
  // The chain reads the ranges back one at a time: loads, where taking each
  // out of its register would cost more than the load.
  asm("" : "+m"(*r));
}

// The chain through `pixels` whole pixels from j; left holds the last
// pixel made, byte by byte, in registers where the loop is unrolled. From
// one byte to the next it is two range tests beside the add of the left
// byte, then two selections.
template <uint32_t D>
QUORVEL_ROW_LANES_TARGET inline void PaethChainRanges(const uint8_t* raw, uint8_t* out, uint32_t j,
                                                      const PaethRanges& r, uint32_t pixels,
                                                      uint32_t* left) {
#pragma GCC unroll 16
  for (uint32_t k = 0; k < pixels; ++k) {
    for (uint32_t l = 0; l < D; ++l) {
      const uint32_t i = k * D + l;
      const uint32_t a = left[l];
      // Both sums loaded before the tests, so that the choices are
      // selections rather than branches on the data.
      const uint32_t withUp = r.withUp[i];
      const uint32_t withUpLeft = r.withUpLeft[i];
      const bool inUp = static_cast<uint32_t>(a - r.upLow[i]) < static_cast<uint32_t>(r.upWidth[i]);
      const bool inUpLeft =
          static_cast<uint32_t>(a - r.upLeftLow[i]) < static_cast<uint32_t>(r.upLeftWidth[i]);
      uint32_t v = Add(raw[j + i], a);
      v = inUp ? withUp : v;
      v = inUpLeft ? withUpLeft : v;
      out[j + i] = static_cast<uint8_t>(v);
      left[l] = v;
    }
  }
}

// From the second pixel on; a last part pixel (a row of 2-byte pixels cut
// short, which only the tests make) is left to the portable loop.
template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void PaethRowRanges(const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                             uint32_t n) {
  static_assert(16 % D == 0, "a block holds whole pixels");
  static_assert(!SWAP, "rows of one or two bytes a pixel are never exchanged");
  uint32_t j = D;
  if (j < n) {
    uint32_t left[D];
    for (uint32_t l = 0; l < D; ++l) left[l] = out[l];
    PaethRanges r;
    for (; j + 16 <= n; j += 16) {
      PaethRangesOf<D>(raw, prev, j, 16, &r);
      PaethChainRanges<D>(raw, out, j, r, 16 / D, left);
    }
    const uint32_t pixels = (n - j) / D;
    if (pixels > 0) {
      PaethRangesOf<D>(raw, prev, j, pixels * D, &r);
      PaethChainRanges<D>(raw, out, j, r, pixels, left);
      j += pixels * D;
    }
  }
  PaethRowPortable<D, SWAP>(raw, prev, out, j, n);
}

template <uint8_t T>
QUORVEL_ROW_LANES_TARGET inline __m128i PairSum(__m128i x, __m128i a, __m128i b, __m128i c) {
  if constexpr (T == PNG_ROW_FILTER_PAETH) return PaethAdd(x, a, b, c);
  return AverageAdd(x, a, b);
}

// Average or Paeth, bytes `from` to `to` of a row of 3- to 8-byte pixels,
// after its first pixel, one pixel at a time in 16-bit lanes: whole rows
// that no pair takes, and the parts of rows that the pair and quad routines
// take on their own, before their lanes start and after they end. The
// pixels whose wide read or store would pass the row's end (n) go byte by
// byte. A 3- or 6-byte pixel stores one or two bytes into the next pixel's
// place, which is made after it.
template <uint32_t D, uint8_t T, bool SWAP>
QUORVEL_ROW_LANES_TARGET void RowLanes(const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                       uint32_t from, uint32_t to, uint32_t n) {
  constexpr uint32_t WIDE = D <= 4 ? 4 : 8;
  // The pixels from which a wide read stays inside the row, up to `to`.
  const uint32_t wideEnd = n < WIDE ? 0 : n - WIDE + 1;
  const uint32_t end = to < wideEnd ? to : wideEnd;
  uint32_t j = from;
  if (j < end) {
    __m128i a = LoadPixel<D>(out + j - D);
    __m128i c = LoadPixel<D>(prev + j - D);
    for (; j < end; j += D) {
      const __m128i b = LoadPixel<D>(prev + j);
      a = PairSum<T>(RawPixel<D, SWAP>(raw, j), a, b, c);
      StorePixel<D>(out + j, a);
      c = b;
    }
  }
  PairRowPortable<D, T, SWAP>(raw, prev, out, j, to);
}

// With row 1 LAG pixels behind row 0: pixel 0 of both rows, and row 0's
// pixels up to LAG.
template <uint32_t D, uint8_t T, bool SWAP, uint32_t LAG>
QUORVEL_ROW_LANES_TARGET void PairLead(const uint8_t* raw0, const uint8_t* raw1,
                                       const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                       uint32_t n) {
  const uint32_t lead = D < n ? D : n;
  PairLeadBytes<D, T, SWAP>(raw0, prev, out0, lead);
  RowLanes<D, T, SWAP>(raw0, prev, out0, lead, (LAG + 1) * D < n ? (LAG + 1) * D : n, n);
  PairLeadBytes<D, T, SWAP>(raw1, out0, out1, lead);
}

// Row 0 from pixel k on, row 1 from pixel k - LAG on.
template <uint32_t D, uint8_t T, bool SWAP, uint32_t LAG>
QUORVEL_ROW_LANES_TARGET void PairTail(const uint8_t* raw0, const uint8_t* raw1,
                                       const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                       uint32_t n, uint32_t k) {
  RowLanes<D, T, SWAP>(raw0, prev, out0, k * D, n, n);
  RowLanes<D, T, SWAP>(raw1, out0, out1, (k - LAG) * D, n, n);
}

// Pixels of 3 or 4 bytes: both rows' pixels in one register, row 0 in the
// low four lanes and row 1 in the high four, so one predictor serves both.
// Row 1 runs two pixels behind row 0, not one: its up is then the row 0
// pixel made a step before the last, kept in a register, and the chain
// from step to step runs through the left pixels alone.
template <uint32_t D, uint8_t T, bool SWAP>
QUORVEL_ROW_LANES_TARGET void PairHalves(const uint8_t* raw0, const uint8_t* raw1,
                                         const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                         uint32_t n) {
  constexpr uint32_t LAG = 2;
  PairLead<D, T, SWAP, LAG>(raw0, raw1, prev, out0, out1, n);
  uint32_t k = LAG + 1;
  if (k * D + 4 <= n) {
    const __m128i zero = _mm_setzero_si128();
    auto word = [](const uint8_t* p) {
      uint32_t v;
      memcpy(&v, p, 4);
      return _mm_cvtsi32_si128(static_cast<int>(v));
    };
    auto halves = [&](const uint8_t* low, const uint8_t* high) {
      return _mm_unpacklo_epi8(_mm_unpacklo_epi32(word(low), word(high)), zero);
    };
    __m128i a = halves(out0 + 2 * D, out1);  // left: row 0 pixel 2, row 1 pixel 0
    __m128i made = halves(out0 + D, out1);   // row 0 pixel 1 low: row 1's next up
    __m128i c = halves(prev + 2 * D, out0);  // upleft
    for (; k * D + 4 <= n; ++k) {
      __m128i x = halves(raw0 + k * D, raw1 + (k - LAG) * D);
      if constexpr (SWAP) {
        constexpr int EXCHANGE = _MM_SHUFFLE(3, 0, 1, 2);
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, EXCHANGE), EXCHANGE);
      }
      const __m128i b = _mm_unpacklo_epi64(LoadPixel<D>(prev + k * D), made);
      made = a;
      a = PairSum<T>(x, a, b, c);
      const __m128i bytes = _mm_packus_epi16(a, a);
      const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
      const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
      memcpy(out0 + k * D, &low, 4);
      memcpy(out1 + (k - LAG) * D, &high, 4);
      c = b;
    }
  }
  PairTail<D, T, SWAP, LAG>(raw0, raw1, prev, out0, out1, n, k);
}

// Pixels of 6 or 8 bytes fill a register each: two registers, two chains.
template <uint32_t D, uint8_t T>
QUORVEL_ROW_LANES_TARGET void PairWhole(const uint8_t* raw0, const uint8_t* raw1,
                                        const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                        uint32_t n) {
  PairLead<D, T, false, 1>(raw0, raw1, prev, out0, out1, n);
  uint32_t k = 2;
  if (k * D + 8 <= n) {
    __m128i a0 = LoadPixel<D>(out0 + D);
    __m128i c0 = LoadPixel<D>(prev + D);
    __m128i a1 = LoadPixel<D>(out1);
    __m128i c1 = LoadPixel<D>(out0);
    for (; k * D + 8 <= n; ++k) {
      const __m128i b0 = LoadPixel<D>(prev + k * D);
      const __m128i b1 = a0;
      a0 = PairSum<T>(LoadPixel<D>(raw0 + k * D), a0, b0, c0);
      a1 = PairSum<T>(LoadPixel<D>(raw1 + (k - 1) * D), a1, b1, c1);
      StorePixel<D>(out0 + k * D, a0);
      StorePixel<D>(out1 + (k - 1) * D, a1);
      c0 = b0;
      c1 = b1;
    }
  }
  PairTail<D, T, false, 1>(raw0, raw1, prev, out0, out1, n, k);
}

#endif  // __SSE2__

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void AverageRow(const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                         uint32_t n) {
  const uint32_t lead = D < n ? D : n;
  for (uint32_t j = 0; j < lead; ++j) out[j] = Add(Raw<D, SWAP>(raw, j), prev[j] >> 1);
#if defined(__SSE2__)
  if constexpr (D >= 3) {
    RowLanes<D, PNG_ROW_FILTER_AVERAGE, SWAP>(raw, prev, out, lead, n, n);
    return;
  }
#endif
  AverageRowPortable<D, SWAP>(raw, prev, out, lead, n);
}

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void PaethRow(const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                       uint32_t n) {
  // Without a left byte Paeth chooses up.
  const uint32_t lead = D < n ? D : n;
  for (uint32_t j = 0; j < lead; ++j) out[j] = Add(Raw<D, SWAP>(raw, j), prev[j]);
#if defined(__SSE2__)
  if constexpr (D >= 3) {
    RowLanes<D, PNG_ROW_FILTER_PAETH, SWAP>(raw, prev, out, lead, n, n);
  } else {
    PaethRowRanges<D, SWAP>(raw, prev, out, n);
  }
#else
  PaethRowPortable<D, SWAP>(raw, prev, out, lead, n);
#endif
}

// Swapped, a None row is copied (exchanged) into `out` as well.
template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET const uint8_t* UnfilterRowFor(uint8_t type, const uint8_t* raw,
                                                       const uint8_t* prev, uint8_t* out,
                                                       uint32_t n) {
  switch (type) {
    case PNG_ROW_FILTER_NONE:
      if constexpr (!SWAP) return raw;
      CopyRow<D, SWAP>(raw, out, n);
      return out;
    case PNG_ROW_FILTER_SUB:
      SubRowBest<D, SWAP>(raw, out, n);
      return out;
    case PNG_ROW_FILTER_UP:
      if (prev) {
        UpRow<D, SWAP>(raw, prev, out, n);
      } else {
        CopyRow<D, SWAP>(raw, out, n);
      }
      return out;
    case PNG_ROW_FILTER_AVERAGE:
      if (prev) {
        AverageRow<D, SWAP>(raw, prev, out, n);
      } else {
        AverageFirstRow<D, SWAP>(raw, out, n);
      }
      return out;
    case PNG_ROW_FILTER_PAETH:
      // Without a row above, Paeth is Sub.
      if (prev) {
        PaethRow<D, SWAP>(raw, prev, out, n);
      } else {
        SubRowBest<D, SWAP>(raw, out, n);
      }
      return out;
    default:
      return nullptr;
  }
}

// Two rows of type T, Average or Paeth, the second under the first.
template <uint32_t D, uint8_t T, bool SWAP>
QUORVEL_ROW_LANES_TARGET void RowPair(const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prev,
                                      uint8_t* out0, uint8_t* out1, uint32_t n) {
#if defined(__SSE2__)
  if constexpr (D == 3 || D == 4) {
    PairHalves<D, T, SWAP>(raw0, raw1, prev, out0, out1, n);
    return;
  }
  if constexpr ((D == 6 || D == 8) && !SWAP) {
    PairWhole<D, T>(raw0, raw1, prev, out0, out1, n);
    return;
  }
#endif
  UnfilterRowFor<D, SWAP>(T, raw0, prev, out0, n);
  UnfilterRowFor<D, SWAP>(T, raw1, out0, out1, n);
}

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void RowPairFor(uint8_t type, const uint8_t* raw0, const uint8_t* raw1,
                                         const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                         uint32_t n) {
  if (type == PNG_ROW_FILTER_PAETH) {
    RowPair<D, PNG_ROW_FILTER_PAETH, SWAP>(raw0, raw1, prev, out0, out1, n);
  } else {
    RowPair<D, PNG_ROW_FILTER_AVERAGE, SWAP>(raw0, raw1, prev, out0, out1, n);
  }
}

#if QUORVEL_ROW_LANES_AVX2

// ---- Four rows at once (AVX2) ------------------------------------------------------

// PaethAdd and AverageAdd on 32-byte registers, the same steps lane for
// lane.
QUORVEL_ROW_LANES_TARGET inline __m256i PaethAdd(__m256i x, __m256i a, __m256i b, __m256i c) {
  const __m256i low = _mm256_set1_epi16(0xFF);
  const __m256i p = _mm256_sub_epi16(b, c);
  const __m256i q = _mm256_sub_epi16(a, c);
  const __m256i pa = _mm256_abs_epi16(p);
  const __m256i pb = _mm256_abs_epi16(q);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(p, q));
  const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  const __m256i upOrNone =
      _mm256_andnot_si256(_mm256_cmpgt_epi16(pb, pc), _mm256_and_si256(p, low));
  const __m256i choice = _mm256_blendv_epi8(_mm256_and_si256(q, low), upOrNone, notA);
  return _mm256_add_epi8(_mm256_add_epi8(x, c), choice);
}

QUORVEL_ROW_LANES_TARGET inline __m256i AverageAdd(__m256i x, __m256i a, __m256i b) {
  return _mm256_add_epi8(x, _mm256_srli_epi16(_mm256_add_epi16(a, b), 1));
}

template <uint8_t T>
QUORVEL_ROW_LANES_TARGET inline __m256i QuadSum(__m256i x, __m256i a, __m256i b, __m256i c) {
  if constexpr (T == PNG_ROW_FILTER_PAETH) return PaethAdd(x, a, b, c);
  return AverageAdd(x, a, b);
}

// Four Average or four Paeth rows of 3- or 4-byte pixels, swapped, each
// under the one before: one pixel of every row in one 32-byte register,
// rows 0 and 1 in the low half and rows 2 and 3 in the high one, each row
// QUAD_LAG pixels behind the row above it. A row's up is then the pixel the
// row above made two steps before, still in a register, and the one chain
// from step to step serves all four rows. The pair routine's predictor is
// bound by its instruction count rather than by its chain; here the
// register carries twice the pixels, and two steps share their loads and
// stores, so that each row's two pixels go in and out in 8 bytes.
constexpr uint32_t QUAD_LAG = 2;
// The first step of the lanes: row 3 then has its first pixel made.
constexpr uint32_t QUAD_START = 3 * QUAD_LAG + 1;

// 8 bytes from p, in the low half.
inline __m128i Load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// A pixel of 3 or 4 bytes read as 4, in the low half.
inline __m128i Load4(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(static_cast<int>(v));
}

// One pixel of each of the four rows, as the 16 lanes of a register.
QUORVEL_ROW_LANES_TARGET inline __m256i QuadPixels(const uint8_t* p0, const uint8_t* p1,
                                                   const uint8_t* p2, const uint8_t* p3) {
  const __m128i low = _mm_unpacklo_epi32(Load4(p0), Load4(p1));
  const __m128i high = _mm_unpacklo_epi32(Load4(p2), Load4(p3));
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(low, high));
}

// Two steps' raw bytes of two rows, 8 from each, in the shuffle's `order`.
QUORVEL_ROW_LANES_TARGET inline __m128i RawRowsOfTwo(const uint8_t* p0, const uint8_t* p1,
                                                     __m128i order) {
  return _mm_shuffle_epi8(_mm_unpacklo_epi64(Load8(p0), Load8(p1)), order);
}

template <uint32_t D, uint8_t T>
QUORVEL_ROW_LANES_TARGET void QuadSwapped(const uint8_t* const raw[4], const uint8_t* prev,
                                          uint8_t* const out[4], uint32_t n) {
  // Two steps read and write 8 bytes of each row from pixel k on.
  if (QUAD_START * D + 8 > n) {
    RowPair<D, T, true>(raw[0], raw[1], prev, out[0], out[1], n);
    RowPair<D, T, true>(raw[2], raw[3], out[1], out[2], out[3], n);
    return;
  }
  // The pixels before the lanes': the first of each row has no left
  // neighbour, and row i goes up to pixel QUAD_START - L i - 1.
  constexpr uint32_t L = QUAD_LAG;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* above = i == 0 ? prev : out[i - 1];
    PairLeadBytes<D, T, true>(raw[i], above, out[i], D);
    RowLanes<D, T, true>(raw[i], above, out[i], D, (QUAD_START - L * i) * D, n);
  }
  // Two steps' raw bytes, row 0 and 1 (or 2 and 3) beside each other,
  // swapped, each pixel in 4 bytes: pixel k of both rows, then k + 1.
  const __m128i order = D == 4
                            ? _mm_setr_epi8(2, 1, 0, 3, 10, 9, 8, 11, 6, 5, 4, 7, 14, 13, 12, 15)
                            : _mm_setr_epi8(2, 1, 0, -1, 10, 9, 8, -1, 5, 4, 3, -1, 13, 12, 11, -1);
  // The row above's two pixels, each in 4 bytes.
  const __m128i upOrder =
      D == 4 ? _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1)
             : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  // Made bytes, per half two steps of two rows, to each row's 8 bytes.
  const __m256i byRow =
      D == 4 ? _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15, 0, 1, 2, 3, 8,
                                9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15)
             : _mm256_setr_epi8(0, 1, 2, 8, 9, 10, -1, -1, 4, 5, 6, 12, 13, 14, -1, -1, 0, 1, 2, 8,
                                9, 10, -1, -1, 4, 5, 6, 12, 13, 14, -1, -1);
  uint32_t k = QUAD_START;
  // Each row's pixel before the step (its left), the one before that
  // (rows 0 to 2: the ups of rows 1 to 3; row 3's is not used), and upleft.
  __m256i a = QuadPixels(out[0] + (k - 1) * D, out[1] + (k - 1 - L) * D,
                         out[2] + (k - 1 - 2 * L) * D, out[3] + (k - 1 - 3 * L) * D);
  __m256i before = QuadPixels(out[0] + (k - 2) * D, out[1] + (k - 2 - L) * D,
                              out[2] + (k - 2 - 2 * L) * D, out[3]);
  __m256i c = QuadPixels(prev + (k - 1) * D, out[0] + (k - 1 - L) * D, out[1] + (k - 1 - 2 * L) * D,
                         out[2] + (k - 1 - 3 * L) * D);
  for (; k * D + 8 <= n; k += 2) {
    const __m128i low = RawRowsOfTwo(raw[0] + k * D, raw[1] + (k - L) * D, order);
    const __m128i high = RawRowsOfTwo(raw[2] + (k - 2 * L) * D, raw[3] + (k - 3 * L) * D, order);
    const __m256i x0 = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(low, high));
    const __m256i x1 = _mm256_cvtepu8_epi16(_mm_unpackhi_epi64(low, high));
    // Row 0's ups from the row above, rows 1 to 3's from the register of
    // the row above them, one row down.
    const __m128i up = _mm_cvtepu8_epi16(_mm_shuffle_epi8(Load8(prev + k * D), upOrder));
    constexpr int DOWN = _MM_SHUFFLE(2, 1, 0, 0);
    const __m256i b0 = _mm256_blend_epi32(_mm256_permute4x64_epi64(before, DOWN),
                                          _mm256_castsi128_si256(up), 0x03);
    const __m256i a0 = QuadSum<T>(x0, a, b0, c);
    const __m256i b1 = _mm256_blend_epi32(_mm256_permute4x64_epi64(a, DOWN),
                                          _mm256_castsi128_si256(_mm_unpackhi_epi64(up, up)), 0x03);
    const __m256i a1 = QuadSum<T>(x1, a0, b1, b0);
    before = a0;
    a = a1;
    c = b1;
    // 3-byte pixels store 2 bytes past the two, which the next step or the
    // rows' last pixels write again, inside the row.
    const __m256i bytes = _mm256_shuffle_epi8(_mm256_packus_epi16(a0, a1), byRow);
    const __m128i rows01 = _mm256_castsi256_si128(bytes);
    const __m128i rows23 = _mm256_extracti128_si256(bytes, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[0] + k * D), rows01);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[1] + (k - L) * D),
                     _mm_unpackhi_epi64(rows01, rows01));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[2] + (k - 2 * L) * D), rows23);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[3] + (k - 3 * L) * D),
                     _mm_unpackhi_epi64(rows23, rows23));
  }
  for (uint32_t i = 0; i < 4; ++i) {
    RowLanes<D, T, true>(raw[i], i == 0 ? prev : out[i - 1], out[i], (k - L * i) * D, n, n);
  }
}

#endif  // QUORVEL_ROW_LANES_AVX2

}  // namespace

// ---- The entry points ------------------------------------------------------------

QUORVEL_ROW_LANES_TARGET const uint8_t* UnfilterRowFastImpl(uint8_t type, const uint8_t* raw,
                                                            const uint8_t* prev, uint8_t* out,
                                                            uint32_t n, uint32_t d) {
  switch (d) {
    case 1:
      return UnfilterRowFor<1, false>(type, raw, prev, out, n);
    case 2:
      return UnfilterRowFor<2, false>(type, raw, prev, out, n);
    case 3:
      return UnfilterRowFor<3, false>(type, raw, prev, out, n);
    case 4:
      return UnfilterRowFor<4, false>(type, raw, prev, out, n);
    case 6:
      return UnfilterRowFor<6, false>(type, raw, prev, out, n);
    case 8:
      return UnfilterRowFor<8, false>(type, raw, prev, out, n);
    default:
      return PngUnfilterRowReference(type, raw, prev, out, n, d);
  }
}

namespace {

// Rows of other types or distances one after the other; a None row's bytes
// are copied, since the pair hands back its rows in out0 and out1.
QUORVEL_ROW_LANES_TARGET void UnfilterRowInto(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                              uint8_t* out, uint32_t n, uint32_t d) {
  const uint8_t* row = UnfilterRowFastImpl(type, raw, prev, out, n, d);
  if (row && row != out) memcpy(out, row, n);
}

}  // namespace

QUORVEL_ROW_LANES_TARGET void RowPairFastImpl(uint8_t type, const uint8_t* raw0,
                                              const uint8_t* raw1, const uint8_t* prev,
                                              uint8_t* out0, uint8_t* out1, uint32_t n,
                                              uint32_t d) {
  if (type == PNG_ROW_FILTER_AVERAGE || type == PNG_ROW_FILTER_PAETH) {
    switch (d) {
      case 3:
        return RowPairFor<3, false>(type, raw0, raw1, prev, out0, out1, n);
      case 4:
        return RowPairFor<4, false>(type, raw0, raw1, prev, out0, out1, n);
      case 6:
        return RowPairFor<6, false>(type, raw0, raw1, prev, out0, out1, n);
      case 8:
        return RowPairFor<8, false>(type, raw0, raw1, prev, out0, out1, n);
      default:
        break;
    }
  }
  UnfilterRowInto(type, raw0, prev, out0, n, d);
  UnfilterRowInto(type, raw1, out0, out1, n, d);
}

// The swapped forms, for distances 3 and 4 (8-bit RGB and RGBA rows): the
// row comes out with red and blue exchanged, None rows included, and
// nothing is written for other distances.
QUORVEL_ROW_LANES_TARGET const uint8_t* UnfilterRowSwappedImpl(uint8_t type, const uint8_t* raw,
                                                               const uint8_t* prev, uint8_t* out,
                                                               uint32_t n, uint32_t d) {
  if (d == 3) return UnfilterRowFor<3, true>(type, raw, prev, out, n);
  if (d == 4) return UnfilterRowFor<4, true>(type, raw, prev, out, n);
  return nullptr;
}

QUORVEL_ROW_LANES_TARGET void RowPairSwappedImpl(uint8_t type, const uint8_t* raw0,
                                                 const uint8_t* raw1, const uint8_t* prev,
                                                 uint8_t* out0, uint8_t* out1, uint32_t n,
                                                 uint32_t d) {
  if (type != PNG_ROW_FILTER_AVERAGE && type != PNG_ROW_FILTER_PAETH) {
    if (UnfilterRowSwappedImpl(type, raw0, prev, out0, n, d)) {
      UnfilterRowSwappedImpl(type, raw1, out0, out1, n, d);
    }
    return;
  }
  if (d == 3) RowPairFor<3, true>(type, raw0, raw1, prev, out0, out1, n);
  if (d == 4) RowPairFor<4, true>(type, raw0, raw1, prev, out0, out1, n);
}

#if QUORVEL_ROW_LANES_AVX2
QUORVEL_ROW_LANES_TARGET void RowQuadSwappedImpl(uint8_t type, const uint8_t* const raw[4],
                                                 const uint8_t* prev, uint8_t* const out[4],
                                                 uint32_t n, uint32_t d) {
  const bool chained = type == PNG_ROW_FILTER_AVERAGE || type == PNG_ROW_FILTER_PAETH;
  if (chained && (d == 3 || d == 4)) {
    const bool paeth = type == PNG_ROW_FILTER_PAETH;
    if (d == 3) {
      paeth ? QuadSwapped<3, PNG_ROW_FILTER_PAETH>(raw, prev, out, n)
            : QuadSwapped<3, PNG_ROW_FILTER_AVERAGE>(raw, prev, out, n);
    } else {
      paeth ? QuadSwapped<4, PNG_ROW_FILTER_PAETH>(raw, prev, out, n)
            : QuadSwapped<4, PNG_ROW_FILTER_AVERAGE>(raw, prev, out, n);
    }
    return;
  }
  RowPairSwappedImpl(type, raw[0], raw[1], prev, out[0], out[1], n, d);
  RowPairSwappedImpl(type, raw[2], raw[3], out[1], out[2], out[3], n, d);
}
#endif

QUORVEL_ROW_LANES_TARGET void PaethPredictMany(const uint8_t* left, const uint8_t* up,
                                               const uint8_t* upLeft, uint8_t* out, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= count; i += 8) {
    const __m128i zero = _mm_setzero_si128();
    auto lanes = [&](const uint8_t* p) {
      return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), zero);
    };
    const __m128i predictor = PaethAdd(zero, lanes(left), lanes(up), lanes(upLeft));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(predictor, zero));
  }
#endif
  for (; i < count; ++i) out[i] = PngPaethPredictBranchFree(left[i], up[i], upLeft[i]);
}
