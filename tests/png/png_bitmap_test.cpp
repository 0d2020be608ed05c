// The bitmap header and colour table of every pair, and the failures of
// PngCreateBitmap. Records are laid out by hand so each case shows only the
// fields it is about.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform_bitmap.h"
#include "platform/platform_heap.h"
#include "png/png_bitmap_layout.h"
#include "png/png_geometry.h"
#include "png/rows/png_row_walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A decoded record over `raw` with an IHDR of its own; not released, since
// it owns nothing.
struct HandRecord {
  // d.header points into this array and d.rawData into raw, so a copied record would still refer
  // to the original's bytes. Build each one where it is used.
  uint8_t ihdr[13] = {};
  Bytes raw;
  PngDecoder d{};

  HandRecord(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
             uint32_t state = PNG_STATE_DECODED) {
    // PNG stores both sizes big-endian, so i = 0 takes the top byte. A width of 70000 (0x00011170)
    // becomes 00 01 11 70 in bytes 0 to 3, the height likewise in bytes 4 to 7.
    for (int i = 0; i < 4; ++i) {
      ihdr[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
      ihdr[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    ihdr[8] = bitDepth;
    ihdr[9] = colorType;
    d.width = width;
    d.height = height;
    d.bitDepth = bitDepth;
    d.colorType = colorType;
    d.header = ihdr;
    d.state = state;
    d.fileLoaded = state != PNG_STATE_EMPTY;
  }
  // None-filtered rows of zeros, as many as the geometry asks for.
  void ZeroRows() {
    // The size comes from the fields of d, so these must be final before the call. rawData is
    // taken after assign, which may move the vector's storage.
    raw.assign(PngRawSize(&d), 0);
    d.rawData = raw.data();
    d.rawSize = static_cast<uint32_t>(raw.size());
  }
};

PlatformBitmapInfo Info(const PngDecoder& d, uint32_t* format) {
  PlatformBitmapInfo info;
  memset(&info, 0x5A, sizeof(info));  // stale memory: everything must be set
  EXPECT_EQ(PngBuildBitmapInfo(&d, &info, format), 1);
  return info;
}

// The bit count is that of the bitmap, not of the file: 16-bit samples shrink to 8, 2-bit pixels
// widen to 4, and grey with alpha becomes 8 bits. Grey images give the size of their ramp in
// clrUsed (4 for depth 2, although 4 bits could index 16), palette images leave it 0. The upper
// two bytes of each format repeat type and depth, as in 0x0410010A for type 4, depth 16.
TEST(PngBitmapInfo, HeaderOfEveryPair) {
  const struct {
    uint8_t colorType, bitDepth;
    uint16_t bitCount;
    uint32_t clrUsed;
    uint32_t format;
  } cases[] = {
      {0, 1, 1, 2, 0x00010100},    {0, 2, 4, 4, 0x0002010B},    {0, 4, 4, 16, 0x00040100},
      {0, 8, 8, 256, 0x00080100},  {0, 16, 8, 256, 0x00100106}, {2, 8, 24, 0, 0x0208010C},
      {2, 16, 24, 0, 0x02100107},  {3, 1, 1, 0, 0x03010100},    {3, 2, 4, 0, 0x0302010B},
      {3, 4, 4, 0, 0x03040100},    {3, 8, 8, 0, 0x03080100},    {4, 8, 8, 256, 0x04080106},
      {4, 16, 8, 256, 0x0410010A}, {6, 8, 32, 0, 0x0608010E},   {6, 16, 32, 0, 0x06100109},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.colorType} << " depth " << int{c.bitDepth});
    HandRecord r(7, 3, c.bitDepth, c.colorType);
    uint32_t format = 0;
    PlatformBitmapInfo info = Info(r.d, &format);
    const PlatformBitmapInfoHeader& h = info.bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 7);
    EXPECT_EQ(h.biHeight, -3);  // top-down
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.bitCount);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 0);
    EXPECT_EQ(h.biYPelsPerMeter, 0);
    EXPECT_EQ(h.biClrUsed, c.clrUsed);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_EQ(format, c.format);
    if (c.colorType == 2 || c.colorType == 6 || c.colorType == 3) {
      // No ramp; without a PLTE the palette table is all black.
      for (const PlatformRgbQuad& q : info.bmiColors) {
        // The OR is zero only if all four bytes are. Info filled the structure with 0x5A
        // beforehand, so a skipped entry would show here.
        ASSERT_EQ(q.rgbBlue | q.rgbGreen | q.rgbRed | q.rgbReserved, 0);
      }
    }
  }
}

// Level i of n becomes i * 255 / (n - 1): steps of 255 / 3 = 85 at depth 2 and of 255 / 15 = 17 at
// depth 4. Depth 16 and grey with alpha get the 256-step ramp of an 8-bit bitmap.
TEST(PngBitmapInfo, GreyRampsSpreadLevelsOverZeroTo255) {
  const struct {
    uint8_t colorType, bitDepth;
    std::vector<uint8_t> levels;  // empty: 0..255 one by one
  } cases[] = {
      {0, 1, {0, 255}},
      {0, 2, {0, 85, 170, 255}},
      {0, 4, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
      {0, 8, {}},
      {0, 16, {}},
      {4, 8, {}},
      {4, 16, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int{c.colorType} << " depth " << int{c.bitDepth});
    HandRecord r(1, 1, c.bitDepth, c.colorType);
    uint32_t format = 0;
    PlatformBitmapInfo info = Info(r.d, &format);
    size_t count = c.levels.empty() ? 256 : c.levels.size();
    for (size_t i = 0; i < 256; ++i) {
      uint8_t v = i >= count ? 0 : c.levels.empty() ? static_cast<uint8_t>(i) : c.levels[i];
      const PlatformRgbQuad& q = info.bmiColors[i];
      ASSERT_EQ(q.rgbBlue, v) << "entry " << i;
      ASSERT_EQ(q.rgbGreen, v) << "entry " << i;
      ASSERT_EQ(q.rgbRed, v) << "entry " << i;
      ASSERT_EQ(q.rgbReserved, 0) << "entry " << i;
    }
  }
}

TEST(PngBitmapInfo, PaletteEntriesBecomeBlueGreenRedAndTheRestIsBlack) {
  const uint8_t plte[] = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80, 0x01, 0x02, 0x03};
  HandRecord r(1, 1, 2, 3);
  r.d.palette = plte;
  r.d.paletteCount = 3;
  uint32_t format = 0;
  PlatformBitmapInfo info = Info(r.d, &format);
  uint8_t entries[3][4];
  // Read back as raw bytes, the entries show their order in memory and not just their field names:
  // the triple 10 20 30 must lie there as 30 20 10 00.
  memcpy(entries, info.bmiColors, sizeof(entries));
  EXPECT_EQ(Bytes(&entries[0][0], &entries[0][0] + 12),
            (Bytes{0x30, 0x20, 0x10, 0, 0x80, 0x00, 0xFF, 0, 0x03, 0x02, 0x01, 0}));
  EXPECT_EQ(info.bmiHeader.biClrUsed, 0u);
  for (int i = 3; i < 256; ++i) {
    const PlatformRgbQuad& q = info.bmiColors[i];
    ASSERT_EQ(q.rgbBlue | q.rgbGreen | q.rgbRed | q.rgbReserved, 0) << "entry " << i;
  }
}

TEST(PngBitmapInfo, APaletteOfMoreThan256EntriesFillsTheTableAndNoMore) {
  // The table is followed by guard bytes; a write past entry 255 shows.
  struct {
    PlatformBitmapInfo info;
    uint8_t guard[64];
  } block;
  memset(&block, 0xEE, sizeof(block));
  Bytes plte(300 * 3);
  // Entry i holds i modulo 256 in all three colours. Entry 256 would write four zero bytes over
  // the start of the guard, which holds 0xEE.
  for (size_t i = 0; i < plte.size(); ++i) plte[i] = static_cast<uint8_t>(i / 3);
  HandRecord r(1, 1, 8, 3);
  r.d.palette = plte.data();
  r.d.paletteCount = 300;
  uint32_t format = 0;
  ASSERT_EQ(PngBuildBitmapInfo(&r.d, &block.info, &format), 1);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(block.info.bmiColors[i].rgbBlue, i);
    ASSERT_EQ(block.info.bmiColors[i].rgbRed, i);
  }
  for (uint8_t g : block.guard) ASSERT_EQ(g, 0xEE);
}

// ---- PngCreateBitmap ---------------------------------------------------------

TEST(PngCreateBitmap, RefusesARecordThatIsNotDecoded) {
  for (uint32_t state : {PNG_STATE_EMPTY, PNG_STATE_LOADED}) {
    HandRecord r(2, 2, 8, 6, state);
    EXPECT_EQ(PngCreateBitmap(&r.d, nullptr, PNG_FORMAT_DEFAULT, 0), nullptr);
    EXPECT_EQ(uint32_t{r.d.error}, PNG_ERROR_BAD_STATE);
    EXPECT_EQ(uint32_t{r.d.state}, state);
  }
}

TEST(PngCreateBitmap, MakesATopDownBitmapAndLeavesTheRecordAsItWas) {
  HandRecord r(5, 2, 8, 2);
  // A row is 1 filter byte plus 5 * 3 samples. The second uses filter 1 (Sub), so the zeros after
  // 4, 5, 6 repeat that pixel to the end of the row. In the bitmap the filter byte is gone, the
  // samples are blue first, and one padding byte fills the stride of 16.
  r.raw = {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3,  //
           1, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  r.d.rawData = r.raw.data();
  r.d.rawSize = static_cast<uint32_t>(r.raw.size());
  PngDecoder before = r.d;
  for (int round = 0; round < 2; ++round) {  // may be called again
    PlatformBitmap bitmap = PngCreateBitmap(&r.d, nullptr, PNG_FORMAT_DEFAULT, 0);
    ASSERT_NE(bitmap, nullptr);
    PlatformBitmapDescription desc;
    ASSERT_TRUE(PlatformDescribeBitmap(bitmap, &desc));
    EXPECT_EQ(desc.bmWidth, 5);
    EXPECT_EQ(desc.bmHeight, 2);
    EXPECT_EQ(desc.bmBitsPixel, 24);
    EXPECT_EQ(desc.bmWidthBytes, 16);
    const uint8_t* bits = static_cast<const uint8_t*>(desc.bmBits);
    EXPECT_EQ(Bytes(bits, bits + 32), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 0,  //
                                             6, 5, 4, 6, 5, 4, 6, 5, 4, 6, 5, 4, 6, 5, 4, 0}));
    PlatformDeleteBitmap(bitmap);
    EXPECT_EQ(memcmp(&before, &r.d, sizeof(PngDecoder)), 0);
  }
}

// In the third case each side fits on its own, but 70000 * 4 * 70000 is 19,600,000,000 bytes, well
// past 32 bits, so checking the sides alone would not do.
TEST(PngCreateBitmap, RefusesSizesABitmapCannotHoldBeforeAllocating) {
  const struct {
    uint32_t width, height;
    uint8_t bitDepth, colorType;
  } cases[] = {
      {0x80000000u, 1, 1, 0},  // wider than biWidth can say
      {1, 0x80000000u, 1, 0},  // taller than -biHeight can say
      {70000, 70000, 8, 6},    // 280000 x 70000 bytes
      {0x7FFFFFFF, 2, 8, 6},   // one row alone is past 32 bits
  };
  long before = PlatformHeapLiveBlocks();
  for (const auto& c : cases) {
    HandRecord r(c.width, c.height, c.bitDepth, c.colorType);
    uint8_t dummy = 0;
    r.d.rawData = &dummy;  // never read: the refusal comes first
    EXPECT_EQ(PngCreateBitmap(&r.d, nullptr, PNG_FORMAT_DEFAULT, 0), nullptr) << c.width;
    EXPECT_EQ(uint32_t{r.d.error}, PNG_ERROR_BITMAP) << c.width;
    EXPECT_EQ(PlatformHeapLiveBlocks(), before);
  }
}

TEST(PngCreateBitmap, AFormatOtherThanTheImagesOwnIsRefused) {
  HandRecord r(2, 2, 8, 6);
  r.ZeroRows();
  // 0x00080100 is the format of 8-bit grey in the table of HeaderOfEveryPair. The image's own
  // format may be named outright, as the second call does.
  EXPECT_EQ(PngCreateBitmap(&r.d, nullptr, 0x00080100, 0), nullptr);
  EXPECT_EQ(uint32_t{r.d.error}, PNG_ERROR_BITMAP);
  r.d.error = 0;
  PlatformBitmap bitmap = PngCreateBitmap(&r.d, nullptr, 0x0608010E, 0);
  EXPECT_NE(bitmap, nullptr);
  PlatformDeleteBitmap(bitmap);
}

TEST(PngCreateBitmap, PlatformRefusalIsABitmapError) {
  HandRecord r(4, 4, 8, 6);
  r.ZeroRows();
  long before = PlatformHeapLiveBlocks();
  // The argument is how many platform allocations still succeed, so with 0 the next one fails. It
  // has to go back to -1 after the call, or later allocations would be refused as well.
  PlatformHeapFailAfter(0);
  EXPECT_EQ(PngCreateBitmap(&r.d, nullptr, PNG_FORMAT_DEFAULT, 0), nullptr);
  PlatformHeapFailAfter(-1);
  EXPECT_EQ(uint32_t{r.d.error}, PNG_ERROR_BITMAP);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
}

TEST(PngCreateBitmap, FailedRowsDeleteTheBitmapAndLeaveErrorAlone) {
  long before = PlatformHeapLiveBlocks();
  {
    // Filter type 5 in the second row.
    HandRecord r(2, 2, 8, 0);
    // Filter types run from 0 to 4, so the first row is valid and the 5 stops the work in the
    // second, when a bitmap already exists and must be deleted.
    r.raw = {0, 1, 2, 5, 3, 4};
    r.d.rawData = r.raw.data();
    r.d.rawSize = 6;
    // A marker value shows that failing rows return null without touching error, whereas failing
    // to make the bitmap sets PNG_ERROR_BITMAP.
    r.d.error = 0x1234;
    EXPECT_EQ(PngCreateBitmap(&r.d, nullptr, PNG_FORMAT_DEFAULT, 0), nullptr);
    EXPECT_EQ(uint32_t{r.d.error}, 0x1234u);
    EXPECT_EQ(PlatformHeapLiveBlocks(), before);
  }
  {
    // The bitmap is made (two blocks), the row buffers are not.
    HandRecord r(2, 2, 8, 0);
    r.ZeroRows();
    PlatformHeapFailAfter(2);
    EXPECT_EQ(PngCreateBitmap(&r.d, nullptr, PNG_FORMAT_DEFAULT, 0), nullptr);
    PlatformHeapFailAfter(-1);
    EXPECT_EQ(uint32_t{r.d.error}, 0u);
    EXPECT_EQ(PlatformHeapLiveBlocks(), before);
  }
}

TEST(PngCreateBitmap, EveryByteIsWrittenOrClearedWhateverTheMemoryHeld) {
  // The bitmap's memory is not cleared by the platform: heap blocks freed
  // dirty come back. Rows of Sub filters (every raw byte 1, so every byte is
  // a valid filter type) give pixels that are not zero; each bitmap, padding
  // bytes included, must equal the reference routines' in a cleared one.
  const struct {
    uint32_t width, height;
    uint8_t bitDepth, colorType;
  } cases[] = {
      {21, 1200, 8, 2},                    // 63 of 64 bytes a row
      {21, 3000, 8, 0},                    // 21 of 24
      {21, 3000, 1, 0},                    // 3 of 4
      {21, 2000, 4, 3},                    // 11 of 12
      {21, 3000, 2, 0},                    // 2 bits become 4: 11 of 12
      {21, 1200, 16, 2}, {21, 800, 8, 6},  // no padding
  };
  for (const auto& c : cases) {
    for (uint8_t interlace : {0, 1}) {
      HandRecord r(c.width, c.height, c.bitDepth, c.colorType);
      // Interlacing must be set in both places before PngRawSize is asked, since an interlaced
      // image has filter bytes for the rows of each pass and so a different raw size.
      r.ihdr[12] = interlace;
      r.d.interlace = interlace;
      // With Sub, each byte adds 1 to the one a pixel before it, so 8-bit grey rows read 1, 2, 3
      // up to 21 when not interlaced.
      r.raw.assign(PngRawSize(&r.d), 1);
      r.d.rawData = r.raw.data();
      r.d.rawSize = static_cast<uint32_t>(r.raw.size());

      uint32_t format = 0;
      PlatformBitmapInfo info = Info(r.d, &format);
      const size_t bytes =
          PlatformBitmapStride(info.bmiHeader.biWidth, info.bmiHeader.biBitCount) * c.height;
      // Cleared beforehand, so bytes the reference does not write, such as row padding, are
      // expected to be zero.
      Bytes expected(bytes, 0);
      ASSERT_EQ(PngUnfilterRowsReference(&r.d, expected.data(), format), 1);

      for (int round = 0; round < 2; ++round) {
        // A block of the bitmap's size is filled with 0xFF and freed so that the heap can hand it
        // out again for the bitmap. A byte left unwritten then shows as 0xFF and not as a lucky
        // zero.
        void* dirty = PlatformHeapAlloc(bytes);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xFF, bytes);
        PlatformHeapFree(dirty);
        PlatformBitmap bitmap = PngCreateBitmap(&r.d, nullptr, PNG_FORMAT_DEFAULT, 0);
        ASSERT_NE(bitmap, nullptr);
        PlatformBitmapDescription desc;
        ASSERT_TRUE(PlatformDescribeBitmap(bitmap, &desc));
        const auto* bits = static_cast<const uint8_t*>(desc.bmBits);
        EXPECT_TRUE(Bytes(bits, bits + bytes) == expected)
            << int{c.bitDepth} << "-bit type " << int{c.colorType} << " interlace "
            << int{interlace};
        PlatformDeleteBitmap(bitmap);
      }
    }
  }
}

}  // namespace
