// The decoder record: its states, loading from a file and from memory, and
// the release that frees what it owns on every path.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform_heap.h"
#include "png/png_load_memory.h"
#include "png/png_work_memory.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_decoder_guard.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::PngBuilder;
using quorvel::test::PngDecoderGuard;
using quorvel::test::PngFile;

// A 2 x 1 RGBA image: filter byte, then two pixels.
Bytes SmallRgbaFile() {
  // 1 + 2 * 4 = 9 bytes. The leading 0 is filter type None, so the pixel bytes stand as written.
  const Bytes raw = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  return PngFile({.width = 2, .height = 1, .bitDepth = 8, .colorType = 6}, raw);
}

// Looks at the record byte by byte, so a field that no test names still counts, and so would any
// padding.
bool AllZero(const PngDecoder& decoder) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&decoder);
  for (size_t i = 0; i < sizeof(PngDecoder); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// A file in a private temporary folder, removed with it.
class TempFile {
 public:
  explicit TempFile(const Bytes& contents) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // The folder name joins the test's name with this object's address, so two files alive in one
    // test cannot share a folder.
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("quorvel_png_record_") + test->name() + "_" +
               std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "image.png").string();
    // The stream closes when the constructor ends, so the bytes are on disk before a test can ask
    // for path(). Empty contents still create a file, of length zero.
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(contents.data()),
              static_cast<std::streamsize>(contents.size()));
  }
  ~TempFile() {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // The pointer belongs to path_ and is good only while this object lives.
  const char* path() const { return path_.c_str(); }
  std::string folder() const { return folder_.string(); }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

TEST(PngRecord, ZeroFillClearsEveryByteAndNoMore) {
  for (size_t count = 0; count <= 9; ++count) {
    uint8_t bytes[16];
    for (auto& b : bytes) b = 0xAA;
    PngZeroFill(bytes + 1, count);  // also from an odd address
    for (size_t i = 0; i < sizeof(bytes); ++i) {
      // For count 3, bytes 1 to 3 must be 0, while byte 0 and bytes 4 to 15 keep 0xAA. For count 0
      // no byte may change.
      bool inside = i >= 1 && i < 1 + count;
      EXPECT_EQ(bytes[i], inside ? 0 : 0xAA) << "count " << count << " byte " << i;
    }
  }
}

TEST(PngRecord, InitClearsAndReleaseAfterInitFreesNothing) {
  PngDecoder decoder;
  // Starts from a non-zero pattern, so the zeros checked below can only come from PngInit and not
  // from a stack that happened to be clear.
  std::memset(&decoder, 0x5A, sizeof(decoder));
  EXPECT_EQ(PngInit(&decoder), 1);
  EXPECT_TRUE(AllZero(decoder));
  // Leaks are measured against a count taken beforehand, so blocks held elsewhere in the process
  // do not disturb the check.
  long live = PlatformHeapLiveBlocks();
  EXPECT_EQ(PngRelease(&decoder), 1);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);
  EXPECT_TRUE(AllZero(decoder));
}

TEST(PngRecord, LoadThenReleaseFreesTheFileBufferOnly) {
  const Bytes file = SmallRgbaFile();
  long live = PlatformHeapLiveBlocks();
  PngDecoder decoder;
  PngInit(&decoder);
  ASSERT_EQ(PngLoadMemory(&decoder, file.data(), static_cast<uint32_t>(file.size())), 1);
  // The unary plus makes a copy of the field. The record is packed, and EXPECT_EQ takes its
  // arguments by reference, which a misaligned field cannot give.
  EXPECT_EQ(+decoder.state, PNG_STATE_LOADED);
  EXPECT_EQ(+decoder.fileLoaded, 1u);
  EXPECT_EQ(+decoder.fileSize, file.size());
  EXPECT_EQ(+decoder.error, 0u);
  EXPECT_EQ(+decoder.rawData, nullptr);
  // The one new block is the copy of the file; rawData is still null because nothing has been
  // decoded yet.
  EXPECT_EQ(PlatformHeapLiveBlocks(), live + 1);
  // The record keeps a copy: the caller's bytes may go away.
  EXPECT_NE(+decoder.fileData, file.data());
  EXPECT_EQ(PngRelease(&decoder), 1);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);
  EXPECT_TRUE(AllZero(decoder));
}

TEST(PngRecord, SecondLoadIsRefusedAndTheFirstStaysUsable) {
  const Bytes file = SmallRgbaFile();
  const Bytes other =
      PngFile({.width = 3, .height = 3, .bitDepth = 8, .colorType = 0}, Bytes(12, 0));
  // The second image is valid and 3 wide, so both refusals come from the record's state, and a
  // header that slipped through would show in the width check.
  TempFile onDisk(other);
  PngDecoderGuard decoder;
  ASSERT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1);
  // Kept to show that the refused loads neither replace nor reallocate the first buffer.
  const uint8_t* fileData = decoder->fileData;

  EXPECT_EQ(PngLoadMemory(decoder.get(), other.data(), static_cast<uint32_t>(other.size())), 0);
  EXPECT_EQ(+decoder->error, PNG_ERROR_ALREADY_LOADED);
  EXPECT_EQ(PngLoadFile(decoder.get(), onDisk.path()), 0);
  EXPECT_EQ(+decoder->error, PNG_ERROR_ALREADY_LOADED);
  EXPECT_EQ(+decoder->fileData, fileData);
  EXPECT_EQ(+decoder->width, 2u);
  EXPECT_EQ(+decoder->state, PNG_STATE_LOADED);

  // The error left by the refused loads must not stop the decode. Afterwards a load is refused in
  // the decoded state too, and that state is kept.
  ASSERT_EQ(PngDecode(decoder.get()), 1);
  EXPECT_EQ(PngLoadMemory(decoder.get(), other.data(), static_cast<uint32_t>(other.size())), 0);
  EXPECT_EQ(+decoder->error, PNG_ERROR_ALREADY_LOADED);
  EXPECT_EQ(+decoder->state, PNG_STATE_DECODED);
}

TEST(PngRecord, LoadFileReadsTheWholeFile) {
  const Bytes file = SmallRgbaFile();
  TempFile onDisk(file);
  PngDecoderGuard decoder;
  ASSERT_EQ(PngLoadFile(decoder.get(), onDisk.path()), 1);
  EXPECT_EQ(+decoder->fileSize, file.size());
  EXPECT_EQ(Bytes(decoder->fileData, decoder->fileData + decoder->fileSize), file);
  // The size is known before any decode: loading already walks the chunks and stores the header's
  // fields.
  EXPECT_EQ(+decoder->width, 2u);
  EXPECT_EQ(+decoder->height, 1u);
}

TEST(PngRecord, MissingFileAndFolderFailWithFileIo) {
  long live = PlatformHeapLiveBlocks();
  // Only its folder is of use here: one path names nothing inside it, the other is the folder
  // itself, which exists but cannot be read as a file.
  TempFile file(Bytes{});
  const std::string missing = file.folder() + "/none.png";
  const std::string folder = file.folder();
  for (const char* path : {missing.c_str(), folder.c_str()}) {
    PngDecoderGuard decoder;
    EXPECT_EQ(PngLoadFile(decoder.get(), path), 0) << path;
    EXPECT_EQ(+decoder->error, PNG_ERROR_FILE_IO) << path;
    EXPECT_EQ(+decoder->state, PNG_STATE_EMPTY);
    EXPECT_EQ(+decoder->fileLoaded, 0u);
    // Checked while the guard is still alive, so the failed load itself must have freed what it
    // took.
    EXPECT_EQ(PlatformHeapLiveBlocks(), live);
  }
}

TEST(PngRecord, EmptyFileIsCorruptAndTheRecordCanLoadAgain) {
  TempFile empty(Bytes{});
  const Bytes file = SmallRgbaFile();
  long live = PlatformHeapLiveBlocks();
  PngDecoder decoder;
  PngInit(&decoder);
  EXPECT_EQ(PngLoadFile(&decoder, empty.path()), 0);
  // An empty file opens and reads without trouble, so the fault lies in its contents and the error
  // is not FILE_IO.
  EXPECT_EQ(+decoder.error, PNG_ERROR_CORRUPT);
  EXPECT_EQ(+decoder.state, PNG_STATE_EMPTY);
  EXPECT_EQ(+decoder.fileLoaded, 0u);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);

  EXPECT_EQ(PngRelease(&decoder), 1);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);
  EXPECT_TRUE(AllZero(decoder));
  // No PngInit in between: release leaves the record all zero, just as init does, and that is
  // enough to load again.
  EXPECT_EQ(PngLoadMemory(&decoder, file.data(), static_cast<uint32_t>(file.size())), 1);
  PngRelease(&decoder);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);
}

TEST(PngRecord, RejectedFileIsFreedAndKeepsTheFieldsTheWalkSet) {
  // Width 1, height 0: the walk stores the width, then refuses.
  const Bytes file = PngBuilder().Ihdr({.width = 1, .height = 0}).Idat(Bytes{0}).Iend().Build();
  long live = PlatformHeapLiveBlocks();
  PngDecoder decoder;
  PngInit(&decoder);
  EXPECT_EQ(PngLoadMemory(&decoder, file.data(), static_cast<uint32_t>(file.size())), 0);
  EXPECT_EQ(+decoder.error, PNG_ERROR_CORRUPT);
  EXPECT_EQ(+decoder.width, 1u);
  EXPECT_EQ(+decoder.fileLoaded, 0u);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);
  // The load has already freed the buffer, so release must find nothing left to free; a second
  // free would upset the count below.
  EXPECT_EQ(PngRelease(&decoder), 1);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);
}

TEST(PngRecord, ShortReadFailsWithFileIo) {
  // sysfs reports a size of one page for its small text files but delivers
  // only their text: a read that returns fewer bytes than the size.
  const char* path = "/sys/devices/system/cpu/online";
  struct stat st;
  // The test needs a reported size well above the text's length, say 4096 bytes for a text of a
  // few. Where the file is absent or small, it is skipped and does not fail.
  if (stat(path, &st) != 0 || st.st_size <= 64) {
    GTEST_SKIP() << "no file here whose read is shorter than its size (" << path << ")";
  }
  long live = PlatformHeapLiveBlocks();
  PngDecoderGuard decoder;
  EXPECT_EQ(PngLoadFile(decoder.get(), path), 0);
  EXPECT_EQ(+decoder->error, PNG_ERROR_FILE_IO);
  EXPECT_EQ(+decoder->state, PNG_STATE_EMPTY);
  EXPECT_EQ(PlatformHeapLiveBlocks(), live);
}

// Every heap request of load and decode fails in turn: each failure is
// reported as out of memory, leaves the record in its previous state, and
// leaks nothing.
TEST(PngRecord, EachHeapRequestFailsCleanly) {
  const Bytes file = SmallRgbaFile();
  TempFile onDisk(file);
  for (bool fromDisk : {false, true}) {
    bool completed = false;
    // n is the number of requests that succeed before one fails: 0 stops the load, 1 lets the load
    // pass and stops the decode, 2 lets both finish. The limit of 10 ends the loop should
    // completion never come.
    for (long n = 0; n < 10 && !completed; ++n) {
      long live = PlatformHeapLiveBlocks();
      PngDecoder decoder;
      PngInit(&decoder);
      PlatformHeapFailAfter(n);
      int loaded = fromDisk
                       ? PngLoadFile(&decoder, onDisk.path())
                       : PngLoadMemory(&decoder, file.data(), static_cast<uint32_t>(file.size()));
      int decoded = loaded ? PngDecode(&decoder) : 0;
      // Turns the failures off before the checks, because the second decode attempt below needs
      // memory.
      PlatformHeapFailAfter(-1);
      SCOPED_TRACE(testing::Message() << (fromDisk ? "file" : "memory") << ", fail after " << n);
      if (!loaded) {
        EXPECT_EQ(+decoder.error, PNG_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(+decoder.state, PNG_STATE_EMPTY);
      } else if (!decoded) {
        EXPECT_EQ(+decoder.error, PNG_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(+decoder.state, PNG_STATE_LOADED);
        EXPECT_EQ(+decoder.rawData, nullptr);
        // The record is still good: a later attempt with memory succeeds.
        EXPECT_EQ(PngDecode(&decoder), 1);
      } else {
        completed = true;
        EXPECT_EQ(n, 2) << "load and decode make exactly two heap requests";
      }
      // Released by hand and not by a guard, since the leak check that follows has to see the
      // count after the release.
      PngRelease(&decoder);
      EXPECT_EQ(PlatformHeapLiveBlocks(), live);
    }
    // Without this, a loop that ran out at 10 with every attempt failing neatly would pass.
    EXPECT_TRUE(completed);
  }
}

}  // namespace
