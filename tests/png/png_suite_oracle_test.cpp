// Every file of the PNG suite through the whole decoder (load from disk,
// decode, bitmap), against libpng. The files whose names start with x are
// damaged on purpose; what our rules make of each is in a golden table.

#include <gtest/gtest.h>

#if __has_include(<png.h>)

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "png/png_decoder.h"
#include "tests/png/png_libpng_oracle.h"
#include "tests/support/png_decoder_guard.h"

namespace {

namespace fs = std::filesystem;
using quorvel::test::CompareWithLibpng;
using quorvel::test::LibpngImage;
using quorvel::test::LibpngRead;
using quorvel::test::PngDecoderGuard;

enum class Step { Load, Decode, Bitmap, None };

struct Outcome {
  Step failedStep;
  uint32_t error;  // of the failed step; 0 when every step succeeded
};

const char* StepName(Step s) {
  switch (s) {
    case Step::Load:
      return "load";
    case Step::Decode:
      return "decode";
    case Step::Bitmap:
      return "bitmap";
    default:
      return "none";
  }
}

// What each damaged file gives. Step::None: it goes all the way, and its
// pixels agree with libpng told to use chunks with a wrong CRC as ours does.
const std::map<std::string, Outcome>& CorruptGolden() {
  static const std::map<std::string, Outcome> golden = {
      {"xc1n0g08.png", {Step::Load, PNG_ERROR_UNSUPPORTED}},  // colour type 1
      {"xc9n2c08.png", {Step::Load, PNG_ERROR_UNSUPPORTED}},  // colour type 9
      {"xcrn0g04.png", {Step::Load, PNG_ERROR_CORRUPT}},      // signature with CR added
      {"xcsn0g01.png", {Step::None, 0}},                      // IDAT CRC wrong: not checked
      {"xd0n2c08.png", {Step::Load, PNG_ERROR_UNSUPPORTED}},  // bit depth 0
      {"xd3n2c08.png", {Step::Load, PNG_ERROR_UNSUPPORTED}},  // bit depth 3
      {"xd9n2c08.png", {Step::Load, PNG_ERROR_UNSUPPORTED}},  // bit depth 99
      {"xdtn0g01.png", {Step::Decode, PNG_ERROR_CORRUPT}},    // no IDAT: empty stream
      {"xhdn0g08.png", {Step::None, 0}},                      // IHDR CRC wrong: not checked
      {"xlfn0g04.png", {Step::Load, PNG_ERROR_CORRUPT}},      // signature with LF added
      {"xs1n0g01.png", {Step::Load, PNG_ERROR_CORRUPT}},      // signature byte 1 high bit clear
      {"xs2n0g01.png", {Step::Load, PNG_ERROR_CORRUPT}},      // signature byte 2 'Q'
      {"xs4n0g01.png", {Step::Load, PNG_ERROR_CORRUPT}},      // signature byte 4 lower case
      {"xs7n0g01.png", {Step::Load, PNG_ERROR_CORRUPT}},      // signature byte 7 a space
  };
  return golden;
}

fs::path SuiteDir() {
  return fs::path(QUORVEL_SHARED_DIR) / "pngsuite";
}

std::vector<std::string> SuiteFiles() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(SuiteDir())) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The road of one file: load, decode, bitmap; the bitmap is kept when made.
Outcome Decode(const fs::path& path, PlatformBitmap* bitmap) {
  *bitmap = nullptr;
  PngDecoderGuard decoder;
  if (!PngLoadFile(decoder.get(), path.string().c_str())) return {Step::Load, decoder->error};
  if (!PngDecode(decoder.get())) return {Step::Decode, decoder->error};
  *bitmap = PngCreateBitmap(decoder.get(), nullptr, PNG_FORMAT_DEFAULT, 0);
  if (!*bitmap) return {Step::Bitmap, decoder->error};
  return {Step::None, 0};
}

class PngSuite : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(SuiteDir())) {
      GTEST_SKIP() << "the PNG suite is not at " << SuiteDir() << " (QUORVEL_SHARED_DIR)";
    }
  }
};

TEST_F(PngSuite, EveryIntactFileMatchesLibpng) {
  int compared = 0;
  for (const std::string& name : SuiteFiles()) {
    if (name[0] == 'x') continue;
    SCOPED_TRACE(name);
    LibpngImage reference;
    ASSERT_TRUE(LibpngRead(ReadWhole(SuiteDir() / name), &reference)) << "libpng refuses it";
    PlatformBitmap bitmap = nullptr;
    Outcome outcome = Decode(SuiteDir() / name, &bitmap);
    EXPECT_EQ(outcome.failedStep, Step::None)
        << StepName(outcome.failedStep) << " failed with " << std::hex << outcome.error;
    if (bitmap) {
      EXPECT_EQ(CompareWithLibpng(bitmap, reference), "");
      ++compared;
    }
    PlatformDeleteBitmap(bitmap);
  }
  EXPECT_GT(compared, 100) << "the suite looks incomplete";
}

TEST_F(PngSuite, EveryDamagedFileGivesItsGoldenResult) {
  std::map<std::string, Outcome> unseen = CorruptGolden();
  for (const std::string& name : SuiteFiles()) {
    if (name[0] != 'x') continue;
    SCOPED_TRACE(name);
    auto it = CorruptGolden().find(name);
    ASSERT_NE(it, CorruptGolden().end()) << "a damaged file without a golden result";
    unseen.erase(name);
    const Outcome& expected = it->second;

    PlatformBitmap bitmap = nullptr;
    Outcome outcome = Decode(SuiteDir() / name, &bitmap);
    EXPECT_EQ(StepName(outcome.failedStep), std::string(StepName(expected.failedStep)));
    EXPECT_EQ(outcome.error, expected.error);
    if (bitmap && expected.failedStep == Step::None) {
      LibpngImage reference;
      std::vector<uint8_t> file = ReadWhole(SuiteDir() / name);
      EXPECT_FALSE(LibpngRead(file, &reference)) << "libpng should see the damage";
      ASSERT_TRUE(LibpngRead(file, &reference, /*ignoreCrc=*/true));
      EXPECT_EQ(CompareWithLibpng(bitmap, reference), "");
    }
    PlatformDeleteBitmap(bitmap);
  }
  for (const auto& [name, outcome] : unseen) ADD_FAILURE() << name << " is not in the suite";
}

}  // namespace

#else

TEST(PngSuite, NeedsLibpng) {
  GTEST_SKIP() << "libpng headers are not available";
}

#endif
