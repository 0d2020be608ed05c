// Every input kept in tests/hostile/crashers/ (see its README: each once
// crashed, hung or cost far too much) replayed on every run, without a
// fuzzer: the decoder's fast and reference paths must agree on it, and the
// command-line tool's road must take it to an end with at most one message
// and nothing left beside its output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_conversion.h"
#include "image/pixel_image.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "tests/app/batch_test_support.h"
#include "tests/support/png_path_compare.h"

namespace {

namespace fs = std::filesystem;
using quorvel::test::Bytes;
using quorvel::test::ReadBytes;
using quorvel::test::RecordingUi;
using quorvel::test::TempFolder;
using quorvel::test::WriteBytes;

// The paths are compared in full only where rawData stays this small.
constexpr uint64_t COMPARED_RAW_MAX = uint64_t{64} << 20;

// The command-line tool's default pixel limit.
constexpr uint64_t ROAD_MAX_PIXELS = uint64_t{16384} * 16384;

std::vector<fs::path> Crashers() {
  std::vector<fs::path> files;
  const fs::path folder = fs::path(QUORVEL_SOURCE_DIR) / "tests/hostile/crashers";
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(HostileCrashers, EachIsReplayedDownBothPathsAndTheRoad) {
  const std::vector<fs::path> files = Crashers();
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const Bytes file = ReadBytes(path.string());

    PngDecoder d;
    PngInit(&d);
    const bool small = PngLoadMemory(&d, file.data(), static_cast<uint32_t>(file.size())) == 0 ||
                       PngRawSize64(&d) <= COMPARED_RAW_MAX;
    PngRelease(&d);
    if (small) {
      EXPECT_EQ(quorvel::test::ComparePngPaths(file.data(), file.size()), "");
    }

    TempFolder folder;
    const std::string input = folder / "crasher.png";
    WriteBytes(input, file);
    ShellState state;
    state.settings.maxPixels = ROAD_MAX_PIXELS;
    state.selectedCount = 1;
    RecordingUi ui(&state);
    PixelImage image{};
    const int result = BatchConvertFile(&ui, &state, &image, input.c_str(), 0);
    PixelImageRelease(&image);
    EXPECT_LE(ui.MessageTexts().size(), 1u) << "result " << result;
    size_t names = 0;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      ++names;
      EXPECT_TRUE(entry.path().filename() == "crasher.png" ||
                  entry.path().filename() == "crasher.tga")
          << entry.path();
    }
    EXPECT_EQ(names, result == BATCH_FILE_CONVERTED ? 2u : 1u);
  }
}

}  // namespace
