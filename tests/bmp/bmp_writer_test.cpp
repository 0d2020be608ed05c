// The BMP file layout: the sizes of its pieces and the header fields, in
// memory.

#include <gtest/gtest.h>

#include <vector>

#include "bmp/bmp_writer.h"

namespace {

struct LayoutCase {
  int32_t width;
  int32_t height;
  uint16_t bits;
  int result;
  BmpLayout layout;
};

class BmpLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayoutTable, SizesFollowTheRowStrideAndTheTable) {
  const LayoutCase& c = GetParam();
  uint8_t pixel = 0;
  const PlatformBitmapDescription description{
      c.width, c.height, static_cast<int32_t>(PlatformBitmapStride(c.width, c.bits)), c.bits,
      &pixel};
  BmpLayout layout{};
  ASSERT_EQ(BmpLayoutFor(description, &layout), c.result);
  EXPECT_EQ(layout.tableEntries, c.layout.tableEntries);
  EXPECT_EQ(layout.headerBytes, c.layout.headerBytes);
  EXPECT_EQ(layout.pixelBytes, c.layout.pixelBytes);
  EXPECT_EQ(layout.fileBytes, c.layout.fileBytes);
}

// Rows: (width * bits + 31) / 32 * 4 bytes; the table 2^bits entries of 4.
INSTANTIATE_TEST_SUITE_P(
    Table, BmpLayoutTable,
    ::testing::Values(LayoutCase{10, 3, 1, BMP_OK, {2, 62, 12, 74}},
                      LayoutCase{5, 2, 4, BMP_OK, {16, 118, 8, 126}},
                      LayoutCase{3, 1, 8, BMP_OK, {256, 1078, 4, 1082}},
                      LayoutCase{5, 7, 24, BMP_OK, {0, 54, 112, 166}},
                      LayoutCase{3, 2, 32, BMP_OK, {0, 54, 24, 78}},
                      // 32767 x 32767 x 4 + 54 still fits 32 bits ...
                      LayoutCase{32767, 32767, 32, BMP_OK, {0, 54, 4294705156u, 4294705210u}},
                      // ... 40000 x 30000 x 4 does not.
                      LayoutCase{40000, 30000, 32, BMP_ERROR_TOO_LARGE, {0, 0, 0, 0}},
                      LayoutCase{3, 2, 16, BMP_ERROR_BITMAP, {0, 0, 0, 0}},
                      LayoutCase{0, 2, 32, BMP_ERROR_BITMAP, {0, 0, 0, 0}}));

TEST(BmpHeaders, FieldsSitWhereTheFormatPutsThem) {
  uint8_t pixel = 0;
  const PlatformBitmapDescription description{10, 3, 4, 1, &pixel};
  BmpLayout layout{};
  ASSERT_EQ(BmpLayoutFor(description, &layout), BMP_OK);
  PlatformRgbQuad table[2] = {{0x30, 0x20, 0x10, 0x99}, {0xFF, 0xFE, 0xFD, 0x99}};
  uint8_t out[BMP_MAX_HEADER_BYTES];
  ASSERT_EQ(BmpWriteHeaders(description, layout, table, out, sizeof out), BMP_OK);
  const std::vector<uint8_t> bytes(out, out + layout.headerBytes);
  const std::vector<uint8_t> expected = {
      'B',  'M',  74,   0,    0,    0,              // file size
      0,    0,    0,    0,                          // reserved
      62,   0,    0,    0,                          // offset of the rows
      40,   0,    0,    0,                          // info header size
      10,   0,    0,    0,                          // width
      0xFD, 0xFF, 0xFF, 0xFF,                       // height -3: top-down
      1,    0,                                      // planes
      1,    0,                                      // bits per pixel
      0,    0,    0,    0,                          // no compression
      12,   0,    0,    0,                          // image bytes
      0,    0,    0,    0,    0,    0,    0,    0,  // resolution
      0,    0,    0,    0,    0,    0,    0,    0,  // colours used, important
      0x30, 0x20, 0x10, 0,    0xFF, 0xFE, 0xFD, 0,  // table, reserved bytes zero
  };
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(BmpWriteHeaders(description, layout, table, out, layout.headerBytes - 1),
            BMP_ERROR_BITMAP);
}

}  // namespace
