#include "png/inflate/png_huffman.h"

namespace {

// Codes are below 2^15. A length whose bound would pass 0xFFFF has a first
// code above 2^15 that no code of its length reaches, so holding the bound
// at 0xFFFF instead of wrapping it changes no answer, and keeps a wrapped
// bound from ever accepting a code that belongs to no list.
constexpr uint64_t LIMIT_MAX = 0xFFFF;

// A length is read by its low four bits, which index the tallies.
constexpr uint32_t LENGTH_SLOTS = PNG_HUFFMAN_MAX_BITS + 1;

// The symbols are taken as four runs of neighbours, each tallied and placed
// on its own: neighbours mostly share a length, so each increment and each
// placement waits on the one before it in its run, and four runs let four
// such chains overlap instead of one. Codes of fewer symbols (distances,
// code lengths) are not worth the runs' set-up and are taken as one run.
constexpr uint32_t LONG_CODE_RUNS = 4;
constexpr uint32_t LONG_CODE_SYMBOLS = 64;

template <uint32_t RUNS>
void BuildTable(uint16_t* table, uint16_t* counts, const uint8_t* lengths, uint32_t symbolCount,
                uint32_t maxBits) {
  // Run r holds symbols [r * span, (r + 1) * span), the last one also what
  // the division leaves over, up to symbolCount.
  const uint32_t span = symbolCount / RUNS;
  const uint32_t tail = RUNS * span;
  uint16_t tallies[RUNS][LENGTH_SLOTS] = {};
  for (uint32_t i = 0; i < span; ++i) {
    for (uint32_t r = 0; r < RUNS; ++r) ++tallies[r][lengths[r * span + i] & PNG_HUFFMAN_MAX_BITS];
  }
  for (uint32_t s = tail; s < symbolCount; ++s)
    ++tallies[RUNS - 1][lengths[s] & PNG_HUFFMAN_MAX_BITS];

  counts[0] = 0;
  for (uint32_t length = 1; length <= maxBits; ++length) {
    uint32_t count = 0;
    for (uint32_t r = 0; r < RUNS; ++r) count += tallies[r][length];
    counts[length] = static_cast<uint16_t>(count);
  }

  // First codes grow by doubling; in 64 bits they cannot wrap even for an
  // over-subscribed set (at most 288 * 2^15).
  const uint32_t listStart = maxBits * PNG_HUFFMAN_UNITS_PER_ENTRY;
  uint64_t code = 0;
  uint32_t previousCount = 0;
  uint32_t position = listStart;
  for (uint32_t length = 1; length <= maxBits; ++length) {
    code = (code + previousCount) * 2;
    uint16_t* entry = table + (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
    const uint32_t count = counts[length];
    previousCount = count;
    const uint64_t limit = code + count;
    const uint32_t entryUnit = (length - 1) * PNG_HUFFMAN_UNITS_PER_ENTRY;
    entry[0] = static_cast<uint16_t>(limit < LIMIT_MAX ? limit : LIMIT_MAX);
    entry[1] = count == 0 ? 0 : static_cast<uint16_t>(position - entryUnit - 1);
    position += count;
  }

  // Where each run puts its next symbol of each length: a length's list
  // holds its symbols in descending order, so the last run's come first.
  // Behind the lists, the symbols without a code (length 0, or above
  // maxBits) take the units that are left, which no entry reads; so every
  // symbol has its unit, and the placing needs no test.
  uint16_t at[RUNS][LENGTH_SLOTS];
  uint32_t next = listStart;
  for (uint32_t slot = 1; slot <= LENGTH_SLOTS; ++slot) {
    const uint32_t length = slot % LENGTH_SLOTS;  // 1..15, then 0
    for (uint32_t r = RUNS; r-- > 0;) {
      at[r][length] = static_cast<uint16_t>(next);
      next += tallies[r][length];
    }
  }

  // From the highest symbol of each run down.
  for (uint32_t s = symbolCount; s-- > tail;)
    table[at[RUNS - 1][lengths[s] & PNG_HUFFMAN_MAX_BITS]++] = static_cast<uint16_t>(s);
  for (uint32_t i = span; i-- > 0;) {
    for (uint32_t r = 0; r < RUNS; ++r) {
      const uint32_t s = r * span + i;
      table[at[r][lengths[s] & PNG_HUFFMAN_MAX_BITS]++] = static_cast<uint16_t>(s);
    }
  }
}

}  // namespace

void PngBuildHuffmanTable(uint16_t* table, uint16_t* counts, const uint8_t* lengths,
                          uint32_t symbolCount, uint32_t maxBits) {
  if (symbolCount >= LONG_CODE_SYMBOLS) {
    BuildTable<LONG_CODE_RUNS>(table, counts, lengths, symbolCount, maxBits);
  } else {
    BuildTable<1>(table, counts, lengths, symbolCount, maxBits);
  }
}
