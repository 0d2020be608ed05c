/*
 * Checks that a pixel image is allocated, released and filled from a platform bitmap correctly,
 * including what is left behind when a request is refused. The import tests write known pixels
 * into a bitmap, run the import and compare size, pixels, return code and any message box. Two
 * kinds of refusal are kept apart: an unusable size or bit count leaves the old buffer in place,
 * while a failed heap request leaves the image empty. The message handler and the heap limit are
 * set outside the test objects, so scoped helpers set them and put them back even when an ASSERT
 * returns early.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/pixel_image.h"
#include "image_test_support.h"
#include "platform/platform_bitmap.h"
#include "platform/platform_heap.h"
#include "platform/platform_message.h"

namespace {

// Text and caption are held as strings, so a recorded message stays readable after the handler's
// char pointers have gone.
struct Message {
  PlatformWindow owner;
  std::string text;
  std::string caption;
  PlatformMessageIcon icon;
};

// Records every message box of the calling thread while it lives.
class MessageRecorder {
 public:
  MessageRecorder() { PlatformSetMessageBoxHandler(&MessageRecorder::Record, this); }
  // Clears the handler instead of restoring an earlier one, so recorders must not be nested.
  ~MessageRecorder() { PlatformSetMessageBoxHandler(nullptr, nullptr); }
  std::vector<Message> messages;

 private:
  // Static because the handler is a plain function pointer; the recorder comes back through
  // `context`, which the constructor set to `this`.
  static void Record(void* context, PlatformWindow owner, const char* text, const char* caption,
                     PlatformMessageIcon icon) {
    static_cast<MessageRecorder*>(context)->messages.push_back({owner, text, caption, icon});
  }
};

// A top-down bitmap as the decoder makes it, its rows given top first.
class TestBitmap {
 public:
  TestBitmap(int32_t width, int32_t height, uint16_t bits) {
    PlatformBitmapInfo info;
    // Zeroes the fields not set below, so the compression field reads as 0, plain uncompressed
    // pixels.
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    // A negative height marks the rows as top-down; a positive one would mean the bottom row comes
    // first.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    bitmap_ = PlatformCreateDibSection(nullptr, &info, &bits_);
  }
  // The destructor deletes the bitmap, so a copy would delete the same handle twice.
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;
  ~TestBitmap() { PlatformDeleteBitmap(bitmap_); }
  PlatformBitmap get() const { return bitmap_; }
  // Typed for 32-bit bitmaps, where index y * width + x is pixel x of row y from the top. The
  // tests with other bit counts don't touch it.
  uint32_t* pixels() const { return static_cast<uint32_t*>(bits_); }

 private:
  PlatformBitmap bitmap_ = nullptr;
  void* bits_ = nullptr;
};

// Limits heap requests for one scope. With 0 the next request already fails, so the guard is
// created after the fixtures that need memory.
class HeapFailureGuard {
 public:
  explicit HeapFailureGuard(long requests) { PlatformHeapFailAfter(requests); }
  ~HeapFailureGuard() { PlatformHeapFailAfter(-1); }
};

TEST(PixelImage, AllocateReplacesTheBufferAndReleaseEmpties) {
  const long before = PlatformHeapLiveBlocks();
  // A plain image, not a ScopedImage, because the block count must be compared after an explicit
  // release inside the test.
  PixelImage image{};
  ASSERT_EQ(PixelImageAllocate(&image, 7, 3), 1);
  EXPECT_EQ(image.width, 7);
  EXPECT_EQ(image.height, 3);
  ASSERT_NE(image.pixels, nullptr);
  for (int i = 0; i < 21; ++i) image.pixels[i] = static_cast<uint32_t>(i);  // every pixel writable

  ASSERT_EQ(PixelImageAllocate(&image, 2, 5), 1);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 5);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before + 1);  // the old buffer was freed

  PixelImageRelease(&image);
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
  PixelImageRelease(&image);  // an empty image releases to empty again
  EXPECT_EQ(image.pixels, nullptr);
}

// The save copies the pixels into the file from where they lie, and that copy
// is fastest with the first pixel 32 bytes into a cache line. Small buffers
// come from malloc's arenas and large ones from their own mappings, cached
// or fresh: every kind must land there and be released whole.
TEST(PixelImage, FirstPixelSits32BytesIntoACacheLine) {
  const long before = PlatformHeapLiveBlocks();
  const int16_t sizes[][2] = {{1, 1}, {3, 1}, {7, 5}, {64, 64}, {300, 258}, {2048, 1024}};
  // The second round asks for the same sizes after the first has freed its blocks, so recycled
  // memory can be met as well as new.
  for (int round = 0; round < 2; ++round) {
    for (const auto& size : sizes) {
      PixelImage image{};
      ASSERT_EQ(PixelImageAllocate(&image, size[0], size[1]), 1);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(image.pixels) % 64, 32u) << size[0] << "x" << size[1];
      const size_t count = static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]);
      image.pixels[0] = 1;
      image.pixels[count - 1] = 2;  // the last pixel is inside the block
      PixelImageRelease(&image);
    }
  }
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
}

TEST(PixelImage, NonPositiveSizesKeepTheExistingBuffer) {
  ScopedImage image;
  ASSERT_EQ(PixelImageAllocate(image.get(), 4, 4), 1);
  uint32_t* buffer = image->pixels;
  // Each pair has at least one side that is zero or negative, down to the smallest int16_t.
  const int16_t sizes[][2] = {{0, 5}, {5, -1}, {0, 0}, {-32768, 3}, {3, -32768}};
  for (const auto& size : sizes) {
    EXPECT_EQ(PixelImageAllocate(image.get(), size[0], size[1]), 0) << size[0] << "x" << size[1];
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 4);
    EXPECT_EQ(image->pixels, buffer);
  }
}

TEST(PixelImage, RefusedRequestLeavesTheImageEmpty) {
  const long before = PlatformHeapLiveBlocks();
  PixelImage image{};
  ASSERT_EQ(PixelImageAllocate(&image, 4, 4), 1);
  {
    HeapFailureGuard fail(0);
    EXPECT_EQ(PixelImageAllocate(&image, 8, 8), 0);
  }
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);  // the old buffer is not leaked
}

TEST(ImportBitmap, FlipsTopDownRowsToBottomUp) {
  // The values differ in every pixel, so a swapped row or column shows up in the comparison.
  enum : uint32_t { A = 0x11223344, B = 0x55667788, C = 0x99AABBCC, D = 0xDDEEFF00 };
  enum : uint32_t { E = 0x01020304, F = 0xFF000080 };
  TestBitmap bitmap(3, 2, 32);
  ASSERT_NE(bitmap.get(), nullptr);
  const uint32_t topDown[] = {A, B, C, D, E, F};
  memcpy(bitmap.pixels(), topDown, sizeof topDown);

  MessageRecorder recorder;
  ScopedImage image;
  ASSERT_EQ(ImportBitmap(image.get(), bitmap.get()), IMPORT_OK);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(ImagePixels(image.image), (std::vector<uint32_t>{D, E, F, A, B, C}));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST(ImportBitmap, ReplacesWhateverTheImageHeld) {
  ScopedImage image;
  // The pixel count grows from 1 to 45, then shrinks to 6, so both a larger and a smaller
  // replacement are covered.
  for (auto [width, height] : {std::pair{1, 1}, std::pair{9, 5}, std::pair{2, 3}}) {
    TestBitmap bitmap(width, height, 32);
    ASSERT_NE(bitmap.get(), nullptr);
    for (int i = 0; i < width * height; ++i) bitmap.pixels()[i] = 0xA0000000u + i;
    ASSERT_EQ(ImportBitmap(image.get(), bitmap.get()), IMPORT_OK);
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    // `s` counts source rows from the top. In the 9 x 5 case, row 0 lands in image row 4, so its
    // first pixel is at index 36.
    for (int s = 0; s < height; ++s)
      for (int c = 0; c < width; ++c)
        EXPECT_EQ(image->pixels[(height - 1 - s) * width + c], 0xA0000000u + s * width + c);
  }
}

class ImportBitCountTest : public ::testing::TestWithParam<uint16_t> {};

TEST_P(ImportBitCountTest, OtherBitCountsAreRefusedWithTheirNumber) {
  TestBitmap bitmap(4, 2, GetParam());
  ASSERT_NE(bitmap.get(), nullptr);
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 2, 1, {Gray(1), Gray(2)}));
  uint32_t* buffer = image->pixels;

  MessageRecorder recorder;
  EXPECT_EQ(ImportBitmap(image.get(), bitmap.get()), IMPORT_ERROR_BIT_COUNT);
  ASSERT_EQ(recorder.messages.size(), 1u);
  const Message& m = recorder.messages[0];
  // The bit count goes into the text: 24 gives "Error: 24 bit file instead of 32 bit."
  EXPECT_EQ(m.text, "Error: " + std::to_string(GetParam()) + " bit file instead of 32 bit.");
  EXPECT_EQ(m.caption, "Quorvel converter");
  EXPECT_EQ(m.icon, PlatformMessageIcon::Error);
  EXPECT_EQ(m.owner, nullptr);
  // The same pointer and the same pixels show that the bit count is refused before the image is
  // touched.
  EXPECT_EQ(image->pixels, buffer);
  EXPECT_EQ(ImagePixels(image.image), (std::vector<uint32_t>{Gray(1), Gray(2)}));
}

INSTANTIATE_TEST_SUITE_P(PngTypes, ImportBitCountTest, ::testing::Values(1, 4, 8, 24));

// 32,768 to 65,535 narrow to a negative size; 65,536 and above would narrow
// to a small positive one (65,537 to 1) and import a slice.
class ImportOversizeTest : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(ImportOversizeTest, DimensionsBeyondSixteenBitsAreRefused) {
  auto [width, height] = GetParam();
  TestBitmap bitmap(width, height, 32);
  ASSERT_NE(bitmap.get(), nullptr);
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 1, 1, {Gray(7)}));
  uint32_t* buffer = image->pixels;

  MessageRecorder recorder;
  // Shares its code with a failed heap request, but here the old 1 x 1 image survives.
  EXPECT_EQ(ImportBitmap(image.get(), bitmap.get()), IMPORT_ERROR_OUT_OF_MEMORY);
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(image->width, 1);
  EXPECT_EQ(image->height, 1);
  EXPECT_EQ(image->pixels, buffer);
}

// Narrowed to 16 bits, 32768 becomes -32768, 65535 becomes -1, 40000 becomes -25536 and 65536
// becomes 0. Width and height are each tried beyond the limit.
INSTANTIATE_TEST_SUITE_P(Sizes, ImportOversizeTest,
                         ::testing::Values(std::pair{32768, 1}, std::pair{65535, 2},
                                           std::pair{1, 40000}, std::pair{65536, 1},
                                           std::pair{65537, 1}, std::pair{2, 65537}));

TEST(ImportBitmap, LargestSixteenBitWidthImports) {
  TestBitmap bitmap(32767, 2, 32);
  ASSERT_NE(bitmap.get(), nullptr);
  bitmap.pixels()[32766] = 0x12345678;  // end of the top row
  bitmap.pixels()[32767] = 0x9ABCDEF0;  // start of the bottom row
  ScopedImage image;
  ASSERT_EQ(ImportBitmap(image.get(), bitmap.get()), IMPORT_OK);
  // The flip puts the bottom row first, so its start is at index 0 and the end of the top row is
  // last, at 65533.
  EXPECT_EQ(image->pixels[0], 0x9ABCDEF0u);
  EXPECT_EQ(image->pixels[2 * 32767 - 1], 0x12345678u);
}

TEST(ImportBitmap, RefusedBufferEmptiesTheImageWithoutMessage) {
  TestBitmap bitmap(3, 3, 32);
  ASSERT_NE(bitmap.get(), nullptr);
  ScopedImage image;
  ASSERT_TRUE(FillImage(image.get(), 1, 1, {Gray(7)}));
  MessageRecorder recorder;
  {
    // Created after the bitmap and the 1 x 1 image exist, so the refusal falls inside the import.
    HeapFailureGuard fail(0);
    EXPECT_EQ(ImportBitmap(image.get(), bitmap.get()), IMPORT_ERROR_OUT_OF_MEMORY);
  }
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(image->width, 0);
  EXPECT_EQ(image->height, 0);
  EXPECT_EQ(image->pixels, nullptr);
}

}  // namespace
