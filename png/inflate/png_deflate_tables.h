#pragma once

// The constants of the zlib format (RFC 1950) and of DEFLATE (RFC 1951)
// that both inflates and the lookup tables read: the header's checks, the
// block types, the fixed codes, the code-length code and its repeats, and
// the symbols that turn into match lengths and distances.

#include <array>
#include <cstdint>

// RFC 1950, 2.2: CM 8 (deflate), CINFO at most 7 (a window of 2^(7 + 8) =
// 32K) and no preset dictionary. FCHECK and FLEVEL are not examined, and
// neither is the Adler-32 trailer.
constexpr bool PngZlibHeaderAccepted(uint32_t cmf, uint32_t flg) {
  constexpr uint32_t CM_DEFLATE = 8;
  constexpr uint32_t CINFO_MAX = 7;
  constexpr uint32_t FDICT = 0x20;
  return (cmf & 0x0F) == CM_DEFLATE && (cmf >> 4) <= CINFO_MAX && (flg & FDICT) == 0;
}

// BTYPE, RFC 1951, 3.2.3; 3 is refused.
inline constexpr uint32_t PNG_DEFLATE_BTYPE_STORED = 0;
inline constexpr uint32_t PNG_DEFLATE_BTYPE_FIXED = 1;
inline constexpr uint32_t PNG_DEFLATE_BTYPE_DYNAMIC = 2;

// A stored block's NLEN is the 16-bit inverse of its LEN (3.2.4).
constexpr bool PngDeflateStoredLengthsAgree(uint32_t length, uint32_t inverse) {
  return (length ^ 0xFFFFu) == inverse;
}

// Fixed codes, 3.2.6: literal/length lengths 8 for 0-143, 9 for 144-255, 7
// for 256-279 and 8 for 280-287; the distances are plain 5-bit numbers, a
// complete code of 32 symbols of length 5.
inline constexpr uint32_t PNG_DEFLATE_FIXED_LITLEN_SYMBOLS = 288;
inline constexpr uint32_t PNG_DEFLATE_FIXED_DISTANCE_SYMBOLS = 32;
inline constexpr uint32_t PNG_DEFLATE_FIXED_DISTANCE_BITS = 5;
inline constexpr std::array<uint8_t, PNG_DEFLATE_FIXED_LITLEN_SYMBOLS>
    PNG_DEFLATE_FIXED_LITLEN_LENGTHS = [] {
      std::array<uint8_t, PNG_DEFLATE_FIXED_LITLEN_SYMBOLS> lengths{};
      for (uint32_t s = 0; s < PNG_DEFLATE_FIXED_LITLEN_SYMBOLS; ++s) {
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      }
      return lengths;
    }();

// 3.2.7: a dynamic block's header gives HLIT + 257 literal/length codes,
// HDIST + 1 distance codes and HCLEN + 4 code-length codes, whose 3-bit
// lengths come in this order.
inline constexpr uint32_t PNG_DEFLATE_HLIT_BASE = 257;
inline constexpr uint32_t PNG_DEFLATE_HDIST_BASE = 1;
inline constexpr uint32_t PNG_DEFLATE_HCLEN_BASE = 4;
inline constexpr uint8_t PNG_DEFLATE_CODE_LENGTH_ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};

// Code-length symbols 0 to 15 are a length; 16, 17 and 18 repeat one: 16
// the previous length (0 at the first position, where there is none), 17
// and 18 the length 0, base + the value of the extra bits times.
inline constexpr uint32_t PNG_DEFLATE_FIRST_REPEAT_SYMBOL = 16;
struct PngDeflateRepeat {
  uint8_t extraBits;
  uint8_t base;
};
inline constexpr PngDeflateRepeat PNG_DEFLATE_REPEATS[3] = {{2, 3}, {3, 3}, {7, 11}};

// 3.2.5: base match lengths of symbols 257..285 and base distances of codes
// 0..29. Symbols 286 and 287 and codes 30 and 31 have no meaning.
inline constexpr uint16_t PNG_DEFLATE_LENGTH_BASE[29] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint16_t PNG_DEFLATE_DISTANCE_BASE[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

inline constexpr uint32_t PNG_DEFLATE_END_OF_BLOCK = 256;
inline constexpr uint32_t PNG_DEFLATE_FIRST_LENGTH_SYMBOL = 257;
inline constexpr uint32_t PNG_DEFLATE_LAST_LENGTH_SYMBOL = 285;
inline constexpr uint32_t PNG_DEFLATE_LAST_DISTANCE_CODE = 29;

// Extra bits: none below 265 and for 285, else 1 to 5, one more every four
// symbols; distances none below 4, else 1 to 13, one more every two codes.
constexpr uint32_t PngDeflateLengthExtraBits(uint32_t symbol) {
  return (symbol < 265 || symbol == PNG_DEFLATE_LAST_LENGTH_SYMBOL) ? 0 : (symbol - 265) / 4 + 1;
}
constexpr uint32_t PngDeflateDistanceExtraBits(uint32_t code) {
  return code < 4 ? 0 : (code - 2) / 2;
}
