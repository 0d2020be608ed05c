// Row converters, one case a line; sub-byte rows are written as bit
// strings so the cases read like the scanline layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "png/png_pixel_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ConverterCase {
  std::string name;
  PngRowConverter convert;
  Bytes source;
  Bytes expected;
};

std::vector<ConverterCase> Cases() {
  Bytes seventeen;
  for (uint8_t i = 0; i < 17; ++i) seventeen.push_back(static_cast<uint8_t>(i * 13 + 1));
  return {
      {"CopyKeepsEveryByte", RowCopy, seventeen, seventeen},
      {"CopyOfOneBitRowKeepsPaddingBits", RowCopy, {0b10110011, 0b01000000}, {0xB3, 0x40}},
      // 2-bit pixels 3 2 1 0 become nibbles 3 2 | 1 0.
      {"Expand2To4OneByte", RowExpand2To4, {0b11'10'01'00}, {0x32, 0x10}},
      // Five pixels: the three padding pixels become padding nibbles.
      {"Expand2To4FivePixels",
       RowExpand2To4,
       {0b11'10'01'00, 0b01'00'00'00},
       {0x32, 0x10, 0x10, 0x00}},
      // An odd byte count: the first byte alone, then pairs.
      {"Expand2To4ThreeBytes",
       RowExpand2To4,
       {0b00'01'10'11, 0b11'11'00'00, 0b10'00'01'11},
       {0x01, 0x23, 0x33, 0x00, 0x20, 0x13}},
      // 16-bit samples keep their high byte: 0x01FF -> 0x01, 0xFF00 -> 0xFF.
      {"FirstOfTwoKeepsHighBytes", RowFirstOfTwo, {0x01, 0xFF, 0xFF, 0x00}, {0x01, 0xFF}},
      // Grey+alpha 8: grey survives whatever the alpha, also 0.
      {"FirstOfTwoDropsAlpha", RowFirstOfTwo, {77, 0, 200, 255, 9, 128}, {77, 200, 9}},
      // Grey+alpha 16: grey high byte only.
      {"FirstOfFourKeepsGreyHighByte",
       RowFirstOfFour,
       {0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0x00, 0x00},
       {0x12, 0xAB}},
      {"RgbToBgr", RowRgbToBgr, {10, 20, 30, 40, 50, 60}, {30, 20, 10, 60, 50, 40}},
      {"Rgb16ToBgrHighBytes",
       RowRgb16ToBgr,
       {0x11, 0x01, 0x22, 0x02, 0x33, 0x03, 0xAA, 0xFF, 0xBB, 0xFF, 0xCC, 0xFF},
       {0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA}},
      {"RgbaToBgraKeepsAlpha", RowRgbaToBgra, {10, 20, 30, 40}, {30, 20, 10, 40}},
      {"Rgba16ToBgraOnePixel",
       RowRgba16ToBgra,
       {0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0x40, 0x04},
       {0x30, 0x20, 0x10, 0x40}},
      // Three pixels: the odd first alone, then a pair; all three converted.
      {"Rgba16ToBgraThreePixels",
       RowRgba16ToBgra,
       {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 12, 0},
       {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}},
      {"Rgba16ToBgraTwoPixels",
       RowRgba16ToBgra,
       {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0},
       {3, 2, 1, 4, 7, 6, 5, 8}},
  };
}

void PrintTo(const ConverterCase& c, std::ostream* os) {
  *os << c.name;
}

class PngRowConverters : public testing::TestWithParam<ConverterCase> {};

TEST_P(PngRowConverters, WritesExactlyTheConvertedRow) {
  const ConverterCase& c = GetParam();
  constexpr uint8_t GUARD = 0xCC;
  Bytes out(c.source.size() * 2 + 16, GUARD);
  uint32_t written = c.convert(c.source.data(), static_cast<uint32_t>(c.source.size()), out.data());
  ASSERT_EQ(written, c.expected.size());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.expected);
  for (size_t i = written; i < out.size(); ++i) ASSERT_EQ(out[i], GUARD) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Rows, PngRowConverters, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// The codes of the fifteen pairs and what they produce, as the bitmap
// layouts require them.
TEST(PngPixelFormat, EveryPairHasItsCodeConverterAndOutputBits) {
  const struct {
    uint8_t colorType, bitDepth;
    uint32_t code;
    PngRowConverter convert;
    uint32_t outputBits;
  } cases[] = {
      {0, 1, 0x00010100, RowCopy, 1},           {0, 2, 0x0002010B, RowExpand2To4, 4},
      {0, 4, 0x00040100, RowCopy, 4},           {0, 8, 0x00080100, RowCopy, 8},
      {0, 16, 0x00100106, RowFirstOfTwo, 8},    {2, 8, 0x0208010C, RowRgbToBgr, 24},
      {2, 16, 0x02100107, RowRgb16ToBgr, 24},   {3, 1, 0x03010100, RowCopy, 1},
      {3, 2, 0x0302010B, RowExpand2To4, 4},     {3, 4, 0x03040100, RowCopy, 4},
      {3, 8, 0x03080100, RowCopy, 8},           {4, 8, 0x04080106, RowFirstOfTwo, 8},
      {4, 16, 0x0410010A, RowFirstOfFour, 8},   {6, 8, 0x0608010E, RowRgbaToBgra, 32},
      {6, 16, 0x06100109, RowRgba16ToBgra, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.colorType} << " depth " << int{c.bitDepth});
    EXPECT_EQ(PngDefaultFormat(c.colorType, c.bitDepth), c.code);
    EXPECT_EQ(PngFormatConverter(c.code), c.convert);
    EXPECT_EQ(PngOutputBitsPerPixel(c.code), c.outputBits);
  }
  // A pair without an entry takes converter 0; codes that are not among
  // the fifteen have no output layout.
  EXPECT_EQ(PngDefaultFormat(1, 8), 0x01080100u);
  EXPECT_EQ(PngOutputBitsPerPixel(0x01080100), 0u);
  EXPECT_EQ(PngOutputBitsPerPixel(0xFFFFFFFFu), 0u);
  EXPECT_EQ(PngFormatConverter(0x00080101), nullptr);
}

}  // namespace
