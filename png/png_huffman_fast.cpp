#include "png/png_huffman_fast.h"

#include "png/png_deflate_tables.h"

namespace {

uint32_t Reverse(uint32_t code, uint32_t bits) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < bits; ++i, code >>= 1) reversed = reversed << 1 | (code & 1u);
  return reversed;
}

}  // namespace

uint32_t PngFastDecorate(uint32_t symbol, uint32_t bits, PngFastMeaning meaning) {
  switch (meaning) {
    case PngFastMeaning::Plain:
      break;
    case PngFastMeaning::LitLen:
      if (symbol == PNG_DEFLATE_END_OF_BLOCK) return PngFastEntry(bits, PNG_FAST_KIND_END, 0, 0);
      if (symbol > PNG_DEFLATE_LAST_LENGTH_SYMBOL) {
        return PngFastEntry(bits, PNG_FAST_KIND_INVALID, 0, symbol);
      }
      if (symbol > PNG_DEFLATE_END_OF_BLOCK) {
        return PngFastEntry(bits, PNG_FAST_KIND_MATCH, PngDeflateLengthExtraBits(symbol),
                            PNG_DEFLATE_LENGTH_BASE[symbol - PNG_DEFLATE_FIRST_LENGTH_SYMBOL]);
      }
      break;
    case PngFastMeaning::Distance:
      if (symbol > PNG_DEFLATE_LAST_DISTANCE_CODE) {
        return PngFastEntry(bits, PNG_FAST_KIND_INVALID, 0, symbol);
      }
      return PngFastEntry(bits, PNG_FAST_KIND_MATCH, PngDeflateDistanceExtraBits(symbol),
                          PNG_DEFLATE_DISTANCE_BASE[symbol]);
  }
  return PngFastEntry(bits, PNG_FAST_KIND_SYMBOL, 0, symbol);
}

void PngBuildFastTable(PngFastTable* table, const uint16_t* counts, uint32_t symbolCount,
                       uint32_t width) {
  const uint32_t maxBits = table->maxBits;
  const uint32_t tableBits = width < maxBits ? width : maxBits;
  table->tableBits = tableBits;
  const uint32_t size = 1u << tableBits;
  uint32_t* entries = table->entries;
  const uint16_t* bounds = table->bounds;

  // Patterns that no length up to tableBits takes: the search goes on past
  // the table when the code may be longer, and ends without a code when not.
  // The code read so far is the table's bits, most significant first.
  if (tableBits < maxBits) {
    for (uint32_t i = 0; i < size; ++i) {
      entries[i] = PngFastEntry(tableBits, PNG_FAST_KIND_LONG, 0, Reverse(i, tableBits));
    }
  } else {
    for (uint32_t i = 0; i < size; ++i) entries[i] = PngFastEntry(0, PNG_FAST_KIND_INVALID, 0, 0);
  }

  // The first codes as PngBuildHuffmanTable forms them: in 64 bits, from the
  // counts clamped to the symbol lists' room the same way, so that F below
  // is the first code its bounds were made with.
  const uint32_t capacity = maxBits * PNG_HUFFMAN_UNITS_PER_ENTRY + symbolCount;
  uint32_t position = maxBits * PNG_HUFFMAN_UNITS_PER_ENTRY;
  uint64_t first = 0;
  uint32_t previousCount = 0;
  for (uint32_t length = 1; length <= maxBits; ++length) {
    first = (first + previousCount) * 2;
    uint32_t count = counts[length];
    if (count > capacity - position) count = capacity - position;
    previousCount = count;
    position += count;
    if (length > tableBits || count == 0) continue;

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
      const uint32_t e = PngFastDecorate(symbol, length, table->meaning);
      for (uint32_t i = Reverse(c, length); i < size; i += 1u << length) entries[i] = e;
    }
  }
}

uint32_t PngFastResolveLong(const PngFastTable* table, uint32_t entry, uint64_t bits) {
  // PngDecodeSymbol from length tableBits + 1 on, with the code read so far.
  uint32_t code = PngFastEntryValue(entry);
  const uint16_t* bounds = table->bounds;
  for (uint32_t length = table->tableBits + 1; length <= table->maxBits; ++length) {
    code = code * 2 + static_cast<uint32_t>((bits >> (length - 1)) & 1u);
    const uint16_t* e = bounds + (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
    const uint32_t limit = e[0];
    if (code < limit) return PngFastDecorate(e[e[1] + limit - code], length, table->meaning);
  }
  return PngFastEntry(0, PNG_FAST_KIND_INVALID, 0, 0);
}
