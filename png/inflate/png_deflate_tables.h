#pragma once

// The constants of DEFLATE (RFC 1951) that turn decoded symbols into match
// lengths and distances.

#include <cstdint>

// RFC 1951, 3.2.5: base match lengths of symbols 257..285 and base
// distances of codes 0..29.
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
