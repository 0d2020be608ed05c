/*
 * Checks the bitmap layer from the row size up: the stride calculation by itself, then sections
 * created from a filled-in header, their description, their colour table and the requests that
 * must be refused. A created bitmap owns its pixel memory, so the tests read and write through the
 * bits pointer only before PlatformDeleteBitmap.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform_bitmap.h"

namespace {

// Clearing the whole struct leaves biClrUsed and the colour entries at zero unless a test sets
// them. A negative height asks for rows stored top down.
PlatformBitmapInfo MakeInfo(int32_t width, int32_t height, uint16_t bits) {
  PlatformBitmapInfo info;
  memset(&info, 0, sizeof info);
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  return info;
}

struct StrideCase {
  int32_t width;
  uint16_t bits;
  uint32_t stride;
};

class PlatformBitmapStrideTest : public ::testing::TestWithParam<StrideCase> {};

TEST_P(PlatformBitmapStrideTest, RowsAreWholeWords) {
  const StrideCase& c = GetParam();
  EXPECT_EQ(PlatformBitmapStride(c.width, c.bits), c.stride);
}

// Rows round up to 4 bytes: 5 pixels of 24 bits are 15 bytes, so 16; 9 pixels of 4 bits are 36
// bits, 5 bytes, so 8. The last width needs almost 8 GiB a row, more than uint32_t holds, and
// yields 0.
INSTANTIATE_TEST_SUITE_P(Layouts, PlatformBitmapStrideTest,
                         ::testing::Values(StrideCase{5, 24, 16}, StrideCase{10, 1, 4},
                                           StrideCase{7, 32, 28}, StrideCase{1, 4, 4},
                                           StrideCase{9, 4, 8}, StrideCase{5, 8, 8},
                                           StrideCase{0x7FFFFFFF, 32, 0}));

TEST(PlatformBitmap, TopDownBitmapDescribesItsRows) {
  PlatformBitmapInfo info = MakeInfo(5, -7, 24);
  void* bits = nullptr;
  PlatformBitmap bitmap = PlatformCreateDibSection(nullptr, &info, &bits);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_NE(bits, nullptr);
  PlatformBitmapDescription d{};
  ASSERT_TRUE(PlatformDescribeBitmap(bitmap, &d));
  EXPECT_EQ(d.bmWidth, 5);
  // The header said -7; the description gives the height without its sign.
  EXPECT_EQ(d.bmHeight, 7);
  EXPECT_EQ(d.bmWidthBytes, 16);
  EXPECT_EQ(d.bmBitsPixel, 24);
  EXPECT_EQ(d.bmBits, bits);
  // The pixel memory arrives cleared and is writable to its last byte.
  const auto* p = static_cast<unsigned char*>(bits);
  for (int i = 0; i < 16 * 7; ++i) ASSERT_EQ(p[i], 0) << i;
  memset(bits, 0xAB, 16 * 7);
  PlatformDeleteBitmap(bitmap);
}

TEST(PlatformBitmap, ColourTableKeepsGivenEntriesAndClearsTheRest) {
  PlatformBitmapInfo info = MakeInfo(3, -1, 4);
  info.bmiHeader.biClrUsed = 2;
  info.bmiColors[0] = {1, 2, 3, 0};
  info.bmiColors[1] = {4, 5, 6, 0};
  info.bmiColors[2] = {7, 8, 9, 0};  // beyond biClrUsed
  void* bits = nullptr;
  PlatformBitmap bitmap = PlatformCreateDibSection(nullptr, &info, &bits);
  ASSERT_NE(bitmap, nullptr);
  const PlatformRgbQuad* table = PlatformBitmapColorTable(bitmap);
  // The third value of an entry is red, so {4, 5, 6, 0} reads back as 6.
  EXPECT_EQ(table[1].rgbRed, 6);
  EXPECT_EQ(table[2].rgbRed, 0);
  PlatformDeleteBitmap(bitmap);
}

TEST(PlatformBitmap, RefusesWhatItCannotHold) {
  // Starts non-null so that the check below proves a refused call clears the pointer rather than
  // leaving it alone.
  void* bits = reinterpret_cast<void*>(1);
  PlatformBitmapInfo zeroHeight = MakeInfo(4, 0, 32);
  EXPECT_EQ(PlatformCreateDibSection(nullptr, &zeroHeight, &bits), nullptr);
  EXPECT_EQ(bits, nullptr);
  PlatformBitmapInfo badBits = MakeInfo(4, -4, 16);
  EXPECT_EQ(PlatformCreateDibSection(nullptr, &badBits, &bits), nullptr);
  // The total is 2^34 bytes, which would wrap to 0 in 32 bits, so a size check made after such a
  // multiplication would miss it.
  PlatformBitmapInfo tooBig = MakeInfo(0x10000, -0x10000, 32);  // 16 GiB
  EXPECT_EQ(PlatformCreateDibSection(nullptr, &tooBig, &bits), nullptr);
  PlatformDeleteBitmap(nullptr);
}

}  // namespace
