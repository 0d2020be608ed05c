#include "png/inflate/png_huffman.h"

namespace {

// Codes are below 2^15. A length whose bound would pass 0xFFFF has a first
// code above 2^15 that no code of its length reaches, so holding the bound
// at 0xFFFF instead of wrapping it changes no answer, and keeps a wrapped
// bound from ever accepting a code that belongs to no list.
constexpr uint64_t LIMIT_MAX = 0xFFFF;

}  // namespace

void PngHuffmanCountLengths(uint16_t* counts, const uint8_t* lengths, uint32_t symbolCount,
                            uint32_t maxBits) {
  // Neighbouring symbols mostly share a length: four tallies, taken in
  // turn, keep each increment from waiting on the one before it.
  uint16_t tallies[4][PNG_HUFFMAN_MAX_BITS + 1] = {};
  uint32_t i = 0;
  for (; i + 4 <= symbolCount; i += 4) {
    ++tallies[0][lengths[i] & PNG_HUFFMAN_MAX_BITS];
    ++tallies[1][lengths[i + 1] & PNG_HUFFMAN_MAX_BITS];
    ++tallies[2][lengths[i + 2] & PNG_HUFFMAN_MAX_BITS];
    ++tallies[3][lengths[i + 3] & PNG_HUFFMAN_MAX_BITS];
  }
  for (; i < symbolCount; ++i) ++tallies[0][lengths[i] & PNG_HUFFMAN_MAX_BITS];
  for (uint32_t length = 0; length <= maxBits; ++length) {
    counts[length] = static_cast<uint16_t>(tallies[0][length] + tallies[1][length] +
                                           tallies[2][length] + tallies[3][length]);
  }
  counts[0] = 0;
}

void PngBuildHuffmanTable(uint16_t* table, const uint8_t* lengths, const uint16_t* counts,
                          uint32_t symbolCount, uint32_t maxBits) {
  const uint32_t listStart = maxBits * PNG_HUFFMAN_UNITS_PER_ENTRY;
  const uint32_t capacity = listStart + symbolCount;
  // Each length's list as [fill, end) in units from the table's start.
  uint32_t fill[PNG_HUFFMAN_MAX_BITS + 1] = {};
  uint32_t end[PNG_HUFFMAN_MAX_BITS + 1] = {};

  // First codes grow by doubling; in 64 bits they cannot wrap even for an
  // over-subscribed set (at most 288 * 2^15).
  // counts[0] is taken as 0 whatever it holds: symbols without a code take
  // no code space.
  uint64_t code = 0;
  uint32_t previousCount = 0;
  uint32_t position = listStart;
  for (uint32_t length = 1; length <= maxBits; ++length) {
    code = (code + previousCount) * 2;
    uint16_t* entry = table + (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
    // Counts derived from the lengths never exceed the symbols; the bound
    // keeps counts that disagree with them inside the table all the same.
    uint32_t count = counts[length];
    if (count > capacity - position) count = capacity - position;
    previousCount = count;
    if (count == 0) {
      entry[0] = 0;
      entry[1] = 0;
      continue;
    }
    uint64_t limit = code + count;
    uint32_t entryUnit = (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
    entry[0] = static_cast<uint16_t>(limit < LIMIT_MAX ? limit : LIMIT_MAX);
    entry[1] = static_cast<uint16_t>(position - entryUnit - 1);
    fill[length] = position;
    position += count;
    end[length] = position;
  }

  // From the highest symbol down, so every list ends up descending.
  for (uint32_t s = symbolCount; s-- > 0;) {
    uint32_t length = lengths[s];
    if (length == 0 || length > maxBits || fill[length] >= end[length]) continue;
    table[fill[length]++] = static_cast<uint16_t>(s);
  }
}
