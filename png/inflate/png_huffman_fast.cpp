#include "png/inflate/png_huffman_fast.h"

#include <cstring>

#include "png/inflate/png_deflate_tables.h"

namespace {

constexpr auto BYTE_REVERSED = [] {
  struct {
    uint8_t v[256];
  } t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
    t.v[b] = static_cast<uint8_t>(r);
  }
  return t;
}();

// The low `bits` (1..16) bits of `code` in reverse order.
inline uint32_t Reverse(uint32_t code, uint32_t bits) {
  const uint32_t r16 =
      uint32_t{BYTE_REVERSED.v[code & 0xFF]} << 8 | BYTE_REVERSED.v[(code >> 8) & 0xFF];
  return r16 >> (16 - bits);
}

}  // namespace

namespace {

// An entry's fields that come from its symbol alone: kind, value and a
// match's extra bits (in the total's field); the code's length is added.
constexpr uint32_t Decoration(uint32_t symbol, PngFastMeaning meaning) {
  switch (meaning) {
    case PngFastMeaning::Plain:
      break;
    case PngFastMeaning::LitLen:
      if (symbol == PNG_DEFLATE_END_OF_BLOCK) return PngFastEntry(0, PNG_FAST_KIND_END, 0, 0);
      if (symbol > PNG_DEFLATE_LAST_LENGTH_SYMBOL) {
        return PngFastEntry(0, PNG_FAST_KIND_INVALID, 0, symbol);
      }
      if (symbol > PNG_DEFLATE_END_OF_BLOCK) {
        return PngFastEntry(0, PNG_FAST_KIND_MATCH, PngDeflateLengthExtraBits(symbol),
                            PNG_DEFLATE_LENGTH_BASE[symbol - PNG_DEFLATE_FIRST_LENGTH_SYMBOL]);
      }
      break;
    case PngFastMeaning::Distance:
      if (symbol > PNG_DEFLATE_LAST_DISTANCE_CODE) {
        return PngFastEntry(0, PNG_FAST_KIND_INVALID, 0, symbol);
      }
      return PngFastEntry(0, PNG_FAST_KIND_MATCH, PngDeflateDistanceExtraBits(symbol),
                          PNG_DEFLATE_DISTANCE_BASE[symbol]);
  }
  return PngFastEntry(0, PNG_FAST_KIND_SYMBOL, 0, symbol);
}

// A code of `bits` bits adds them to the total and to the code's own field.
constexpr uint32_t WithCodeBits(uint32_t decoration, uint32_t bits) {
  return decoration + PngFastEntry(bits, 0, 0, 0);
}

template <PngFastMeaning MEANING, uint32_t SYMBOLS>
constexpr auto DECORATIONS = [] {
  struct {
    uint32_t v[SYMBOLS];
  } t{};
  for (uint32_t s = 0; s < SYMBOLS; ++s) t.v[s] = Decoration(s, MEANING);
  return t;
}();

// Decoration from the tables where the symbol is in them.
inline uint32_t Decorate(uint32_t symbol, uint32_t bits, PngFastMeaning meaning) {
  constexpr auto& litLen = DECORATIONS<PngFastMeaning::LitLen, PNG_HUFFMAN_MAX_LITLEN_SYMBOLS>;
  constexpr auto& distance =
      DECORATIONS<PngFastMeaning::Distance, PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS>;
  uint32_t decoration;
  if (meaning == PngFastMeaning::LitLen && symbol < PNG_HUFFMAN_MAX_LITLEN_SYMBOLS) {
    decoration = litLen.v[symbol];
  } else if (meaning == PngFastMeaning::Distance && symbol < PNG_HUFFMAN_MAX_DISTANCE_SYMBOLS) {
    decoration = distance.v[symbol];
  } else {
    decoration = Decoration(symbol, meaning);
  }
  return WithCodeBits(decoration, bits);
}

}  // namespace

uint32_t PngFastDecorate(uint32_t symbol, uint32_t bits, PngFastMeaning meaning) {
  return WithCodeBits(Decoration(symbol, meaning), bits);
}

void PngBuildFastTable(PngFastTable* table, const uint16_t* counts, uint32_t symbolCount,
                       uint32_t width) {
  const uint32_t maxBits = table->maxBits;
  const uint32_t tableBits = width < maxBits ? width : maxBits;
  table->tableBits = tableBits;
  uint32_t* entries = table->entries;
  const uint16_t* bounds = table->bounds;
  const PngFastMeaning meaning = table->meaning;

  // Patterns that no length up to tableBits takes: the search goes on past
  // the table when some code is longer, and ends without a code when not.
  const uint32_t unresolved = PngHuffmanLongest(counts, maxBits) > tableBits
                                  ? PngFastEntry(tableBits, PNG_FAST_KIND_LONG, 0, 0)
                                  : PngFastEntry(0, PNG_FAST_KIND_INVALID, 0, 0);
  // The table grows with the code length: for length L it covers the
  // patterns of L bits, and a code of L bits has the one entry at its
  // reversed bits. Going to L + 1 bits copies the table behind itself, as
  // the next bit may be either, and each code of length L + 1 then takes its
  // one entry. A code of length L so ends up every 2^L entries.
  entries[0] = unresolved;
  entries[1] = unresolved;

  // The first codes as PngBuildHuffmanTable forms them: in 64 bits, from the
  // counts clamped to the symbol lists' room the same way, so that F below
  // is the first code its bounds were made with.
  const uint32_t capacity = maxBits * PNG_HUFFMAN_UNITS_PER_ENTRY + symbolCount;
  uint32_t position = maxBits * PNG_HUFFMAN_UNITS_PER_ENTRY;
  uint64_t first = 0;
  uint32_t previousCount = 0;
  for (uint32_t length = 1; length <= tableBits; ++length) {
    first = (first + previousCount) * 2;
    uint32_t count = counts[length];
    if (count > capacity - position) count = capacity - position;
    previousCount = count;
    position += count;
    if (length > 1)
      memcpy(entries + (1u << (length - 1)), entries, sizeof *entries << (length - 1));
    if (count == 0) continue;

    const uint16_t* entry = bounds + (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
    const uint32_t limit = entry[0];
    const uint32_t listOffset = entry[1];
    // Codes of this length are below 2^length; the bounds compare in 16 bits
    // against codes below 2^15, so a held bound compares like the true one.
    uint64_t stop = uint64_t{1} << length;
    if (limit < stop) stop = limit;
    for (uint64_t code = first; code < stop; ++code) {
      const uint32_t c = static_cast<uint32_t>(code);
      const uint32_t symbol = entry[listOffset + limit - c];
      entries[Reverse(c, length)] = Decorate(symbol, length, meaning);
    }
  }
}

uint32_t PngFastResolveLong(const PngFastTable* table, uint32_t entry, uint64_t bits) {
  // PngDecodeSymbol from length tableBits + 1 on, with the code read so far:
  // the table's bits, most significant first.
  (void)entry;
  uint32_t code =
      Reverse(static_cast<uint32_t>(bits) & ((1u << table->tableBits) - 1), table->tableBits);
  const uint16_t* bounds = table->bounds;
  for (uint32_t length = table->tableBits + 1; length <= table->maxBits; ++length) {
    code = code * 2 + static_cast<uint32_t>((bits >> (length - 1)) & 1u);
    const uint16_t* e = bounds + (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
    const uint32_t limit = e[0];
    if (code < limit) return Decorate(e[e[1] + limit - code], length, table->meaning);
  }
  return PngFastEntry(0, PNG_FAST_KIND_INVALID, 0, 0);
}

void PngFastPairLiterals(PngFastTable* table) {
  PngFastPairLiteralsBelow(table, 1u << table->tableBits);
}

void PngFastPairLiteralsBelow(PngFastTable* table, uint32_t count) {
  uint32_t* entries = table->entries;
  const uint32_t tableBits = table->tableBits;
  constexpr uint32_t KIND_BITS = 0x7u << PNG_FAST_KIND_SHIFT;
  // The second code starts `first` bits in; its entry is the one of the
  // remaining bits, which sits at index >> first. That index is never above
  // the current one, so going down reads only entries not yet paired. The
  // pair is formed for every entry and kept by a mask: whether a pattern
  // pairs follows the data, so a branch on it would mostly guess wrong.
  for (uint32_t i = count; i-- > 0;) {
    const uint32_t e = entries[i];
    const uint32_t first = PngFastEntryBits(e);
    const uint32_t next = entries[i >> first];
    const uint32_t second = PngFastEntryBits(next);
    // Both plain literals (kind 0), so the pair's kind is 1 and its value
    // the second byte above the first.
    const uint32_t pair =
        e + second + (PNG_FAST_KIND_PAIR << PNG_FAST_KIND_SHIFT) + (PngFastEntryValue(next) << 24);
    const uint32_t pairs = static_cast<uint32_t>(((e | next) & KIND_BITS) == 0) &
                           static_cast<uint32_t>(first + second <= tableBits);
    entries[i] = e ^ ((e ^ pair) & (0u - pairs));
  }
}

namespace {

constexpr KernelEntry<PngFastPairRoutine> PAIR_KERNELS[] = {
#if defined(QUORVEL_PNG_INFLATE_AVX2)
    {"avx2", CPU_FEATURE_AVX2, PngFastPairLiteralsAvx2},
#endif
    {"portable", 0, PngFastPairLiterals},
};

}  // namespace

PngFastPairKernels PngFastPairKernelsFor(CpuFeatures features) {
  return KernelsAllowed<2>(PAIR_KERNELS, features);
}
