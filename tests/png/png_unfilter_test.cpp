// Unfiltering and Adam7 assembly on hand-laid rawData. Each golden case
// gives the filtered rows as they would come out of the inflate and the
// bitmap rows worked out by hand from the filter definitions.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform_heap.h"
#include "png/png_geometry.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t GUARD = 0xA5;
constexpr size_t GUARD_BYTES = 64;

struct Layout {
  uint32_t width, height;
  uint8_t bitDepth, colorType, interlace;
};

PngDecoder Decoded(const Layout& l, Bytes& raw) {
  PngDecoder d{};
  d.width = l.width;
  d.height = l.height;
  d.bitDepth = l.bitDepth;
  d.colorType = l.colorType;
  d.interlace = l.interlace;
  d.rawData = raw.data();
  d.rawSize = static_cast<uint32_t>(raw.size());
  d.state = PNG_STATE_DECODED;
  return d;
}

uint32_t Stride(const Layout& l) {
  uint32_t bits = PngOutputBitsPerPixel(PngDefaultFormat(l.colorType, l.bitDepth));
  return (l.width * bits + 31) / 32 * 4;
}

// Runs the unfiltering into a zeroed bitmap followed by guard bytes; the
// guard must survive whatever the result.
int Unfilter(const Layout& l, Bytes raw, Bytes* bitmap) {
  size_t size = size_t{Stride(l)} * l.height;
  Bytes out(size + GUARD_BYTES, 0);
  for (size_t i = size; i < out.size(); ++i) out[i] = GUARD;
  PngDecoder d = Decoded(l, raw);
  int result = PngUnfilterRows(&d, out.data(), PngDefaultFormat(l.colorType, l.bitDepth));
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], GUARD) << "written past the bitmap";
  out.resize(size);
  *bitmap = out;
  return result;
}

struct GoldenCase {
  std::string name;
  Layout layout;
  Bytes raw;
  Bytes bitmap;  // stride x height bytes, rounding bytes 0
};

constexpr Layout GREY8_4X1 = {4, 1, 8, 0, 0};
constexpr Layout GREY8_4X2 = {4, 2, 8, 0, 0};
constexpr Layout GREY8_2X2 = {2, 2, 8, 0, 0};

std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases = {
      // First row: no row above, so up and upleft are 0.
      {"NoneCopies", GREY8_4X1, {0, 10, 20, 30, 40}, {10, 20, 30, 40}},
      {"SubFirstRow", GREY8_4X1, {1, 10, 20, 30, 40}, {10, 30, 60, 100}},
      {"UpFirstRowCopies", GREY8_4X1, {2, 10, 20, 30, 40}, {10, 20, 30, 40}},
      {"AverageFirstRowAddsHalfLeft", GREY8_4X1, {3, 10, 20, 30, 40}, {10, 25, 42, 61}},
      {"PaethFirstRowAddsLeft", GREY8_4X1, {4, 10, 20, 30, 40}, {10, 30, 60, 100}},
      {"SubWrapsModulo256", {2, 1, 8, 0, 0}, {1, 200, 100}, {200, 44, 0, 0}},
      // Second row under a None row [10 20 30 40]: up comes from rawData.
      {"SubSecondRow",
       GREY8_4X2,
       {0, 10, 20, 30, 40, 1, 1, 2, 3, 4},
       {10, 20, 30, 40, 1, 3, 6, 10}},
      {"UpAfterNoneAddsTheRawRow",
       GREY8_4X2,
       {0, 10, 20, 30, 40, 2, 1, 2, 3, 4},
       {10, 20, 30, 40, 11, 22, 33, 44}},
      {"AverageSecondRow",
       GREY8_4X2,
       {0, 10, 20, 30, 40, 3, 1, 2, 3, 4},
       {10, 20, 30, 40, 6, 15, 25, 36}},
      // (255 + 255) >> 1 is 255 in 9 bits, 127 if the sum wrapped.
      {"AverageOf255And255Is255",
       GREY8_2X2,
       {0, 255, 255, 3, 128, 0},
       {255, 255, 0, 0, 255, 255, 0, 0}},
      // Sub, None, Up, Up, Average: the rows alternate between the two
      // buffers and rawData; each row reads the one just made.
      {"RowBuffersAlternateAroundNone",
       {2, 5, 8, 0, 0},
       {1, 5, 1, 0, 7, 9, 2, 1, 1, 2, 1, 1, 3, 2, 2},
       {5, 6, 0, 0, 7, 9, 0, 0, 8, 10, 0, 0, 9, 11, 0, 0, 6, 10, 0, 0}},
      // Distances: 6 bytes back for 16-bit RGB (then high bytes as BGR),
      // 4 for 8-bit RGBA, 1 for 4-bit palette.
      {"SubOn16BitRgbReachesSixBytesBack",
       {2, 1, 16, 2, 0},
       {1, 1, 0, 2, 0, 3, 0, 10, 0, 20, 0, 30, 0},
       {3, 2, 1, 33, 22, 11, 0, 0}},
      {"SubOnRgba8ReachesFourBytesBack",
       {2, 1, 8, 6, 0},
       {1, 1, 2, 3, 4, 10, 20, 30, 40},
       {3, 2, 1, 4, 33, 22, 11, 44}},
      {"SubOn4BitPaletteReachesOneByteBack", {4, 1, 4, 3, 0}, {1, 0x12, 0x34}, {0x12, 0x46, 0, 0}},
      // A 5-pixel 24-bit row is 15 bytes; the next row starts 16 further on.
      {"Rgb8RowsAdvanceByStride",
       {5, 2, 8, 2, 0},
       {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3,  //
        0, 4, 5, 6, 4, 5, 6, 4, 5, 6, 4, 5, 6, 4, 5, 6},
       {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 0,  //
        6, 5, 4, 6, 5, 4, 6, 5, 4, 6, 5, 4, 6, 5, 4, 0}},
      // Interlaced.
      {"OnePixelInterlacedFromPassOne", {1, 1, 8, 6, 1}, {0, 10, 20, 30, 40}, {30, 20, 10, 40}},
      // Passes 1, 4, 5, 6 (two rows), 7; pixel value 10y + x + 1.
      {"ThreeByThreeInterlaced",
       {3, 3, 8, 0, 1},
       {0, 1, 0, 3, 0, 21, 23, 0, 2, 0, 22, 0, 11, 12, 13},
       {1, 2, 3, 0, 11, 12, 13, 0, 21, 22, 23, 0}},
      // Passes 1, 6, 7. Pass 6 starts without a row above: its Up row is
      // copied, not added to pass 1's row.
      {"EveryPassStartsWithoutARowAbove",
       {2, 2, 8, 0, 1},
       {0, 1, 2, 9, 1, 5, 3},
       {1, 9, 0, 0, 5, 8, 0, 0}},
      // Passes 1 (x 0, 8), 2 (x 4), 4 (x 2, 6), 6 (x 1, 3, 5, 7, 9).
      {"TenWide1BitInterlaced",
       {10, 1, 1, 0, 1},
       {0, 0x80, 0, 0x80, 0, 0x40, 0, 0xA8},
       {0xCE, 0x40, 0, 0}},
      // 2-bit pixels 3, 2, 1, 3 become nibbles: passes 1 (x 0), 4 (x 2),
      // 6 (x 1, 3).
      {"TwoBitInterlacedBecomesNibbles",
       {4, 1, 2, 0, 1},
       {0, 0xC0, 0, 0x40, 0, 0xB0},
       {0x32, 0x13, 0, 0}},
  };

  // Paeth on a 2 x 2 grey image: row 0 (None) is [upleft, up]; row 1's first
  // byte is made `left` (its predictor is up = upleft there), its second is
  // 0x40 plus the predictor chosen for (left, up, upleft), worked by hand.
  struct PaethCase {
    const char* name;
    uint8_t left, up, upLeft, predictor;
  } const paeth[] = {
      {"PaethAllEqualTakesLeft", 50, 50, 50, 50},
      {"PaethZeroPaTakesLeft", 20, 10, 10, 20},        // pa 0
      {"PaethPaTiesPcTakesLeft", 12, 9, 10, 12},       // pa 1, pb 2, pc 1
      {"PaethPbTiesPcBelowPaTakesUp", 11, 8, 10, 8},   // pa 2, pb 1, pc 1
      {"PaethPbSmallestTakesUp", 100, 30, 98, 30},     // pa 68, pb 2, pc 66
      {"PaethPcSmallestTakesUpLeft", 12, 8, 10, 10},   // pa 2, pb 2, pc 0
      {"PaethLargeValuesTakeLeft", 250, 200, 5, 250},  // pa 195, pb 245, pc 440
  };
  for (const PaethCase& p : paeth) {
    uint8_t first = static_cast<uint8_t>(p.left - p.upLeft);
    uint8_t second = static_cast<uint8_t>(0x40 + p.predictor);
    cases.push_back({p.name,
                     GREY8_2X2,
                     {0, p.upLeft, p.up, 4, first, 0x40},
                     {p.upLeft, p.up, 0, 0, p.left, second, 0, 0}});
  }
  return cases;
}

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << c.name;
}

class PngUnfilterGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(PngUnfilterGolden, GivesTheHandComputedBitmap) {
  const GoldenCase& c = GetParam();
  Bytes bitmap;
  ASSERT_EQ(Unfilter(c.layout, c.raw, &bitmap), 1);
  EXPECT_EQ(bitmap, c.bitmap);
}

INSTANTIATE_TEST_SUITE_P(Rows, PngUnfilterGolden, testing::ValuesIn(GoldenCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PngUnfilter, UnknownFilterTypeFailsAndKeepsEarlierRows) {
  for (uint8_t type : {uint8_t{5}, uint8_t{200}, uint8_t{255}}) {
    Bytes bitmap;
    EXPECT_EQ(Unfilter(GREY8_2X2, {0, 1, 2, type, 3, 4}, &bitmap), 0) << int{type};
    EXPECT_EQ(bitmap, (Bytes{1, 2, 0, 0, 0, 0, 0, 0})) << int{type};
    EXPECT_EQ(Unfilter({2, 2, 8, 0, 1}, {0, 1, 2, 9, type, 5, 3}, &bitmap), 0) << int{type};
  }
}

TEST(PngUnfilter, RefusesARecordItCannotWalkSafely) {
  Bytes raw = {0, 1, 2, 0, 3, 4};
  Bytes out(64, 0);
  PngDecoder d = Decoded(GREY8_2X2, raw);
  uint32_t grey8 = PngDefaultFormat(0, 8);

  // rawSize must be exactly what the geometry reads.
  d.rawSize = 5;
  EXPECT_EQ(PngUnfilterRows(&d, out.data(), grey8), 0);
  d.rawSize = 6;
  // A value that is no code, and a code of another pair.
  EXPECT_EQ(PngUnfilterRows(&d, out.data(), 0x00080105), 0);
  EXPECT_EQ(PngUnfilterRows(&d, out.data(), PngDefaultFormat(6, 8)), 0);
  d.interlace = 2;
  EXPECT_EQ(PngUnfilterRows(&d, out.data(), grey8), 0);
  d.interlace = 0;
  EXPECT_EQ(PngUnfilterRows(&d, out.data(), grey8), 1);
}

TEST(PngUnfilter, WorkingMemoryThatCannotBeHadFailsWithoutLeaking) {
  Bytes raw = {0, 1, 2, 0, 3, 4, 0, 5};
  Bytes out(64, 0);
  // Passes 1, 6, 7 of a 2 x 2 image: one block holds the row buffers and
  // the pass row.
  PngDecoder d = Decoded({2, 2, 8, 0, 1}, raw);
  d.rawSize = 7;
  long before = PlatformHeapLiveBlocks();
  PlatformHeapFailAfter(0);
  EXPECT_EQ(PngUnfilterRows(&d, out.data(), PngDefaultFormat(0, 8)), 0);
  PlatformHeapFailAfter(-1);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
  EXPECT_EQ(PngUnfilterRows(&d, out.data(), PngDefaultFormat(0, 8)), 1);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
}

// ---- Scatter routines --------------------------------------------------------

Bytes Guarded(size_t stride) {
  Bytes row(stride + 8, GUARD);
  for (size_t i = 0; i < stride; ++i) row[i] = 0;
  return row;
}

TEST(PngScatter, OneBitPassOneOfTenPixelsStopsAtStride) {
  // Pixels at x 0 and 8; the six padding bits fall at x 16, 24 (rounding
  // bytes 2 and 3) and from x 32 on, where placing stops.
  Bytes row = Guarded(4);
  const uint8_t passRow[] = {0xFF};
  PngScatter1Bit(1, 1, 4, passRow, 1, row.data());
  EXPECT_EQ(
      row, (Bytes{0x80, 0x80, 0x80, 0x80, GUARD, GUARD, GUARD, GUARD, GUARD, GUARD, GUARD, GUARD}));
}

TEST(PngScatter, OneBitPassesFillTheirBits) {
  struct {
    int pass;
    uint8_t passRow;
    uint8_t first;  // destination byte 0 for an 8-pixel-wide row
  } const cases[] = {
      {1, 0b10000000, 0b10000000}, {2, 0b10000000, 0b00001000}, {3, 0b11000000, 0b10001000},
      {4, 0b11000000, 0b00100010}, {5, 0b11110000, 0b10101010}, {6, 0b11110000, 0b01010101},
      {7, 0b10110001, 0b10110001},
  };
  for (const auto& c : cases) {
    Bytes row = Guarded(4);
    PngScatter1Bit(c.pass, 1, 4, &c.passRow, 1, row.data());
    EXPECT_EQ(row[0], c.first) << "pass " << c.pass;
    EXPECT_EQ(row[1], 0) << "pass " << c.pass;
    EXPECT_EQ(row[4], GUARD);
  }
}

TEST(PngScatter, FourBitPassSixFillsLowNibblesAndStopsAtStride) {
  // Six pixels at x 1, 3, 5, 7, 9, 11: bytes 0 to 5, of which a stride of 2
  // takes two.
  Bytes row = Guarded(2);
  const uint8_t passRow[] = {0x12, 0x34, 0x56};
  PngScatter4Bit(6, 4, 2, passRow, 3, row.data());
  EXPECT_EQ(row, (Bytes{0x01, 0x02, GUARD, GUARD, GUARD, GUARD, GUARD, GUARD, GUARD, GUARD}));
}

TEST(PngScatter, FourBitPassesPlaceNibbles) {
  struct {
    int pass;
    Bytes passRow;
    Bytes expected;  // an image row 8 pixels wide, stride 4
  } const cases[] = {
      {1, {0xA0}, {0xA0, 0x00, 0x00, 0x00}},
      {2, {0xA0}, {0x00, 0x00, 0xA0, 0x00}},
      {3, {0xAB}, {0xA0, 0x00, 0xB0, 0x00}},
      {4, {0xAB}, {0x00, 0xA0, 0x00, 0xB0}},
      {5, {0xAB, 0xCD}, {0xA0, 0xB0, 0xC0, 0xD0}},
      {6, {0xAB, 0xCD}, {0x0A, 0x0B, 0x0C, 0x0D}},
      {7, {0x12, 0x34, 0x56, 0x78, 0x9A}, {0x12, 0x34, 0x56, 0x78}},
  };
  for (const auto& c : cases) {
    Bytes row = Guarded(4);
    PngScatter4Bit(c.pass, 4, 4, c.passRow.data(), static_cast<uint32_t>(c.passRow.size()),
                   row.data());
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 4), c.expected) << "pass " << c.pass;
    EXPECT_EQ(row[4], GUARD) << "pass " << c.pass;
  }
}

TEST(PngScatter, BytesGoToTheirColumnsAndNeverPastStride) {
  // Pass 2 of 24-bit pixels: x 4 and 12, bytes 12 and 36.
  const uint8_t passRow[] = {1, 2, 3, 4, 5, 6};
  Bytes row = Guarded(40);
  PngScatterBytes(2, 24, 40, passRow, 6, row.data());
  Bytes expected = Guarded(40);
  expected[12] = 1, expected[13] = 2, expected[14] = 3;
  expected[36] = 4, expected[37] = 5, expected[38] = 6;
  EXPECT_EQ(row, expected);

  // A row too short for the second pixel keeps it out.
  row = Guarded(38);
  PngScatterBytes(2, 24, 38, passRow, 6, row.data());
  expected = Guarded(38);
  expected[12] = 1, expected[13] = 2, expected[14] = 3;
  EXPECT_EQ(row, expected);
}

// ---- Adam7 against its non-interlaced twin -----------------------------------

constexpr int ADAM7_GRID[8][8] = {
    {1, 6, 4, 6, 2, 6, 4, 6}, {7, 7, 7, 7, 7, 7, 7, 7}, {5, 6, 5, 6, 5, 6, 5, 6},
    {7, 7, 7, 7, 7, 7, 7, 7}, {3, 6, 4, 6, 3, 6, 4, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
    {5, 6, 5, 6, 5, 6, 5, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
};

// Packs pixels of `bits` bits (values below 2^bits for sub-byte depths, or
// runs of bits / 8 bytes) most significant first, padding bits zero.
void AppendPacked(Bytes& out, const std::vector<const uint8_t*>& pixels, uint32_t bits) {
  if (bits >= 8) {
    for (const uint8_t* p : pixels) out.insert(out.end(), p, p + bits / 8);
    return;
  }
  size_t start = out.size();
  out.resize(start + (pixels.size() * bits + 7) / 8, 0);
  for (size_t j = 0; j < pixels.size(); ++j) {
    size_t bit = j * bits;
    out[start + bit / 8] |= static_cast<uint8_t>(*pixels[j] << (8 - bits - bit % 8));
  }
}

TEST(PngAdam7, InterlacedTwinGivesTheSameBitmap) {
  const struct {
    uint8_t colorType, bitDepth;
  } pairs[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
               {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  uint32_t seed = 12345;
  for (const auto& pair : pairs) {
    uint32_t bits = PngBitsPerPixel(pair.colorType, pair.bitDepth);
    uint32_t pixelBytes = bits >= 8 ? bits / 8 : 1;
    for (uint32_t w = 1; w <= 16; ++w) {
      for (uint32_t h = 1; h <= 16; ++h) {
        SCOPED_TRACE(testing::Message() << "type " << int{pair.colorType} << " depth "
                                        << int{pair.bitDepth} << " " << w << " x " << h);
        Bytes pixels(size_t{w} * h * pixelBytes);
        for (uint8_t& b : pixels) {
          seed = seed * 1103515245u + 12345u;
          b = static_cast<uint8_t>(seed >> 16);
          if (bits < 8) b &= static_cast<uint8_t>((1u << bits) - 1);
        }
        auto at = [&](uint32_t x, uint32_t y) { return &pixels[(size_t{y} * w + x) * pixelBytes]; };

        Bytes plain;
        for (uint32_t y = 0; y < h; ++y) {
          std::vector<const uint8_t*> row;
          for (uint32_t x = 0; x < w; ++x) row.push_back(at(x, y));
          plain.push_back(0);
          AppendPacked(plain, row, bits);
        }
        Bytes interlaced;
        for (int pass = 1; pass <= 7; ++pass) {
          for (uint32_t y = 0; y < h; ++y) {
            std::vector<const uint8_t*> row;
            for (uint32_t x = 0; x < w; ++x) {
              if (ADAM7_GRID[y % 8][x % 8] == pass) row.push_back(at(x, y));
            }
            if (row.empty()) continue;
            interlaced.push_back(0);
            AppendPacked(interlaced, row, bits);
          }
        }
        Bytes fromPlain, fromInterlaced;
        ASSERT_EQ(Unfilter({w, h, pair.bitDepth, pair.colorType, 0}, plain, &fromPlain), 1);
        ASSERT_EQ(Unfilter({w, h, pair.bitDepth, pair.colorType, 1}, interlaced, &fromInterlaced),
                  1);
        ASSERT_EQ(fromInterlaced, fromPlain);
      }
    }
  }
}

}  // namespace
