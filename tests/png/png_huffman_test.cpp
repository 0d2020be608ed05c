// Canonical Huffman tables: the layout of the fixed code's table, decoding of
// every fixed code, random complete codes checked against the code
// assignment of RFC 1951 3.2.2, and the codes the format does not forbid the
// decoder from seeing (one symbol, none, over-subscribed, incomplete).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "png/inflate/png_huffman.h"
#include "tests/support/png_bit_source.h"
#include "tests/support/png_builder.h"

namespace {

using quorvel::test::DeflateBitWriter;
using quorvel::test::PngBitSource;

struct Table {
  std::vector<uint16_t> units;
  uint32_t maxBits;
};

Table Build(const std::vector<uint8_t>& lengths, uint32_t maxBits) {
  std::vector<uint16_t> expectedCounts(maxBits + 1, 0);
  for (uint8_t length : lengths) {
    if (length <= maxBits) ++expectedCounts[length];
  }
  expectedCounts[0] = 0;
  Table table{std::vector<uint16_t>(
                  PngHuffmanTableUnits(maxBits, static_cast<uint32_t>(lengths.size())), 0xEEEE),
              maxBits};
  std::vector<uint16_t> counts(maxBits + 1, 0xEEEE);
  PngBuildHuffmanTable(table.units.data(), counts.data(), lengths.data(),
                       static_cast<uint32_t>(lengths.size()), maxBits);
  EXPECT_EQ(counts, expectedCounts);
  return table;
}

int Decode(const Table& table, std::string_view bits) {
  PngBitSource source = PngBitSource::FromCodeBits(bits);
  return PngDecodeSymbol(table.units.data(), table.maxBits, source.reader());
}

std::vector<uint8_t> FixedLengths() {
  std::vector<uint8_t> lengths(288);
  for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return lengths;
}

TEST(PngHuffman, FixedCodeEntriesAndLists) {
  Table t = Build(FixedLengths(), 9);
  for (uint32_t length = 1; length <= 6; ++length) {
    PngHuffmanEntry e = PngHuffmanEntryAt(t.units.data(), length);
    EXPECT_EQ(e.limit, 0) << length;
    EXPECT_EQ(e.listOffset, 0) << length;
  }
  // Lists start after 9 entries, at unit 18: 24 symbols of length 7, then
  // 152 of length 8 at unit 42, then 112 of length 9 at unit 194. Entry L
  // sits at unit 2 (L - 1).
  PngHuffmanEntry e7 = PngHuffmanEntryAt(t.units.data(), 7);
  PngHuffmanEntry e8 = PngHuffmanEntryAt(t.units.data(), 8);
  PngHuffmanEntry e9 = PngHuffmanEntryAt(t.units.data(), 9);
  EXPECT_EQ(e7.limit, 24);
  EXPECT_EQ(e7.listOffset, 18 - 12 - 1);
  EXPECT_EQ(e8.limit, 200);
  EXPECT_EQ(e8.listOffset, 42 - 14 - 1);
  EXPECT_EQ(e9.limit, 512);
  EXPECT_EQ(e9.listOffset, 194 - 16 - 1);

  std::vector<uint16_t> expected;
  for (int s = 279; s >= 256; --s) expected.push_back(static_cast<uint16_t>(s));
  for (int s = 287; s >= 280; --s) expected.push_back(static_cast<uint16_t>(s));
  for (int s = 143; s >= 0; --s) expected.push_back(static_cast<uint16_t>(s));
  for (int s = 255; s >= 144; --s) expected.push_back(static_cast<uint16_t>(s));
  EXPECT_EQ(std::vector<uint16_t>(t.units.begin() + 18, t.units.end()), expected);

  EXPECT_EQ(Decode(t, "0000000"), 256);
  EXPECT_EQ(Decode(t, "00110000"), 0);  // the 8-bit code 48
  EXPECT_EQ(Decode(t, "111111111"), 255);
}

// Each fixed code as RFC 1951 3.2.6 tabulates it decodes to its symbol and
// uses exactly its own bits: the next code follows right after.
TEST(PngHuffman, EveryFixedCodeDecodes) {
  Table t = Build(FixedLengths(), 9);
  DeflateBitWriter writer;
  for (uint32_t s = 0; s < 288; ++s) writer.FixedLiteral(s);
  PngBitSource source(writer.Finish());
  for (int s = 0; s < 288; ++s) {
    ASSERT_EQ(PngDecodeSymbol(t.units.data(), 9, source.reader()), s);
  }
}

// Random complete codes up to 15 bits. The codes are assigned as RFC 1951
// 3.2.2 does it (bl_count, next_code, then symbols in order), written most
// significant bit first, and must decode to their symbols.
TEST(PngHuffman, RandomCompleteCodesMatchTheRfcAssignment) {
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    const uint32_t symbolCount = 2 + random() % 287;
    const uint32_t maxBits = round % 4 == 0 ? 7 : 15;
    // Grow a complete code by splitting a random leaf: two leaves of length
    // 1, then one leaf at a time becomes two one longer.
    std::vector<uint8_t> leaves = {1, 1};
    uint32_t used = 0;
    while (leaves.size() < symbolCount && used++ < 4 * symbolCount) {
      size_t pick = random() % leaves.size();
      if (leaves[pick] >= maxBits) continue;
      ++leaves[pick];
      leaves.push_back(leaves[pick]);
    }
    // Spread the leaves over the symbols; the rest get no code.
    std::vector<uint8_t> lengths(symbolCount, 0);
    std::vector<uint32_t> order(symbolCount);
    for (uint32_t i = 0; i < symbolCount; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < leaves.size(); ++i) lengths[order[i]] = leaves[i];

    uint32_t blCount[16] = {};
    for (uint8_t l : lengths) ++blCount[l];
    blCount[0] = 0;
    uint32_t nextCode[16] = {};
    uint32_t code = 0;
    for (int bits = 1; bits <= 15; ++bits) {
      code = (code + blCount[bits - 1]) << 1;
      nextCode[bits] = code;
    }
    DeflateBitWriter writer;
    std::vector<int> sent;
    for (uint32_t s = 0; s < symbolCount; ++s) {
      if (lengths[s] == 0) continue;
      writer.Code(nextCode[lengths[s]]++, lengths[s]);
      sent.push_back(static_cast<int>(s));
    }
    std::shuffle(sent.begin(), sent.end(), random);  // the table must not care
    Table t = Build(lengths, maxBits);
    PngBitSource source(writer.Finish());
    std::vector<int> decoded;
    for (size_t i = 0; i < sent.size(); ++i) {
      decoded.push_back(PngDecodeSymbol(t.units.data(), maxBits, source.reader()));
    }
    std::sort(sent.begin(), sent.end());
    ASSERT_EQ(decoded, sent) << "round " << round;
  }
}

TEST(PngHuffman, SingleSymbolOfLengthOne) {
  Table t = Build({0, 0, 1, 0}, 7);
  EXPECT_EQ(PngHuffmanEntryAt(t.units.data(), 1).limit, 1);
  EXPECT_EQ(Decode(t, "0"), 2);
  // "1" matches no length; all seven bits are read before giving up.
  PngBitSource source = PngBitSource::FromCodeBits("1000000 0");
  EXPECT_EQ(PngDecodeSymbol(t.units.data(), 7, source.reader()), PNG_HUFFMAN_NO_SYMBOL);
  EXPECT_EQ(PngDecodeSymbol(t.units.data(), 7, source.reader()), 2);
}

TEST(PngHuffman, AllLengthsZeroResolveNothing) {
  Table t = Build(std::vector<uint8_t>(32, 0), 15);
  for (uint32_t length = 1; length <= 15; ++length) {
    EXPECT_EQ(PngHuffmanEntryAt(t.units.data(), length).limit, 0);
    EXPECT_EQ(PngHuffmanEntryAt(t.units.data(), length).listOffset, 0);
  }
  EXPECT_EQ(Decode(t, "000000000000000"), PNG_HUFFMAN_NO_SYMBOL);
  EXPECT_EQ(Decode(t, "111111111111111"), PNG_HUFFMAN_NO_SYMBOL);
}

TEST(PngHuffman, OverSubscribedResolvesAtTheFirstBoundBelow) {
  // Three symbols of length 1: codes 0, 1, 2 of which only 0 and 1 exist.
  Table three = Build({0, 1, 0, 1, 1}, 7);
  EXPECT_EQ(PngHuffmanEntryAt(three.units.data(), 1).limit, 3);
  EXPECT_EQ(Decode(three, "0"), 1);  // the smallest
  EXPECT_EQ(Decode(three, "1"), 3);  // the middle one

  // Every one of 288 symbols of length 1: bit 0 and bit 1 give the two
  // smallest, and nothing reads outside the lists.
  Table all = Build(std::vector<uint8_t>(288, 1), 15);
  EXPECT_EQ(Decode(all, "0"), 0);
  EXPECT_EQ(Decode(all, "1"), 1);

  // One code of length 1, three of length 2 (two fit): "0" is the first,
  // "10" and "11" the two smallest of length 2.
  Table mixed = Build({2, 2, 2, 1}, 15);
  EXPECT_EQ(Decode(mixed, "0"), 3);
  EXPECT_EQ(Decode(mixed, "10"), 0);
  EXPECT_EQ(Decode(mixed, "11"), 1);
}

TEST(PngHuffman, IncompleteCodeLeavesSomeBitsUnresolved) {
  // Symbol 0 of length 1 ("0"), symbol 1 of length 2 ("10"); "11" is free.
  Table t = Build({1, 2}, 15);
  EXPECT_EQ(Decode(t, "0"), 0);
  EXPECT_EQ(Decode(t, "10"), 1);
  EXPECT_EQ(Decode(t, "111111111111111"), PNG_HUFFMAN_NO_SYMBOL);
}

}  // namespace
