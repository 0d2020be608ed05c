// The fast decode path against the reference path, which stays in the build
// for exactly this: the lookup tables against the per-length bounds for
// every bit pattern, the branch-free Paeth against the rule for every input,
// each fast row routine against the reference one, and whole files (the PNG
// suite, generated images of every pair, damaged and random streams) run
// both ways, compared in rawData, results, error codes and bitmap bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "png/inflate/png_huffman.h"
#include "png/inflate/png_huffman_fast.h"
#include "png/inflate/png_inflate.h"
#include "png/png_bitmap_layout.h"
#include "png/png_decode_with.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_walk.h"
#include "tests/support/cpu_masks.h"
#include "tests/support/png_bit_source.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_path_compare.h"
#include "tests/support/png_raw_layout.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::ComparePngPaths;
using quorvel::test::PngBitSource;
using quorvel::test::PngBuilder;
using quorvel::test::PngHeaderFields;
using quorvel::test::PngHeaderForRawSize;
using quorvel::test::RawSizeOf;
using quorvel::test::RecordOf;
using quorvel::test::RowStarts;
using quorvel::test::ZlibCompressWith;
using quorvel::test::ZlibStrategy;

// ---- Lookup tables against the bounds -----------------------------------------------

struct CodeShape {
  uint32_t symbols;
  uint32_t maxBits;
  uint32_t width;
  PngFastMeaning meaning;
};

// The tables the inflate makes, and other widths of the same builder.
constexpr CodeShape SHAPES[] = {
    {19, 7, PNG_FAST_CODE_LENGTH_BITS, PngFastMeaning::Plain},
    {288, 9, PNG_FAST_LITLEN_BITS, PngFastMeaning::LitLen},
    {288, 15, PNG_FAST_LITLEN_BITS, PngFastMeaning::LitLen},
    {32, 15, PNG_FAST_DISTANCE_BITS, PngFastMeaning::Distance},
    {288, 15, 1, PngFastMeaning::Plain},
    {288, 15, 8, PngFastMeaning::Plain},
    {30, 15, 15, PngFastMeaning::Plain},
};

// A complete code: leaves split at random until `used` symbols have one,
// given to random symbols.
std::vector<uint8_t> CompleteLengths(std::minstd_rand& rng, const CodeShape& s, uint32_t used) {
  std::vector<uint8_t> depths = {0};
  while (depths.size() < used) {
    std::vector<size_t> open;
    for (size_t i = 0; i < depths.size(); ++i) {
      if (depths[i] < s.maxBits) open.push_back(i);
    }
    if (open.empty()) break;
    size_t pick = open[rng() % open.size()];
    uint8_t depth = static_cast<uint8_t>(depths[pick] + 1);
    depths[pick] = depth;
    depths.push_back(depth);
  }
  std::vector<uint8_t> lengths(s.symbols, 0);
  std::vector<uint32_t> order(s.symbols);
  for (uint32_t i = 0; i < s.symbols; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (size_t i = 0; i < depths.size() && i < s.symbols; ++i) lengths[order[i]] = depths[i];
  return lengths;
}

// Length sets of every kind the bounds accept: complete, incomplete,
// over-subscribed, random, empty, and a few drawn to the limits.
std::vector<std::vector<uint8_t>> LengthSets(const CodeShape& s, uint32_t seed) {
  std::minstd_rand rng(seed);
  std::vector<std::vector<uint8_t>> sets;
  const auto mb = static_cast<uint8_t>(s.maxBits);
  for (int k = 0; k < 6; ++k) {
    uint32_t used = 2 + rng() % (s.symbols - 1);
    std::vector<uint8_t> complete = CompleteLengths(rng, s, used);
    sets.push_back(complete);
    std::vector<uint8_t> incomplete = complete;
    for (int drop = 0; drop < 3; ++drop) incomplete[rng() % s.symbols] = 0;
    sets.push_back(incomplete);
    std::vector<uint8_t> over = complete;
    for (int shorten = 0; shorten < 3; ++shorten) {
      uint8_t& l = over[rng() % s.symbols];
      l = static_cast<uint8_t>(l > 1 ? l - 1 : 1);
    }
    sets.push_back(over);
    std::vector<uint8_t> random(s.symbols);
    for (uint8_t& l : random) l = static_cast<uint8_t>(rng() % (s.maxBits + 1));
    sets.push_back(random);
    // Mostly long codes: the table's width is passed often.
    std::vector<uint8_t> deep(s.symbols, 0);
    for (uint8_t& l : deep) {
      if (rng() % 3 == 0) l = static_cast<uint8_t>(s.maxBits - rng() % 3);
    }
    sets.push_back(deep);
  }
  sets.push_back(std::vector<uint8_t>(s.symbols, 0));  // empty
  std::vector<uint8_t> one(s.symbols, 0);
  one[s.symbols - 1] = 1;
  sets.push_back(one);
  one[s.symbols - 1] = mb;
  sets.push_back(one);
  sets.push_back(std::vector<uint8_t>(s.symbols, 1));  // every symbol on one bit
  sets.push_back(std::vector<uint8_t>(s.symbols, mb));
  // A chain 1, 2, ..., maxBits, maxBits: complete, one code of each length.
  std::vector<uint8_t> chain(s.symbols, 0);
  for (uint32_t i = 0; i < s.maxBits && i < s.symbols; ++i) chain[i] = static_cast<uint8_t>(i + 1);
  if (s.maxBits < s.symbols) chain[s.maxBits] = mb;
  sets.push_back(chain);
  // All but one symbol on one bit, the last on maxBits: its bound passes
  // 0xFFFF and is held there.
  std::vector<uint8_t> held(s.symbols, 1);
  held[s.symbols - 1] = mb;
  sets.push_back(held);
  if (s.symbols == 288 && s.maxBits == 9) {
    std::vector<uint8_t> fixed(288);
    for (int i = 0; i < 288; ++i) fixed[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    sets.push_back(fixed);
  }
  return sets;
}

// Every pattern of maxBits bits, each in a 16-bit slot of one stream, read
// by PngDecodeSymbol and looked up in the fast table; both must agree on the
// symbol and on the bits it takes, or both find no code.
void ExpectEveryPatternAgrees(const CodeShape& s, const std::vector<uint8_t>& lengths) {
  std::vector<uint16_t> counts(s.maxBits + 1);
  std::vector<uint16_t> bounds(PngHuffmanTableUnits(s.maxBits, s.symbols));
  PngBuildHuffmanTable(bounds.data(), counts.data(), lengths.data(), s.symbols, s.maxBits);
  std::vector<uint32_t> entries(size_t{1} << std::min(s.width, s.maxBits));
  PngFastTable table{bounds.data(), s.maxBits, 0, s.meaning, entries.data()};
  PngBuildFastTable(&table, counts.data(), s.symbols, s.width);

  const uint32_t patterns = 1u << s.maxBits;
  // A leading 16-bit slot is read first; after it the bits taken are told
  // from the bytes left in the source.
  Bytes stream(2 + 2 * size_t{patterns});
  for (uint32_t p = 0; p < patterns; ++p) {
    stream[2 + 2 * p] = static_cast<uint8_t>(p);
    stream[3 + 2 * p] = static_cast<uint8_t>(p >> 8);
  }
  PngBitSource source(stream);
  PngBitReader* reader = source.reader();
  PngReadBits(reader, 16);
  auto taken = [&] { return (stream.size() - reader->source.remaining) * 8 - reader->bitCount; };

  int failures = 0;
  for (uint32_t p = 0; p < patterns && failures < 5; ++p) {
    const size_t before = taken();
    const int symbol = PngDecodeSymbol(bounds.data(), s.maxBits, reader);
    const auto bits = static_cast<uint32_t>(taken() - before);
    if (bits < 16) PngReadBits(reader, 16 - bits);
    const uint32_t e = PngFastLookup(&table, p);
    bool same = false;
    if (symbol == PNG_HUFFMAN_NO_SYMBOL) {
      same = PngFastEntryKind(e) == PNG_FAST_KIND_INVALID && PngFastEntryBits(e) == 0;
    } else {
      same = e == PngFastDecorate(static_cast<uint32_t>(symbol), bits, s.meaning);
    }
    if (!same) {
      ++failures;
      ADD_FAILURE() << "pattern " << p << ": bounds give symbol " << symbol << " in " << bits
                    << " bits; table entry 0x" << std::hex << e;
    }
  }
}

// A code's bounds and two copies of its fast table, built alike, for one
// copy to be paired and compared with the other.
struct TwoFastTables {
  std::vector<uint16_t> bounds;
  std::vector<uint32_t> single, paired;
  PngFastTable one{}, two{};

  TwoFastTables(const CodeShape& s, const std::vector<uint8_t>& lengths)
      : bounds(PngHuffmanTableUnits(s.maxBits, s.symbols)),
        single(size_t{1} << std::min(s.width, s.maxBits)),
        paired(single.size()) {
    std::vector<uint16_t> counts(s.maxBits + 1);
    PngBuildHuffmanTable(bounds.data(), counts.data(), lengths.data(), s.symbols, s.maxBits);
    one = {bounds.data(), s.maxBits, 0, s.meaning, single.data()};
    PngBuildFastTable(&one, counts.data(), s.symbols, s.width);
    two = {bounds.data(), s.maxBits, 0, s.meaning, paired.data()};
    PngBuildFastTable(&two, counts.data(), s.symbols, s.width);
  }
  TwoFastTables(const TwoFastTables&) = delete;
  TwoFastTables& operator=(const TwoFastTables&) = delete;
};

// A pair entry is two lookups of the table it was made from: the literal at
// the pattern, then the literal at the bits that remain.
int ExpectPairsAreTwoLookups(const CodeShape& s, const std::vector<uint8_t>& lengths) {
  TwoFastTables tables(s, lengths);
  const std::vector<uint32_t>& single = tables.single;
  const std::vector<uint32_t>& paired = tables.paired;
  PngFastPairLiterals(&tables.two);
  int pairs = 0;
  for (size_t i = 0; i < paired.size(); ++i) {
    const uint32_t e = paired[i];
    if (PngFastEntryKind(e) != PNG_FAST_KIND_PAIR) {
      EXPECT_EQ(e, single[i]) << i;
      continue;
    }
    ++pairs;
    const uint32_t first = single[i];
    EXPECT_EQ(PngFastEntryKind(first), PNG_FAST_KIND_SYMBOL) << i;
    EXPECT_EQ(PngFastEntryCodeBits(e), PngFastEntryBits(first)) << i;
    const uint32_t second = single[i >> PngFastEntryBits(first)];
    EXPECT_EQ(PngFastEntryKind(second), PNG_FAST_KIND_SYMBOL) << i;
    EXPECT_EQ(PngFastEntryBits(e), PngFastEntryBits(first) + PngFastEntryBits(second)) << i;
    EXPECT_LE(PngFastEntryBits(e), tables.two.tableBits) << i;
    EXPECT_EQ(PngFastEntryValue(e), PngFastEntryValue(first) | PngFastEntryValue(second) << 8);
  }
  return pairs;
}

TEST(PngFastHuffman, LiteralPairsAreTwoLookups) {
  uint32_t seed = 100;
  for (const CodeShape& s : SHAPES) {
    if (s.meaning != PngFastMeaning::LitLen) continue;
    int pairs = 0;
    for (const std::vector<uint8_t>& lengths : LengthSets(s, seed++)) {
      pairs += ExpectPairsAreTwoLookups(s, lengths);
    }
    EXPECT_GT(pairs, 0) << "no set made a pair";
  }
}

// Every pairing routine this machine runs makes the portable routine's
// table, over the same shapes and sets.
TEST(PngFastHuffman, EveryPairingRoutineMakesThePortableTable) {
  for (const auto& routine : KernelsOfRunnableMasks(PngFastPairKernelsFor)) {
    SCOPED_TRACE(routine.name);
    uint32_t seed = 100;
    for (const CodeShape& s : SHAPES) {
      if (s.meaning != PngFastMeaning::LitLen) continue;
      for (const std::vector<uint8_t>& lengths : LengthSets(s, seed++)) {
        TwoFastTables tables(s, lengths);
        PngFastPairLiterals(&tables.one);
        routine.kernel(&tables.two);
        ASSERT_EQ(tables.paired, tables.single) << "maxBits " << s.maxBits;
      }
    }
  }
}

// Each set at the shape's width, and at the width of its longest code where
// that is less, as the inflate builds the tables whose literals it does not
// pair.
TEST(PngFastHuffman, EveryPatternResolvesAsTheBoundsDo) {
  uint32_t seed = 1;
  for (const CodeShape& s : SHAPES) {
    for (const std::vector<uint8_t>& lengths : LengthSets(s, seed++)) {
      const uint32_t longest = *std::max_element(lengths.begin(), lengths.end());
      for (uint32_t width : {s.width, std::max(1u, longest)}) {
        if (width > s.width) continue;
        CodeShape fitted = s;
        fitted.width = width;
        SCOPED_TRACE("symbols " + std::to_string(s.symbols) + ", maxBits " +
                     std::to_string(s.maxBits) + ", width " + std::to_string(width));
        ExpectEveryPatternAgrees(fitted, lengths);
      }
    }
  }
}

// ---- Paeth ------------------------------------------------------------------------------

// The predictor as the PNG standard writes it: p = a + b - c, the neighbour
// nearest to p, ties in the order left, up, upleft.
uint8_t PaethByTheRule(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

TEST(PngFastPaeth, BranchFreeEqualsTheRuleForAllInputs) {
  uint32_t wrong = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      for (int c = 0; c < 256; ++c) {
        wrong += PngPaethPredictBranchFree(static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                                           static_cast<uint8_t>(c)) != PaethByTheRule(a, b, c);
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Every fast row kernel this processor can run, each once: the one the
// decoder takes and those beneath it.
struct Level {
  const char* name;
  const PngRowPath* path;
  void (*paethPredictMany)(const uint8_t* left, const uint8_t* up, const uint8_t* upLeft,
                           uint8_t* out, size_t count);
};
std::vector<Level> Levels() {
  std::vector<Level> levels;
  for (CpuFeatures mask : CpuMasksOfDistinctKernels(PngRowKernelsFor)) {
    const auto best = PngRowKernelsFor(mask).Best();
    levels.push_back({best.name, &best.kernel->path, best.kernel->paethPredictMany});
  }
  return levels;
}

TEST(PngFastPaeth, VectorLanesEqualTheRuleForAllInputs) {
  // One row of 256 x 256 triples per left value; c runs fastest.
  Bytes left(65536), up(65536), upLeft(65536), out(65536);
  for (const Level& level : Levels()) {
    uint32_t wrong = 0;
    for (int a = 0; a < 256; ++a) {
      for (int i = 0; i < 65536; ++i) {
        left[i] = static_cast<uint8_t>(a);
        up[i] = static_cast<uint8_t>(i >> 8);
        upLeft[i] = static_cast<uint8_t>(i);
      }
      level.paethPredictMany(left.data(), up.data(), upLeft.data(), out.data(), out.size());
      for (int i = 0; i < 65536; ++i) wrong += out[i] != PaethByTheRule(a, i >> 8, i & 0xFF);
    }
    EXPECT_EQ(wrong, 0u) << level.name;
  }
}

// Rows of 1-byte pixels take the predictor by ranges of the left byte, not
// by the lanes above: one row per left value a, two bytes per (up, upLeft)
// pair. The first byte of a pair is made to come out as a (its raw byte is
// chosen so) over upLeft in the row above, the second then meets a, up and
// upLeft, so the rows pass every input through the routine the decoder runs.
TEST(PngFastPaeth, RowsOfOneBytePixelsEqualTheRuleForAllInputs) {
  constexpr uint32_t n = 2 * 65536;
  Bytes prev(n), raw(n), expected(n), out(n);
  for (uint32_t k = 0; k < 65536; ++k) {
    prev[2 * k] = static_cast<uint8_t>(k);
    prev[2 * k + 1] = static_cast<uint8_t>(k >> 8);
  }
  std::minstd_rand rng(11);
  const std::vector<Level> levels = Levels();
  std::vector<uint32_t> wrong(levels.size());
  for (int a = 0; a < 256; ++a) {
    for (uint32_t j = 0; j < n; ++j) {
      const uint8_t predictor =
          j == 0 ? prev[0] : PaethByTheRule(expected[j - 1], prev[j], prev[j - 1]);
      raw[j] = j % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(a - predictor);
      expected[j] = static_cast<uint8_t>(raw[j] + predictor);
    }
    for (size_t i = 0; i < levels.size(); ++i) {
      const uint8_t* row =
          levels[i].path->unfilter(PNG_ROW_FILTER_PAETH, raw.data(), prev.data(), out.data(), n, 1);
      ASSERT_EQ(row, out.data());
      for (uint32_t j = 0; j < n; ++j) wrong[i] += out[j] != expected[j];
    }
  }
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(wrong[i], 0u) << levels[i].name;
}

// ---- Row routines -----------------------------------------------------------------------

constexpr uint32_t ROW_SPARE = 8;  // what the walk's row buffers leave behind a row
constexpr uint8_t CANARY = 0x5C;

TEST(PngFastRows, EveryFilterAndDistanceGivesTheReferenceBytes) {
  std::minstd_rand rng(7);
  const uint32_t distances[] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint32_t> lengths;
  for (uint32_t n = 1; n <= 48; ++n) lengths.push_back(n);
  for (uint32_t n : {63u, 64u, 65u, 127u, 128u, 129u, 255u, 1000u, 1002u, 4099u})
    lengths.push_back(n);
  const std::vector<Level> levels = Levels();
  for (uint32_t d : distances) {
    for (uint32_t n : lengths) {
      // raw and prev in blocks of exactly n bytes: a read past them is a
      // heap overflow under the sanitizers.
      Bytes raw(n), prev(n);
      for (uint8_t& b : raw) b = static_cast<uint8_t>(rng());
      for (uint8_t& b : prev) b = static_cast<uint8_t>(rng() % 3 ? rng() : 0xFF);
      for (uint8_t type = 0; type <= 6; ++type) {
        for (size_t form = 0; form < 2 * levels.size(); ++form) {
          const bool withPrev = form % 2;
          const Level& level = levels[form / 2];
          Bytes outRef(n + ROW_SPARE + 16, CANARY), outFast(n + ROW_SPARE + 16, CANARY);
          const uint8_t* p = withPrev ? prev.data() : nullptr;
          const uint8_t* r = PngUnfilterRowReference(type, raw.data(), p, outRef.data(), n, d);
          const uint8_t* f = level.path->unfilter(type, raw.data(), p, outFast.data(), n, d);
          SCOPED_TRACE("distance " + std::to_string(d) + ", n " + std::to_string(n) + ", type " +
                       std::to_string(type) + (withPrev ? ", prev, " : ", ") + level.name);
          ASSERT_EQ(r == nullptr, f == nullptr);
          if (!r) continue;
          ASSERT_EQ(r == raw.data(), f == raw.data());
          if (r != raw.data()) {
            ASSERT_TRUE(std::equal(outRef.begin(), outRef.begin() + n, outFast.begin()));
          }
          for (size_t i = n + ROW_SPARE; i < outFast.size(); ++i) {
            ASSERT_EQ(outFast[i], CANARY) << "written past the row's spare bytes";
          }
        }
      }
    }
  }
}

// Two rows at once against two reference rows, for every filter type (the
// walk pairs Average and Paeth rows; the others go one after the other) at
// every distance and at lengths around the step where the wide reads stop;
// contents random or from {0, 1, 255}, where the predictor's ties are
// common.
TEST(PngFastRows, RowPairGivesTwoReferenceRows) {
  std::minstd_rand rng(13);
  const std::vector<Level> levels = Levels();
  std::vector<uint32_t> lengths;
  for (uint32_t n = 1; n <= 48; ++n) lengths.push_back(n);
  for (uint32_t n : {63u, 64u, 65u, 255u, 1000u, 1002u, 4099u}) lengths.push_back(n);
  for (uint8_t type = 0; type <= 4; ++type) {
    for (uint32_t d = 1; d <= 8; ++d) {
      for (uint32_t n : lengths) {
        for (bool ties : {false, true}) {
          auto fill = [&](Bytes& row) {
            for (uint8_t& b : row) {
              const uint8_t few[] = {0, 1, 255};
              b = ties ? few[rng() % 3] : static_cast<uint8_t>(rng());
            }
          };
          // Exact sizes: a read past a row is a heap overflow under ASan.
          Bytes raw0(n), raw1(n), prev(n);
          fill(raw0), fill(raw1), fill(prev);
          Bytes ref0(n + ROW_SPARE), ref1(n + ROW_SPARE);
          const uint8_t* row0 =
              PngUnfilterRowReference(type, raw0.data(), prev.data(), ref0.data(), n, d);
          const uint8_t* row1 = PngUnfilterRowReference(type, raw1.data(), row0, ref1.data(), n, d);
          for (const Level& level : levels) {
            Bytes fast0(n + ROW_SPARE + 16, CANARY), fast1(n + ROW_SPARE + 16, CANARY);
            level.path->pair(type, raw0.data(), raw1.data(), prev.data(), fast0.data(),
                             fast1.data(), n, d);
            SCOPED_TRACE("type " + std::to_string(type) + ", distance " + std::to_string(d) +
                         ", n " + std::to_string(n) + (ties ? ", ties, " : ", ") + level.name);
            ASSERT_TRUE(std::equal(row0, row0 + n, fast0.begin()));
            ASSERT_TRUE(std::equal(row1, row1 + n, fast1.begin()));
            for (size_t i = n + ROW_SPARE; i < fast0.size(); ++i) {
              ASSERT_EQ(fast0[i], CANARY) << "row 0 written past its spare bytes";
              ASSERT_EQ(fast1[i], CANARY) << "row 1 written past its spare bytes";
            }
          }
        }
      }
    }
  }
}

// The swapped routines make the reference row as the converter turns it,
// one row at a time, two and four at once, into blocks of exactly the
// row's bytes: a write past them is a heap overflow under the sanitizers.
// The row above they are given is the converted reference row. The widths
// reach past the first steps of the four-row lanes and end at every point
// of their two-pixel steps.
TEST(PngFastRows, SwappedRowsAreTheConvertedReferenceRows) {
  std::minstd_rand rng(23);
  std::vector<uint32_t> widths;
  for (uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
  for (uint32_t w : {63u, 64u, 65u, 341u, 1031u}) widths.push_back(w);
  constexpr int ROWS = 4;
  for (uint32_t d : {3u, 4u}) {
    const PngRowConverter convert = d == 3 ? RowRgbToBgr : RowRgbaToBgra;
    for (uint32_t width : widths) {
      const uint32_t n = width * d;
      for (bool ties : {false, true}) {
        auto fill = [&](Bytes& row) {
          const uint8_t few[] = {0, 1, 255};
          for (uint8_t& b : row) b = ties ? few[rng() % 3] : static_cast<uint8_t>(rng());
        };
        std::vector<Bytes> raw(ROWS, Bytes(n));
        Bytes prev(n), prevSwapped(n);
        for (Bytes& row : raw) fill(row);
        fill(prev);
        convert(prev.data(), n, prevSwapped.data());
        const uint8_t* const rawRows[ROWS] = {raw[0].data(), raw[1].data(), raw[2].data(),
                                              raw[3].data()};
        for (uint8_t type = 0; type <= 5; ++type) {
          for (bool withPrev : {false, true}) {
            std::vector<Bytes> ref(ROWS, Bytes(n + ROW_SPARE)), want(ROWS, Bytes(n));
            const uint8_t* up = withPrev ? prev.data() : nullptr;
            const uint8_t* row0 = nullptr;
            for (int i = 0; i < ROWS && (i == 0 || row0); ++i) {
              const uint8_t* row =
                  PngUnfilterRowReference(type, raw[i].data(), up, ref[i].data(), n, d);
              if (i == 0) row0 = row;
              if (!row) break;
              convert(row, n, want[i].data());
              up = row;
            }
            for (const Level& level : Levels()) {
              if (!level.path->unfilterSwapped) continue;
              SCOPED_TRACE("distance " + std::to_string(d) + ", width " + std::to_string(width) +
                           ", type " + std::to_string(type) + (withPrev ? ", prev" : "") +
                           (ties ? ", ties, " : ", ") + level.name);
              std::vector<Bytes> out(ROWS, Bytes(n));
              const uint8_t* above = withPrev ? prevSwapped.data() : nullptr;
              const uint8_t* made =
                  level.path->unfilterSwapped(type, raw[0].data(), above, out[0].data(), n, d);
              ASSERT_EQ(made, row0 ? out[0].data() : nullptr);
              if (!row0) continue;
              ASSERT_EQ(out[0], want[0]);
              if (!withPrev) continue;
              std::fill(out[0].begin(), out[0].end(), 0);
              level.path->pairSwapped(type, raw[0].data(), raw[1].data(), above, out[0].data(),
                                      out[1].data(), n, d);
              ASSERT_EQ(out[0], want[0]);
              ASSERT_EQ(out[1], want[1]);
              if (!level.path->quadSwapped) continue;
              for (Bytes& row : out) std::fill(row.begin(), row.end(), 0);
              uint8_t* const outRows[ROWS] = {out[0].data(), out[1].data(), out[2].data(),
                                              out[3].data()};
              level.path->quadSwapped(type, rawRows, above, outRows, n, d);
              for (int i = 0; i < ROWS; ++i)
                ASSERT_EQ(out[i], want[i]) << "row " << i << " of four";
            }
          }
        }
      }
    }
  }
}

TEST(PngFastRows, ConvertersGiveTheReferenceBytesAndNoMore) {
  std::minstd_rand rng(11);
  for (const Level& level : Levels()) {
    for (const PngPixelFormatInfo& info : PNG_PIXEL_FORMATS) {
      const PngRowConverter reference = PngFormatConverter(info.code);
      const PngRowConverter fast = level.path->converter(info.code);
      ASSERT_NE(fast, nullptr);
      for (uint32_t count : {1u,  2u,  3u,  4u,  6u,  8u,   12u,  16u,   24u,   32u,
                             48u, 60u, 64u, 68u, 96u, 100u, 384u, 1000u, 4096u, 4104u}) {
        Bytes source(count);
        for (uint8_t& b : source) b = static_cast<uint8_t>(rng());
        Bytes outRef(2 * count + 16, CANARY), outFast(2 * count + 16, CANARY);
        const uint32_t wroteRef = reference(source.data(), count, outRef.data());
        const uint32_t wroteFast = fast(source.data(), count, outFast.data());
        SCOPED_TRACE("format " + std::to_string(info.code) + ", count " + std::to_string(count) +
                     ", " + level.name);
        ASSERT_EQ(wroteRef, wroteFast);
        ASSERT_TRUE(std::equal(outRef.begin(), outRef.end(), outFast.begin()));
      }
    }
  }
}

// ---- Whole files ------------------------------------------------------------------------

struct Pair {
  uint8_t colorType, bitDepth;
};
constexpr Pair PAIRS[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
constexpr uint32_t SIZES[][2] = {{1, 1},   {3, 2},  {5, 5},   {8, 8},   {9, 1},
                                 {13, 17}, {33, 3}, {64, 19}, {70, 70}, {257, 9}};
constexpr ZlibStrategy STRATEGIES[] = {ZlibStrategy::Default, ZlibStrategy::Filtered,
                                       ZlibStrategy::HuffmanOnly, ZlibStrategy::Rle,
                                       ZlibStrategy::Fixed};

// ---- Runs of Average and Paeth rows
// -----------------------------------------------------------------

// rawData laid by hand, the filter bytes cycling through `types` (each pass
// from the start again), the row bytes random; unfiltered by the fast and
// the reference walk into bitmaps with a guard behind them.
struct FilterRun {
  const char* name;
  std::vector<uint8_t> types;
};

const FilterRun FILTER_RUNS[] = {
    {"4,4", {4, 4}},
    {"4,4,4", {4, 4, 4}},
    {"0,4,4", {0, 4, 4}},
    {"4,1,4", {4, 1, 4}},
    {"2,4,4,4,4", {2, 4, 4, 4, 4}},
    {"3,4,0,4,4,2", {3, 4, 0, 4, 4, 2}},
    {"3,3", {3, 3}},
    {"0,3,3,3", {0, 3, 3, 3}},
    {"3,4,3,3,4,4", {3, 4, 3, 3, 4, 4}},
    // Four rows at once, then two, then one.
    {"4 x 7,2", {4, 4, 4, 4, 4, 4, 4, 2}},
    {"3 x 5,1", {3, 3, 3, 3, 3, 1}},
};

// Distances 1, 2, 3, 4, 6 and 8: grey, grey-alpha, RGB, RGBA, 16-bit RGB,
// 16-bit RGBA, and 2-bit grey whose rows are not whole pixels of a byte.
constexpr Pair RUN_PAIRS[] = {{0, 8}, {4, 8}, {2, 8}, {6, 8}, {2, 16}, {6, 16}, {0, 2}};

std::string CompareWalks(const PngHeaderFields& f, const std::vector<uint8_t>& types,
                         std::minstd_rand& rng) {
  PngDecoder d = RecordOf(f);
  // Exactly rawSize bytes: the walk reads no further.
  Bytes raw(RawSizeOf(f));
  for (uint8_t& b : raw) b = static_cast<uint8_t>(rng() % 4 ? rng() : 0xFF);
  const uint32_t bits = PngBitsPerPixel(f.colorType, f.bitDepth);
  uint32_t at = 0;
  auto rows = [&](uint32_t width, uint32_t height) {
    const auto length = static_cast<uint32_t>(PngRunBytes(width, bits)) + 1;
    for (uint32_t y = 0; y < height; ++y, at += length) raw[at] = types[y % types.size()];
  };
  if (!f.interlace) rows(f.width, f.height);
  for (int pass = 1; f.interlace && pass <= PNG_ADAM7_PASS_COUNT; ++pass) {
    if (PngPassSet(f.width, f.height) & (1u << (pass - 1))) {
      rows(PngPassWidth(f.width, pass), PngPassHeight(f.height, pass));
    }
  }
  d.rawData = raw.data();
  d.rawSize = static_cast<uint32_t>(raw.size());
  const uint32_t format = PngDefaultFormat(f.colorType, f.bitDepth);
  const size_t size = PngBitmapStride(f.width, PngOutputBitsPerPixel(format)) * f.height;
  Bytes reference(size + 16, CANARY);
  const int b = PngUnfilterRowsReference(&d, reference.data(), format);
  for (const Level& level : Levels()) {
    Bytes fast(size + 16, CANARY);
    const int a = PngUnfilterRowsWith(&d, fast.data(), format, level.path);
    const std::string where = std::string(" (") + level.name + ")";
    if (a != 1 || b != 1)
      return "results " + std::to_string(a) + " and " + std::to_string(b) + where;
    if (fast != reference) return "bitmaps differ" + where;
    for (size_t i = size; i < fast.size(); ++i) {
      if (fast[i] != CANARY) return "written past the bitmap" + where;
    }
  }
  return "";
}

TEST(PngFastRowPairs, RunsOfPairedRowsGiveTheReferenceBitmap) {
  std::minstd_rand rng(17);
  std::vector<uint32_t> widths;
  for (uint32_t w = 1; w <= 40; ++w) widths.push_back(w);
  for (uint32_t w : {127u, 341u, 1031u}) widths.push_back(w);
  for (const FilterRun& run : FILTER_RUNS) {
    const auto cycle = static_cast<uint32_t>(run.types.size());
    for (const Pair& pair : RUN_PAIRS) {
      for (uint32_t width : widths) {
        // One row, a whole cycle, a cycle and one row (a last row with no
        // pair), and two cycles and one row.
        for (uint32_t height : {1u, cycle, cycle + 1, 2 * cycle + 1}) {
          PngHeaderFields f{.width = width,
                            .height = height,
                            .bitDepth = pair.bitDepth,
                            .colorType = pair.colorType,
                            .interlace = 0};
          EXPECT_EQ(CompareWalks(f, run.types, rng), "")
              << run.name << ", type " << int{pair.colorType} << " depth " << int{pair.bitDepth}
              << ", " << width << " x " << height;
        }
      }
    }
  }
}

// Adam7: every pass starts without a row above and may have one row or
// one column; pass heights of 1 to 5 rows meet the cycles at every phase.
TEST(PngFastRowPairs, InterlacedRunsGiveTheReferenceBitmap) {
  std::minstd_rand rng(19);
  for (const FilterRun& run : FILTER_RUNS) {
    for (const Pair& pair : RUN_PAIRS) {
      for (uint32_t width : {1u, 2u, 5u, 9u, 17u, 33u, 40u, 131u}) {
        for (uint32_t height : {1u, 3u, 8u, 16u, 33u}) {
          PngHeaderFields f{.width = width,
                            .height = height,
                            .bitDepth = pair.bitDepth,
                            .colorType = pair.colorType,
                            .interlace = 1};
          EXPECT_EQ(CompareWalks(f, run.types, rng), "")
              << run.name << ", type " << int{pair.colorType} << " depth " << int{pair.bitDepth}
              << ", " << width << " x " << height;
        }
      }
    }
  }
}

// Filtered rows as an encoder might leave them: random filter bytes (now and
// then one above 4, which the unfiltering refuses), and pixels that are
// random, runs of one value or copies of bytes a pixel or a row back.
Bytes RawRows(std::minstd_rand& rng, const PngHeaderFields& f, bool allowBadFilter) {
  const uint32_t size = RawSizeOf(f);
  const uint32_t rowBytes =
      static_cast<uint32_t>(PngRunBytes(f.width, PngBitsPerPixel(f.colorType, f.bitDepth)) + 1);
  Bytes raw(size);
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t mode = (i / 37) % 4;
    if (mode == 0) {
      raw[i] = static_cast<uint8_t>(rng());
    } else if (mode == 1) {
      raw[i] = static_cast<uint8_t>(i / 97);
    } else {
      // Repeats a few bytes back (every match distance below 21) or a row back.
      const uint32_t back = mode == 2 ? 1 + (i / 211) % 20 : rowBytes;
      raw[i] = i >= back ? raw[i - back] : 0;
    }
  }
  for (uint32_t start : RowStarts(f)) {
    raw[start] = static_cast<uint8_t>(rng() % 5);
    if (allowBadFilter && rng() % 50 == 0) raw[start] = 5;
  }
  return raw;
}

// The stream cut into chunks of changing sizes, with empty chunks among them.
Bytes FileWithLayout(const PngHeaderFields& fields, const Bytes& stream, int layout,
                     std::minstd_rand& rng) {
  PngBuilder b;
  b.Ihdr(fields);
  switch (layout) {
    case 0:
      b.Idat(stream);
      break;
    case 1:
      b.IdatEvery(stream, 1 + rng() % 7);
      break;
    default: {
      std::vector<size_t> cuts;
      for (int k = 0; k < 6; ++k) cuts.push_back(rng() % (stream.size() + 1));
      cuts.push_back(0);
      cuts.push_back(stream.size());
      std::sort(cuts.begin(), cuts.end());
      b.IdatSplit(stream, cuts);
      break;
    }
  }
  b.Iend();
  return b.Build();
}

TEST(PngFastIdentity, GeneratedImagesOfEveryPairAndLayout) {
  std::minstd_rand rng(3);
  int cases = 0;
  for (const Pair& pair : PAIRS) {
    for (int interlace = 0; interlace <= 1; ++interlace) {
      for (size_t k = 0; k < std::size(SIZES); ++k, ++cases) {
        PngHeaderFields fields{.width = SIZES[k][0],
                               .height = SIZES[k][1],
                               .bitDepth = pair.bitDepth,
                               .colorType = pair.colorType,
                               .interlace = static_cast<uint8_t>(interlace)};
        const Bytes raw = RawRows(rng, fields, cases % 7 == 6);
        const int level = static_cast<int>(cases % 10);
        const Bytes stream =
            ZlibCompressWith(raw, level, STRATEGIES[cases % std::size(STRATEGIES)]);
        const Bytes file = FileWithLayout(fields, stream, cases % 3, rng);
        EXPECT_EQ(ComparePngPaths(file.data(), file.size()), "")
            << "type " << int{pair.colorType} << " depth " << int{pair.bitDepth} << " interlace "
            << interlace << " " << fields.width << " x " << fields.height << " level " << level;
      }
    }
  }
}

TEST(PngFastIdentity, MatchesOfEveryShortDistanceAndLength) {
  // Runs of period 1 to 17 and every match length zlib can give them, so the
  // short-distance patterns and their whole-period steps meet every phase;
  // the data ends in a run, so the last matches leave no slack behind them.
  std::minstd_rand rng(11);
  Bytes raw;
  for (uint32_t period = 1; period <= 17; ++period) {
    for (uint32_t length = 3; length <= 258; length += (length < 40 ? 1 : 17)) {
      const size_t start = raw.size();
      for (uint32_t i = 0; i < period; ++i) raw.push_back(static_cast<uint8_t>(rng()));
      for (uint32_t i = 0; i < length; ++i) raw.push_back(raw[start + i]);
      raw.push_back(static_cast<uint8_t>(rng()));
    }
  }
  for (uint32_t i = 0; i < 300; ++i) raw.push_back(raw[raw.size() - 3]);
  const PngHeaderFields fields = PngHeaderForRawSize(static_cast<uint32_t>(raw.size()));
  for (int level : {1, 6, 9}) {
    for (ZlibStrategy strategy : {ZlibStrategy::Default, ZlibStrategy::Fixed}) {
      const Bytes stream = ZlibCompressWith(raw, level, strategy);
      PngBuilder b;
      b.Ihdr(fields).Idat(stream).Iend();
      const Bytes file = b.Build();
      EXPECT_EQ(ComparePngPaths(file.data(), file.size()), "") << "level " << level;
    }
  }
}

// Both inflates on one loaded file, each into a block of exactly rawSize
// bytes on the heap, so that a write or read one byte past it is an error
// under the sanitizers.
struct ExactInflate {
  int ok = 0;
  uint32_t error = 0;
  Bytes raw;
};

ExactInflate InflateIntoExactBlock(const Bytes& file, uint32_t rawSize, PngInflateKernel inflate) {
  ExactInflate result;
  PngDecoder d;
  PngInit(&d);
  if (!PngLoadMemory(&d, file.data(), static_cast<uint32_t>(file.size()))) {
    ADD_FAILURE() << "the fixture does not load";
    return result;
  }
  auto block = std::make_unique<uint8_t[]>(rawSize == 0 ? 1 : rawSize);
  d.rawData = block.get();
  d.rawSize = rawSize;
  result.ok = PngInflateIdat(&d, inflate);
  result.error = d.error;
  if (result.ok) result.raw.assign(block.get(), block.get() + rawSize);
  d.rawData = nullptr;  // the block is ours, not the record's
  d.rawSize = 0;
  PngRelease(&d);
  return result;
}

// The fast inflate runs its steps unchecked while a whole step fits (two
// literal pairs and a 258-byte match with 32 bytes of overshoot) and
// carefully after that. Data of sizes around that room, ending in literals,
// in long codes or in matches of each copy class (pattern, 8-byte, 16-byte
// blocks, short and long), inflated into rawData exactly as large, one byte
// short, one byte over and well over.
TEST(PngFastIdentity, EndsOfRawDataAroundTheUncheckedSteps) {
  struct Ending {
    const char* name;
    uint32_t period;  // 0: no repeats
    bool skewed;      // mostly zeros, so that the other bytes get long codes
    ZlibStrategy strategy;
  };
  constexpr Ending ENDINGS[] = {
      {"literals", 0, false, ZlibStrategy::HuffmanOnly},
      {"long literal codes", 0, true, ZlibStrategy::HuffmanOnly},
      {"fixed literals", 0, false, ZlibStrategy::Fixed},
      {"period 1", 1, false, ZlibStrategy::Default},
      {"period 3", 3, false, ZlibStrategy::Default},
      {"period 7", 7, false, ZlibStrategy::Fixed},
      {"period 8", 8, false, ZlibStrategy::Default},
      {"period 13", 13, false, ZlibStrategy::Default},
      {"period 16", 16, false, ZlibStrategy::Default},
      {"period 41", 41, false, ZlibStrategy::Fixed},
      {"period 300", 300, true, ZlibStrategy::Default},
  };
  std::vector<uint32_t> sizes = {1, 2, 3, 4, 5, 6, 7, 31, 32, 33, 34, 35, 36, 64, 258, 261, 262};
  for (uint32_t n = 286; n <= 302; ++n) sizes.push_back(n);
  for (uint32_t n : {550u, 551u, 552u, 553u, 556u, 557u, 1000u, 4095u, 4096u}) sizes.push_back(n);
  std::minstd_rand rng(21);
  for (const Ending& ending : ENDINGS) {
    for (uint32_t n : sizes) {
      Bytes raw(n);
      for (uint32_t i = 0; i < n; ++i) {
        if (ending.period != 0 && i >= ending.period) {
          raw[i] = raw[i - ending.period];
        } else if (ending.skewed) {
          raw[i] = static_cast<uint8_t>(rng() % 16 == 0 ? rng() : 0);
        } else {
          raw[i] = static_cast<uint8_t>(rng());
        }
      }
      const Bytes stream = ZlibCompressWith(raw, 9, ending.strategy);
      // The same stream with one bit flipped past the zlib header: the
      // failures, and what a damaged stream still decodes to.
      Bytes damaged = stream;
      if (damaged.size() > 2) damaged[2 + rng() % (damaged.size() - 2)] ^= 1u << (rng() % 8);
      for (bool damage : {false, true}) {
        // Any header loads; the inflate sees only the rawSize given it.
        const Bytes file = PngBuilder()
                               .Ihdr(PngHeaderForRawSize(n + 1))
                               .Idat(damage ? damaged : stream)
                               .Iend()
                               .Build();
        for (uint32_t rawSize : {n - 1, n, n + 1, n + 300}) {
          SCOPED_TRACE(std::string(ending.name) + ", " + std::to_string(n) + " bytes into " +
                       std::to_string(rawSize) + (damage ? ", damaged" : ""));
          const ExactInflate reference = InflateIntoExactBlock(file, rawSize, PngInflate);
          if (!damage) {
            ASSERT_EQ(reference.ok, rawSize >= n);
            if (reference.ok) {
              ASSERT_TRUE(std::equal(raw.begin(), raw.end(), reference.raw.begin()));
            }
          }
          // Every inflate kernel this processor runs.
          for (const auto& inflate : PngInflateKernelsFor(CpuFeaturesProbed())) {
            const ExactInflate fast = InflateIntoExactBlock(file, rawSize, inflate.kernel);
            ASSERT_EQ(fast.ok, reference.ok);
            ASSERT_EQ(fast.error, reference.error);
            ASSERT_EQ(fast.raw, reference.raw);
          }
        }
      }
    }
  }
}

std::filesystem::path SuiteDir() {
  return std::filesystem::path(QUORVEL_SHARED_DIR) / "pngsuite";
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PngFastIdentity, EveryPngSuiteFile) {
  if (!std::filesystem::is_directory(SuiteDir())) GTEST_SKIP() << "no PNG suite at " << SuiteDir();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SuiteDir())) {
    if (entry.path().extension() != ".png") continue;
    const Bytes file = ReadFile(entry.path());
    EXPECT_EQ(ComparePngPaths(file.data(), file.size()), "") << entry.path().filename();
    ++files;
  }
  EXPECT_GT(files, 100);
}

// A valid file damaged in its stream: bits flipped, bytes set, the stream
// cut short, or the IDAT run broken by another chunk or an "iDAT".
TEST(PngFastIdentity, DamagedStreams) {
  std::minstd_rand rng(5);
  for (int round = 0; round < 1500; ++round) {
    const Pair pair = PAIRS[round % std::size(PAIRS)];
    PngHeaderFields fields{.width = static_cast<uint32_t>(1 + rng() % 40),
                           .height = static_cast<uint32_t>(1 + rng() % 12),
                           .bitDepth = pair.bitDepth,
                           .colorType = pair.colorType,
                           .interlace = static_cast<uint8_t>(rng() % 2)};
    const Bytes raw = RawRows(rng, fields, false);
    Bytes stream = ZlibCompressWith(raw, static_cast<int>(rng() % 10),
                                    STRATEGIES[rng() % std::size(STRATEGIES)]);
    const int damage = round % 6;
    const int times = 1 + static_cast<int>(rng() % 3);
    for (int t = 0; t < times && !stream.empty(); ++t) {
      const size_t at = rng() % stream.size();
      if (damage == 0) stream[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
      if (damage == 1) stream[at] = static_cast<uint8_t>(rng());
      if (damage == 2) stream.resize(at);
      if (damage == 3) stream.insert(stream.begin() + at, static_cast<uint8_t>(rng()));
    }
    PngBuilder b;
    b.Ihdr(fields);
    const size_t cut = stream.empty() ? 0 : rng() % stream.size();
    const std::span<const uint8_t> whole(stream);
    if (damage == 4) {
      // The run ends at the text chunk; the IDAT after it is not read.
      b.Idat(whole.first(cut)).Chunk("tEXt", Bytes{'a', 0, 'b'}).Idat(whole.subspan(cut));
    } else if (damage == 5) {
      b.Idat(whole.first(cut)).Chunk("iDAT", whole.subspan(cut));
    } else {
      b.IdatEvery(stream, 1 + rng() % 64);
    }
    b.Iend();
    const Bytes file = b.Build();
    ASSERT_EQ(ComparePngPaths(file.data(), file.size()), "") << "round " << round;
  }
}

// Random bytes behind a valid zlib header, and random bytes as a whole: the
// block types, code tables and symbols they happen to make.
TEST(PngFastIdentity, RandomStreams) {
  std::minstd_rand rng(9);
  for (int round = 0; round < 3000; ++round) {
    PngHeaderFields fields{.width = static_cast<uint32_t>(1 + rng() % 64),
                           .height = static_cast<uint32_t>(1 + rng() % 64),
                           .bitDepth = 8,
                           .colorType = static_cast<uint8_t>(round % 2 ? 6 : 0)};
    Bytes stream(1 + rng() % 600);
    for (uint8_t& b : stream) b = static_cast<uint8_t>(rng());
    if (round % 4 != 3) {
      stream[0] = 0x78;
      if (stream.size() > 1) stream[1] = 0x01;
    }
    if (round % 4 == 1 && stream.size() > 2) {
      // A final dynamic block first: its header and codes from random bits.
      stream[2] = static_cast<uint8_t>((stream[2] & ~7u) | 5u);
    }
    PngBuilder b;
    b.Ihdr(fields).IdatEvery(stream, 1 + rng() % 300).Iend();
    const Bytes file = b.Build();
    ASSERT_EQ(ComparePngPaths(file.data(), file.size()), "") << "round " << round;
  }
}

}  // namespace
