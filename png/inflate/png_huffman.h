#pragma once

// Canonical Huffman tables of DEFLATE (RFC 1951, 3.2.2), resolved one bit
// at a time against per-length bounds; no table indexed by bit patterns.
//
// A table is one block of 16-bit units: maxBits entries (code lengths 1 to
// maxBits, two units each: limit, listOffset), then the symbol lists, one
// list per code length in increasing length, each list in descending symbol
// order. For length L with first code F and N codes:
//
//   limit      = F + N, one past the last code of length L (0: no codes)
//   listOffset = units from the entry to the start of its list, minus one
//
// A code C of length L with C < limit is element limit - C - 1 of the list,
// found listOffset + limit - C units after the entry: the smallest symbol,
// which gets the first code F, is the last of its list.

#include <cstddef>
#include <cstdint>

#include "png/inflate/png_inflate_bits.h"

struct PngHuffmanEntry {
  uint16_t limit;       // one past the last code of this length; 0: none
  uint16_t listOffset;  // units from the entry to its list, minus one
};

inline constexpr uint32_t PNG_HUFFMAN_UNITS_PER_ENTRY = 2;

// Units of a table for codes of up to `maxBits` bits over `symbolCount`
// symbols.
constexpr size_t PngHuffmanTableUnits(uint32_t maxBits, uint32_t symbolCount) {
  return size_t{maxBits} * PNG_HUFFMAN_UNITS_PER_ENTRY + symbolCount;
}

// The table sizes the inflate uses.
inline constexpr uint32_t PNG_HUFFMAN_MAX_BITS = 15;
inline constexpr uint32_t PNG_HUFFMAN_MAX_LITLEN_SYMBOLS = 288;
inline constexpr uint32_t PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS = 32;
inline constexpr uint32_t PNG_HUFFMAN_CODE_LENGTH_SYMBOLS = 19;
inline constexpr uint32_t PNG_HUFFMAN_CODE_LENGTH_MAX_BITS = 7;
inline constexpr uint32_t PNG_HUFFMAN_FIXED_MAX_BITS = 9;

// The inflates' tables: the largest of each code they build.
inline constexpr size_t PNG_HUFFMAN_LITLEN_UNITS =
    PngHuffmanTableUnits(PNG_HUFFMAN_MAX_BITS, PNG_HUFFMAN_MAX_LITLEN_SYMBOLS);
inline constexpr size_t PNG_HUFFMAN_DISTANCE_UNITS =
    PngHuffmanTableUnits(PNG_HUFFMAN_MAX_BITS, PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS);
inline constexpr size_t PNG_HUFFMAN_CODE_LENGTH_UNITS =
    PngHuffmanTableUnits(PNG_HUFFMAN_CODE_LENGTH_MAX_BITS, PNG_HUFFMAN_CODE_LENGTH_SYMBOLS);

// PngDecodeSymbol's answer for bits that match no code within maxBits.
inline constexpr int PNG_HUFFMAN_NO_SYMBOL = -1;

inline PngHuffmanEntry PngHuffmanEntryAt(const uint16_t* table, uint32_t length) {
  const uint16_t* entry = table + (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
  return PngHuffmanEntry{entry[0], entry[1]};
}

// Fills `table` (PngHuffmanTableUnits(maxBits, symbolCount) units) from one
// length per symbol (0: no code; at most 15, and one above maxBits is taken
// as none), and counts[L] (maxBits + 1 entries) with the number of symbols
// of length L for L = 1..maxBits, counts[0] with 0. The lengths are not
// validated: over-subscribed, incomplete and empty sets are built the same
// way.
void PngBuildHuffmanTable(uint16_t* table, uint16_t* counts, const uint8_t* lengths,
                          uint32_t symbolCount, uint32_t maxBits);

// The longest length with a code in counts[1..maxBits]; 0 for none.
inline uint32_t PngHuffmanLongest(const uint16_t* counts, uint32_t maxBits) {
  uint32_t length = maxBits;
  while (length > 0 && counts[length] == 0) --length;
  return length;
}

// Reads one code, most significant bit first, and returns its symbol, or
// PNG_HUFFMAN_NO_SYMBOL after maxBits bits that match no length. A code of
// length L consumes exactly L bits.
inline int PngDecodeSymbol(const uint16_t* table, uint32_t maxBits, PngBitReader* bits) {
  uint32_t code = 0;
  const uint16_t* entry = table;
  for (uint32_t length = 1; length <= maxBits; ++length) {
    code = code * 2 + PngReadBit(bits);
    uint32_t limit = entry[0];
    if (code < limit) return entry[entry[1] + limit - code];
    entry += PNG_HUFFMAN_UNITS_PER_ENTRY;
  }
  return PNG_HUFFMAN_NO_SYMBOL;
}
