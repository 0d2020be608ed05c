// The row routines of the fast path that are built once for each level of
// the instruction set: png_unfilter_fast.cpp includes this file inside a
// namespace per level, with QUORVEL_ROW_LANES_TARGET the attribute that
// builds a function for that level (empty for the base one) and
// QUORVEL_ROW_LANES_SSE41 1 where SSSE3's absolute value and shuffle and
// SSE4.1's blend may be used. Only the Paeth predictor and the red-blue
// exchange of raw blocks differ between the levels; the routines they sit
// in are copied so that they are inlined into their loops.
//
// Two Paeth or two Average rows are made at once where the walk finds them
// one after the other, the second a pixel behind the first, so that the
// two rows' chains from pixel to pixel run side by side.
//
// No include guard: included once per level, after the portable loops and
// pixel helpers it uses.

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

// Paeth with a row above, pixel by pixel in 16-bit lanes, from the second
// pixel on (the first has no left neighbour). Pixels whose wide read would
// pass the row's end are left to the portable loop.
template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void PaethRowLanes(const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                            uint32_t n) {
  constexpr uint32_t WIDE = D <= 4 ? 4 : 8;
  uint32_t j = D;
  if (j + WIDE <= n) {
    __m128i a = LoadPixel<D>(out);
    __m128i c = LoadPixel<D>(prev);
    for (; j + WIDE <= n; j += D) {
      const __m128i b = LoadPixel<D>(prev + j);
      const __m128i x = RawPixel<D, SWAP>(raw, j);
      a = PaethAdd(x, a, b, c);
      StorePixel<D>(out + j, a);
      c = b;
    }
  }
  PaethRowPortable<D, SWAP>(raw, prev, out, j, n);
}

template <uint8_t T>
QUORVEL_ROW_LANES_TARGET inline __m128i PairSum(__m128i x, __m128i a, __m128i b, __m128i c) {
  if constexpr (T == FILTER_PAETH) return PaethAdd(x, a, b, c);
  return AverageAdd(x, a, b);
}

// Pixels of 3 or 4 bytes: both rows' pixels in one register, row 0 in the
// low four lanes and row 1 in the high four, so one predictor serves both.
// Row 1's up is the row 0 pixel just made, moved up from the low half.
template <uint32_t D, uint8_t T, bool SWAP>
QUORVEL_ROW_LANES_TARGET void PairHalves(const uint8_t* raw0, const uint8_t* raw1,
                                         const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                         uint32_t n) {
  PairLead<D, T, SWAP>(raw0, raw1, prev, out0, out1, n);
  uint32_t k = 2;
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
    __m128i a = halves(out0 + D, out1);  // left: row 0 pixel 1, row 1 pixel 0
    __m128i c = halves(prev + D, out0);  // upleft
    for (; k * D + 4 <= n; ++k) {
      __m128i x = halves(raw0 + k * D, raw1 + (k - 1) * D);
      if constexpr (SWAP) {
        constexpr int EXCHANGE = _MM_SHUFFLE(3, 0, 1, 2);
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, EXCHANGE), EXCHANGE);
      }
      const __m128i b = _mm_unpacklo_epi64(LoadPixel<D>(prev + k * D), a);
      a = PairSum<T>(x, a, b, c);
      const __m128i bytes = _mm_packus_epi16(a, a);
      const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
      const uint32_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
      memcpy(out0 + k * D, &low, 4);
      memcpy(out1 + (k - 1) * D, &high, 4);
      c = b;
    }
  }
  PairTail<D, T, SWAP>(raw0, raw1, prev, out0, out1, n, k);
}

// Pixels of 6 or 8 bytes fill a register each: two registers, two chains.
template <uint32_t D, uint8_t T>
QUORVEL_ROW_LANES_TARGET void PairWhole(const uint8_t* raw0, const uint8_t* raw1,
                                        const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                        uint32_t n) {
  PairLead<D, T, false>(raw0, raw1, prev, out0, out1, n);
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
  PairTail<D, T, false>(raw0, raw1, prev, out0, out1, n, k);
}

#endif  // __SSE2__

template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET void PaethRow(const uint8_t* raw, const uint8_t* prev, uint8_t* out,
                                       uint32_t n) {
  // Without a left byte Paeth chooses up.
  const uint32_t lead = D < n ? D : n;
  for (uint32_t j = 0; j < lead; ++j) out[j] = Add(Raw<D, SWAP>(raw, j), prev[j]);
#if defined(__SSE2__)
  if constexpr (D >= 3) {
    PaethRowLanes<D, SWAP>(raw, prev, out, n);
    return;
  }
#endif
  PaethRowPortable<D, SWAP>(raw, prev, out, lead, n);
}

// Swapped, a None row is copied (exchanged) into `out` as well.
template <uint32_t D, bool SWAP>
QUORVEL_ROW_LANES_TARGET const uint8_t* UnfilterRowFor(uint8_t type, const uint8_t* raw,
                                                       const uint8_t* prev, uint8_t* out,
                                                       uint32_t n) {
  switch (type) {
    case FILTER_NONE:
      if constexpr (!SWAP) return raw;
      CopyRow<D, SWAP>(raw, out, n);
      return out;
    case FILTER_SUB:
      SubRowBest<D, SWAP>(raw, out, n);
      return out;
    case FILTER_UP:
      if (prev) {
        UpRow<D, SWAP>(raw, prev, out, n);
      } else {
        CopyRow<D, SWAP>(raw, out, n);
      }
      return out;
    case FILTER_AVERAGE:
      if (prev) {
        AverageRow<D, SWAP>(raw, prev, out, n);
      } else {
        AverageFirstRow<D, SWAP>(raw, out, n);
      }
      return out;
    case FILTER_PAETH:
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
  if (type == FILTER_PAETH) {
    RowPair<D, FILTER_PAETH, SWAP>(raw0, raw1, prev, out0, out1, n);
  } else {
    RowPair<D, FILTER_AVERAGE, SWAP>(raw0, raw1, prev, out0, out1, n);
  }
}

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

// Rows of other types or distances one after the other; a None row's bytes
// are copied, since the pair hands back its rows in out0 and out1.
QUORVEL_ROW_LANES_TARGET void UnfilterRowInto(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                              uint8_t* out, uint32_t n, uint32_t d) {
  const uint8_t* row = UnfilterRowFastImpl(type, raw, prev, out, n, d);
  if (row && row != out) memcpy(out, row, n);
}

QUORVEL_ROW_LANES_TARGET void RowPairFastImpl(uint8_t type, const uint8_t* raw0,
                                              const uint8_t* raw1, const uint8_t* prev,
                                              uint8_t* out0, uint8_t* out1, uint32_t n,
                                              uint32_t d) {
  if (type == FILTER_AVERAGE || type == FILTER_PAETH) {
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
  if (type != FILTER_AVERAGE && type != FILTER_PAETH) {
    if (UnfilterRowSwappedImpl(type, raw0, prev, out0, n, d)) {
      UnfilterRowSwappedImpl(type, raw1, out0, out1, n, d);
    }
    return;
  }
  if (d == 3) RowPairFor<3, true>(type, raw0, raw1, prev, out0, out1, n);
  if (d == 4) RowPairFor<4, true>(type, raw0, raw1, prev, out0, out1, n);
}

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
