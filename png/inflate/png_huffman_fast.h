#pragma once

// Lookup tables over the canonical Huffman tables of png_huffman.h: one
// entry for every pattern of the next `tableBits` bits of the stream, as
// they lie in the bit buffer (the first bit read lowest). Each entry says
// what the per-length bounds make of those bits: the symbol and how many
// bits its code takes, or, for codes longer than the table, where the
// bounds search goes on, or that no code matches.
//
// The table is derived from the bounds table itself, so every pattern
// resolves to exactly the (symbol, length) that PngDecodeSymbol finds,
// over-subscribed, incomplete and empty code sets included: a pattern is
// resolved at length L exactly when its first L bits, read as a number most
// significant bit first, are below limit[L] and no shorter prefix was. For
// the first code F of length L, every prefix below F is below the limit of
// a shorter length (F = 2 * limit[L - 1] whenever length L - 1 has codes,
// F = 2 * F[L - 1] otherwise, down to F = 0), so the codes of length L that
// the bounds can reach are those from F to min(limit, 2^L) - 1, and those
// prefixes are disjoint from the ones of every other length.
//
// An entry, 32 bits:
//   bits  0..5   bits the entry takes in all: its code, and a match's extra
//                bits or a pair's second code (the table's width for
//                PNG_FAST_KIND_LONG); at most 15 + 13 = 28, so bit 5 stays
//                clear and a shift by the low six bits is a shift by this
//   bits  8..11  bits of the code alone: where a match's extra bits, or a
//                pair's second code, start
//   bits 12..14  kind
//   bits 16..31  value: the symbol, a literal, a base length or distance
//
// A match's number is then value + ((bits & mask(total)) >> code), one
// shift of the buffer by the total taking the code and its extra bits.

#include <cstdint>

#include "platform/kernel_table.h"
#include "png/inflate/png_huffman.h"

// Kinds 0 and 1 are the literal ones, so that one test finds them and
// 1 + kind is the number of bytes they write.
inline constexpr uint32_t PNG_FAST_KIND_SYMBOL = 0;  // value: the symbol (or literal byte)
// Two literals whose codes both lie within the table's bits: value holds the
// first in its low byte and the second above it; the code bits are the
// first code's, the extra bits the second's.
inline constexpr uint32_t PNG_FAST_KIND_PAIR = 1;
inline constexpr uint32_t PNG_FAST_KIND_MATCH = 2;    // value: base length or distance
inline constexpr uint32_t PNG_FAST_KIND_END = 3;      // end of block
inline constexpr uint32_t PNG_FAST_KIND_LONG = 4;     // the code is longer than the table
inline constexpr uint32_t PNG_FAST_KIND_INVALID = 5;  // no code, or a symbol without meaning

inline constexpr uint32_t PNG_FAST_KIND_SHIFT = 12;

inline constexpr uint32_t PngFastEntryBits(uint32_t e) {
  return e & 0x3Fu;
}
inline constexpr uint32_t PngFastEntryCodeBits(uint32_t e) {
  return (e >> 8) & 0xFu;
}
inline constexpr uint32_t PngFastEntryExtra(uint32_t e) {
  return PngFastEntryBits(e) - PngFastEntryCodeBits(e);
}
inline constexpr uint32_t PngFastEntryKind(uint32_t e) {
  return (e >> PNG_FAST_KIND_SHIFT) & 0x7u;
}
inline constexpr uint32_t PngFastEntryValue(uint32_t e) {
  return e >> 16;
}
// `codeBits` of code, then `extra` bits (a match's extra bits, or a pair's
// second code).
inline constexpr uint32_t PngFastEntry(uint32_t codeBits, uint32_t kind, uint32_t extra,
                                       uint32_t value) {
  return (codeBits + extra) | codeBits << 8 | kind << PNG_FAST_KIND_SHIFT | value << 16;
}
// Literal entries (one or two bytes) in one test of the kind's bits.
inline constexpr bool PngFastIsLiteral(uint32_t e) {
  return (e & (0x6u << PNG_FAST_KIND_SHIFT)) == 0;
}

// What a symbol means to its reader.
enum class PngFastMeaning {
  Plain,     // the symbol itself (code-length codes, tests)
  LitLen,    // literal, end of block, match length with extra bits, or 286/287
  Distance,  // base distance with extra bits, or 30/31
};

// The entry of `symbol` with a code of `bits` bits, as `meaning` reads it.
uint32_t PngFastDecorate(uint32_t symbol, uint32_t bits, PngFastMeaning meaning);

// Table widths of the inflate: the widest it makes. A table whose literals
// are not paired is made no wider than its longest code.
inline constexpr uint32_t PNG_FAST_LITLEN_BITS = 11;
inline constexpr uint32_t PNG_FAST_DISTANCE_BITS = 10;
inline constexpr uint32_t PNG_FAST_CODE_LENGTH_BITS = 7;

struct PngFastTable {
  const uint16_t* bounds;  // the PngBuildHuffmanTable table it was made from
  uint32_t maxBits;        // of `bounds`
  uint32_t tableBits;      // min(width asked for, maxBits); entries has 2^tableBits
  PngFastMeaning meaning;
  uint32_t* entries;
};

// Fills table->entries from table->bounds, which PngBuildHuffmanTable built
// from `counts` (the same counts, counts[0] taken as 0). `width` is at most
// PNG_HUFFMAN_MAX_BITS; entries must hold 2^min(width, maxBits) entries.
void PngBuildFastTable(PngFastTable* table, const uint16_t* counts, uint32_t symbolCount,
                       uint32_t width);

// Turns every literal entry of a LitLen table whose next code, in the bits
// that remain of the table's width, is a literal too into a
// PNG_FAST_KIND_PAIR entry: the two lookups in one.
void PngFastPairLiterals(PngFastTable* table);

// The same for entries 0 to count - 1 alone, from the top down: entry i
// reads entry i >> (its code's bits), which lies below it, so each entry
// still reads the table as it was built while the entries above it are
// already paired.
void PngFastPairLiteralsBelow(PngFastTable* table, uint32_t count);

// The same pairs, eight entries at a time, where the processor has AVX2
// (png_huffman_pairs_avx2.cpp).
#if defined(QUORVEL_PNG_INFLATE_AVX2)
void PngFastPairLiteralsAvx2(PngFastTable* table);
#endif

// The pairing routines the features allow, best first: "avx2" and
// "portable" (PngFastPairLiterals). The inflate's kernels each name theirs.
using PngFastPairRoutine = void (*)(PngFastTable* table);
using PngFastPairKernels = KernelTable<PngFastPairRoutine, 2>;
PngFastPairKernels PngFastPairKernelsFor(CpuFeatures features);

// Goes on with the bounds search of a PNG_FAST_KIND_LONG entry: `bits` are
// the buffered bits from the start of the code, at least maxBits of them.
// Returns the decorated entry with its full code length, or an invalid one.
uint32_t PngFastResolveLong(const PngFastTable* table, uint32_t entry, uint64_t bits);

// The entry for the code at the bottom of `bits` (at least maxBits of them).
inline uint32_t PngFastLookup(const PngFastTable* table, uint64_t bits) {
  uint32_t e = table->entries[bits & ((uint64_t{1} << table->tableBits) - 1)];
  if (PngFastEntryKind(e) == PNG_FAST_KIND_LONG) e = PngFastResolveLong(table, e, bits);
  return e;
}
