// Invariants of the whole road that no input or condition may break: the
// IDAT layout of a stream never changes its pixels, and a heap request that
// fails anywhere along the road ends that file cleanly, with its message,
// every block freed once and no output file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_conversion.h"
#include "image/pixel_image.h"
#include "platform/platform_bitmap.h"
#include "platform/platform_heap.h"
#include "png/png_load_memory.h"
#include "tests/app/batch_test_support.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_decoder_guard.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::PatternRows;
using quorvel::test::PngBuilder;
using quorvel::test::PngDecoderGuard;
using quorvel::test::PngFile;
using quorvel::test::ReadBytes;
using quorvel::test::RecordingUi;
using quorvel::test::RgbaPng;
using quorvel::test::TempFolder;
using quorvel::test::WriteBytes;
namespace fs = std::filesystem;

// The bitmap's pixel memory after load, decode and bitmap, or empty when
// any step failed.
Bytes DecodeToBits(const Bytes& file) {
  PngDecoderGuard decoder;
  if (!PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())) ||
      !PngDecode(decoder.get())) {
    return {};
  }
  PlatformBitmap bitmap = PngCreateBitmap(decoder.get(), nullptr, PNG_FORMAT_DEFAULT, 0);
  if (!bitmap) return {};
  PlatformBitmapDescription d{};
  PlatformDescribeBitmap(bitmap, &d);
  const auto* bits = static_cast<const uint8_t*>(d.bmBits);
  Bytes out(bits, bits + static_cast<size_t>(d.bmWidthBytes) * static_cast<size_t>(d.bmHeight));
  PlatformDeleteBitmap(bitmap);
  return out;
}

// One zlib stream of an Adam7 RGBA image with every filter type, cut into
// IDAT chunks at each byte offset in turn with an empty chunk in the cut, and
// into one-byte chunks each followed by an empty one: always the same pixels.
TEST(HostileRoad, IdatCutAtEveryOffsetGivesTheSamePixels) {
  const quorvel::test::PngHeaderFields fields{
      .width = 9, .height = 7, .bitDepth = 8, .colorType = 6, .interlace = 1};
  // The Adam7 rows of 9 x 7 RGBA: passes of 2x1, 1x1, 3x1, 2x2, 5x2, 4x4,
  // 9x3 pixels, each row a filter byte and 4 bytes a pixel.
  Bytes raw;
  const uint32_t passRows[7][2] = {{2, 1}, {1, 1}, {3, 1}, {2, 2}, {5, 2}, {4, 4}, {9, 3}};
  uint32_t row = 0;
  for (const auto& pass : passRows) {
    for (uint32_t y = 0; y < pass[1]; ++y, ++row) {
      raw.push_back(static_cast<uint8_t>(row % 5));
      for (uint32_t x = 0; x < pass[0] * 4; ++x) raw.push_back(static_cast<uint8_t>(x * 37 + row));
    }
  }
  const Bytes stream = quorvel::test::ZlibCompress(raw, 9);
  const Bytes reference = DecodeToBits(PngBuilder().Ihdr(fields).Idat(stream).Iend().Build());
  ASSERT_EQ(reference.size(), size_t{9 * 4} * 7);

  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    const size_t offsets[] = {cut, cut};
    EXPECT_EQ(DecodeToBits(PngBuilder().Ihdr(fields).IdatSplit(stream, offsets).Iend().Build()),
              reference)
        << "cut at " << cut;
  }
  std::vector<size_t> everyByte;
  for (size_t at = 0; at <= stream.size(); ++at) {
    everyByte.push_back(at);
    everyByte.push_back(at);
  }
  EXPECT_EQ(DecodeToBits(PngBuilder().Ihdr(fields).IdatSplit(stream, everyByte).Iend().Build()),
            reference);
}

struct RoadSettings {
  const char* name;
  int32_t resample;
  int32_t method;
  int32_t rle;
};

void PrintTo(const RoadSettings& s, std::ostream* os) {
  *os << s.name;
}

class HostileRoadHeap : public testing::TestWithParam<RoadSettings> {};

// PlatformHeapFailAfter(n) for n = 0, 1, 2, ... until the file converts:
// every refusal ends the file with one error message and no output, leaves
// the input as it was, and gives every block back (a block freed twice would
// stop the asan run). Then the output is the one made with memory to spare.
TEST_P(HostileRoadHeap, EveryRefusedRequestEndsTheFileCleanly) {
  const RoadSettings& s = GetParam();
  TempFolder folder;
  const std::string input = folder / "picture.png";
  const std::string output = folder / "picture.tga";
  const Bytes png = RgbaPng(13, 11, 3);
  WriteBytes(input, png);

  auto convert = [&](RecordingUi& ui, ShellState& state) {
    state.settings.resample = s.resample;
    state.settings.resampleMethod = s.method;
    state.settings.targetWidth = 6;
    state.settings.targetHeight = 17;
    state.settings.rleOutput = s.rle;
    state.selectedCount = 1;
    PixelImage image{};
    const int result = BatchConvertFile(&ui, &state, &image, input.c_str(), 0);
    PixelImageRelease(&image);
    return result;
  };

  Bytes expected;
  {
    ShellState state;
    RecordingUi ui(&state);
    ASSERT_EQ(convert(ui, state), BATCH_FILE_CONVERTED);
    expected = ReadBytes(output);
    ASSERT_FALSE(expected.empty());
    fs::remove(output);
  }

  const std::vector<std::string> failureMessages = {
      "Error: couldn't load PNG file '" + input + "'",
      "Error: couldn't decode PNG file '" + input + "'",
      "Error: couldn't create bitmap '" + input + "'",
      "Error: not enough memory for '" + input + "'",
      "Error: couldn't write TGA file '" + output + "'",
  };
  bool converted = false;
  for (long n = 0; n < 100 && !converted; ++n) {
    SCOPED_TRACE(testing::Message() << "heap request " << n << " refused");
    const long live = PlatformHeapLiveBlocks();
    ShellState state;
    RecordingUi ui(&state);
    PlatformHeapFailAfter(n);
    const int result = convert(ui, state);
    PlatformHeapFailAfter(-1);
    EXPECT_EQ(PlatformHeapLiveBlocks(), live);
    EXPECT_EQ(state.currentBitmap, nullptr);
    EXPECT_EQ(ReadBytes(input), png);
    const std::vector<std::string> messages = ui.MessageTexts();
    if (result == BATCH_FILE_CONVERTED) {
      converted = true;
      // Load, decode, rows, bitmap (two), import, the RLE buffer or a
      // resize: the road asks for memory at least six times.
      EXPECT_GE(n, 6);
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(ReadBytes(output), expected);
      break;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(std::find(failureMessages.begin(), failureMessages.end(), messages[0]),
              failureMessages.end())
        << messages[0];
    // Only the input is in the folder: no output, no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  }
  EXPECT_TRUE(converted);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HostileRoadHeap,
    testing::Values(RoadSettings{"Rle", 0, RESAMPLE_BILINEAR, 1},
                    RoadSettings{"BilinearUncompressed", 1, RESAMPLE_BILINEAR, 0},
                    RoadSettings{"AreaAverageRle", 1, RESAMPLE_AREA_AVERAGE, 1}),
    [](const testing::TestParamInfo<RoadSettings>& info) { return std::string(info.param.name); });

}  // namespace
