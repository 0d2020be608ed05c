/*
 * Saves small images through SaveTga and reads the results back from disk, as raw bytes or through
 * the test decoder, in both the uncompressed form (type 2) and the packet form (type 10). A
 * fixture supplies a private folder and a 4 by 3 image. Since the folder holds nothing else,
 * listing it after a save shows whether a temporary file stayed behind. Failures are provoked with
 * absent pixels, a failing heap, targets that cannot be created and a file-size limit. The last
 * test calls WriteTga directly on open handles, without the fixture.
 */
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/pixel_image.h"
#include "platform/platform_file.h"
#include "platform/platform_heap.h"
#include "tga/tga_encode.h"
#include "tga/tga_writer.h"
#include "tga_test_support.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty vector, so a size or content check has to follow
// where that matters.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the text
// is on disk before the next call looks at it.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Directory order is unspecified; sorting makes the list comparable with a literal one. Subfolders
// are named but not entered.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class TgaSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           TgaTestUniqueName(std::string("quorvel_tga_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Twelve different values, 0x01020304 up to 0x0C182430, so a swapped or lost pixel shows in a
    // comparison.
    for (int i = 0; i < 12; ++i) pixels_.push_back(0x01020304u * static_cast<uint32_t>(i + 1));
    // The image borrows the vector's memory. It must be set after the last push_back, because
    // growth could move the pixels, and it is not to be released as an image that owns them.
    image_ = PixelImage{4, 3, pixels_.data()};
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
  std::vector<uint32_t> pixels_;
  PixelImage image_{};
};

TEST_F(TgaSaveTest, HeaderDeclaresA32BitBottomUpImage) {
  // 300 x 258: both sizes need their high byte.
  std::vector<uint32_t> pixels(300 * 258, 0xFF000000u);
  PixelImage image{300, 258, pixels.data()};
  for (int rle = 0; rle < 2; ++rle) {
    ASSERT_EQ(SaveTga(&image, Path("h.tga").c_str(), rle), TGA_OK);
    std::vector<uint8_t> file = ReadAll(Path("h.tga"));
    ASSERT_GE(file.size(), 18u);
    // The size assertion above must stop a shorter file first, or begin() + 18 would run past the
    // end.
    const std::vector<uint8_t> header(file.begin(), file.begin() + 18);
    // Sizes are stored low byte first: 300 is 0x012C, giving 2C 01, and 258 is 0x0102, giving 02
    // 01. Only the type byte differs between the two passes.
    EXPECT_EQ(header, (std::vector<uint8_t>{0, 0, static_cast<uint8_t>(rle ? 10 : 2), 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0x2C, 0x01, 0x02, 0x01, 32, 0}));
  }
}

TEST_F(TgaSaveTest, TypeTwoIsTheHeaderAndThePixelMemory) {
  ASSERT_EQ(SaveTga(&image_, Path("a.tga").c_str(), 0), TGA_OK);
  const std::vector<uint8_t> file = ReadAll(Path("a.tga"));
  ASSERT_EQ(file.size(), 18u + 4 * 12);
  EXPECT_EQ(memcmp(file.data() + 18, pixels_.data(), 4 * 12), 0);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"a.tga"});
}

TEST_F(TgaSaveTest, TypeTenIsTheEncodedBufferAndDecodesToThePixels) {
  ASSERT_EQ(SaveTga(&image_, Path("b.tga").c_str(), 1), TGA_OK);
  const std::vector<uint8_t> file = ReadAll(Path("b.tga"));
  TgaEncoded encoded{};
  ASSERT_EQ(TgaEncodeRle(4, 3, pixels_.data(), &encoded), TGA_OK);
  // The encoded buffer already includes the header, so it equals the whole file: 18 bytes plus
  // three rows of one packet byte and four pixels, 18 + 3 * 17 = 69.
  EXPECT_EQ(file, std::vector<uint8_t>(encoded.data, encoded.data + encoded.size));
  TgaEncodedRelease(&encoded);
  const TgaDecoded decoded = TgaDecodeForTest(file);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.pixels, pixels_);
}

TEST_F(TgaSaveTest, ImagesOfOneAndTwoPixelsAreWritten) {
  const uint32_t pixels[2] = {0x11223344u, 0x11223344u};
  // The two pixels are equal, so 2 by 1 can become a single run, while 1 by 2 has a row end
  // between them that no packet may cross.
  for (auto [width, height] : {std::pair<int16_t, int16_t>{1, 1}, {1, 2}, {2, 1}}) {
    PixelImage image{width, height, const_cast<uint32_t*>(pixels)};
    const size_t n = static_cast<size_t>(width) * height;
    ASSERT_EQ(SaveTga(&image, Path("s2.tga").c_str(), 0), TGA_OK);
    EXPECT_EQ(ReadAll(Path("s2.tga")).size(), 18 + 4 * n);
    ASSERT_EQ(SaveTga(&image, Path("s10.tga").c_str(), 1), TGA_OK);
    const TgaDecoded decoded = TgaDecodeForTest(ReadAll(Path("s10.tga")));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.pixels, std::vector<uint32_t>(pixels, pixels + n));
  }
}

TEST_F(TgaSaveTest, SuccessReplacesAnExistingTarget) {
  WriteText(Path("out.tga"), "an older and longer file than the new one will be, by far...");
  for (int rle = 0; rle < 2; ++rle) {
    ASSERT_EQ(SaveTga(&image_, Path("out.tga").c_str(), rle), TGA_OK);
    const TgaDecoded decoded = TgaDecodeForTest(ReadAll(Path("out.tga")));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.pixels, pixels_);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"out.tga"});
  }
}

// Each failure leaves an existing target as it was and no temporary file.
TEST_F(TgaSaveTest, FailuresKeepTheTargetAndLeaveNoTemporary) {
  const std::string old = "the previous conversion";
  WriteText(Path("keep.tga"), old);

  PixelImage noPixels{4, 3, nullptr};
  for (int rle = 0; rle < 2; ++rle)
    EXPECT_EQ(SaveTga(&noPixels, Path("keep.tga").c_str(), rle), TGA_ERROR_NO_PIXELS);
  PixelImage empty{};
  EXPECT_EQ(SaveTga(&empty, Path("keep.tga").c_str(), 1), TGA_ERROR_NO_PIXELS);

  // The first heap request is the type 10 buffer.
  PlatformHeapFailAfter(0);
  const int outOfMemory = SaveTga(&image_, Path("keep.tga").c_str(), 1);
  // Ends the forced failures; the result is kept in a variable so that this happens before
  // anything is checked.
  PlatformHeapFailAfter(-1);
  EXPECT_EQ(outOfMemory, TGA_ERROR_OUT_OF_MEMORY);

  const std::vector<uint8_t> kept = ReadAll(Path("keep.tga"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"keep.tga"});
}

TEST_F(TgaSaveTest, UncreatableTargetsReportCreateAndLeaveNothing) {
  // Root ignores permissions, so the unwritable places are a folder that does
  // not exist and a target that is itself a folder.
  EXPECT_EQ(SaveTga(&image_, Path("missing/x.tga").c_str(), 0), TGA_ERROR_CREATE);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  fs::create_directory(dir_ / "folder.tga");
  // Something inside the folder lets the checks below tell a folder left alone from one that was
  // emptied or made anew.
  WriteText(dir_ / "folder.tga" / "inside", "x");
  for (int rle = 0; rle < 2; ++rle)
    EXPECT_EQ(SaveTga(&image_, Path("folder.tga").c_str(), rle), TGA_ERROR_CREATE);
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.tga"));
  EXPECT_EQ(Names(dir_ / "folder.tga"), std::vector<std::string>{"inside"});
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"folder.tga"});
}

// A write that fails midway: the file-size limit stops the writes past 100
// bytes (EFBIG once SIGXFSZ is ignored). Run in a child so that the limit
// stays there; the child exits with the result when the target was kept and
// no temporary remains.
TEST_F(TgaSaveTest, FailedWriteKeepsTheTargetAndLeavesNoTemporary) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs a POSIX file-size limit to make a write fail";
#else
  // In this style the child starts the test program again and runs this test from its beginning,
  // so it gets a folder with a different random name and writes its own w.tga before the limit
  // applies.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string old = "the previous conversion";
  WriteText(Path("w.tga"), old);
  std::vector<uint32_t> big(64 * 64);
  // The multiplier is odd, so the 4096 values all differ modulo 2^32 and no runs form. Type 10
  // then takes 18 + 64 * 257 = 16466 bytes, far past the limit, as does type 2 with 16402.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint32_t>(i * 2654435761u);
  PixelImage image{64, 64, big.data()};
  const fs::path dir = dir_;
  auto child = [&](int rle) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int result = SaveTga(&image, (dir / "w.tga").string().c_str(), rle);
    const std::vector<uint8_t> kept = ReadAll(dir / "w.tga");
    // Has to be worked out before the folder is removed below.
    const bool clean = std::string(kept.begin(), kept.end()) == old &&
                       Names(dir) == std::vector<std::string>{"w.tga"};
    // The child ran its own SetUp, and _Exit skips its TearDown.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    // The exit code carries both answers: a changed target or a leftover file adds 100, so it
    // cannot match the expected TGA_ERROR_WRITE.
    std::_Exit(clean ? result : 100 + result);
  };
  for (int rle = 0; rle < 2; ++rle)
    EXPECT_EXIT(child(rle), ::testing::ExitedWithCode(TGA_ERROR_WRITE), "") << "rle " << rle;
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"w.tga"});
#endif
}

TEST(WriteTga, ChecksComeBeforeAnyByteAndWriteErrorsAreReported) {
  const fs::path path = fs::temp_directory_path() / TgaTestUniqueName("quorvel_writetga");
  const uint32_t pixels[4] = {1, 2, 3, 4};
  for (int rle = 0; rle < 2; ++rle) {
    // The second pass reuses the path that holds 34 bytes from the first, so the size of 0
    // expected below also relies on creation emptying the file.
    PlatformFile file = PlatformCreateFileForWrite(path.string().c_str());
    ASSERT_NE(file, PLATFORM_INVALID_FILE);
    EXPECT_EQ(WriteTga(rle, file, 2, 2, nullptr), TGA_ERROR_NO_PIXELS);
    EXPECT_EQ(WriteTga(rle, file, 0, 2, pixels), TGA_ERROR_NO_PIXELS);
    PlatformHeapFailAfter(0);
    EXPECT_EQ(WriteTga(rle, file, 2, 2, pixels), rle ? TGA_ERROR_OUT_OF_MEMORY : TGA_OK);
    // Must come before the read-only part, where type 10 needs its buffer to get as far as the
    // refused write.
    PlatformHeapFailAfter(-1);
    PlatformCloseFile(file);
    // Type 2 needs no buffer, so only it got written.
    EXPECT_EQ(fs::file_size(path), rle ? 0u : 18u + 16u);

    // A handle open only for reading refuses every write.
    PlatformFile readOnly = PlatformOpenFileForRead(path.string().c_str());
    ASSERT_NE(readOnly, PLATFORM_INVALID_FILE);
    EXPECT_EQ(WriteTga(rle, readOnly, 2, 2, pixels), TGA_ERROR_WRITE);
    PlatformCloseFile(readOnly);
  }
  fs::remove(path);
}

}  // namespace
