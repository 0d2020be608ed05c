// The road that puts the decoder's rows straight into the pixel grid
// (settings.rowsIntoGrid, the command-line tool's) against the bitmap road
// the window programs take, which stays the reference: the same TGA bytes,
// the same texts and messages in the same order, the same outcome record,
// on every PNG suite file and on generated images, with and without a
// resize, uncompressed and RLE, every type or RGBA only; on a table of
// failing inputs; and for every heap request refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/batch_conversion.h"
#include "app/batch_memory_gate.h"
#include "app/dialog_ids.h"
#include "platform/platform_heap.h"
#include "png/png_geometry.h"
#include "tests/app/batch_test_support.h"

namespace {

using namespace quorvel::test;

struct RoadSettings {
  const char* name;
  int32_t resample;
  int32_t method;
  int32_t width;
  int32_t height;
  int32_t rle;
};

void PrintTo(const RoadSettings& s, std::ostream* os) {
  *os << s.name;
}

constexpr RoadSettings SETTINGS[] = {
    {"Uncompressed", 0, RESAMPLE_BILINEAR, 0, 0, 0},
    {"Rle", 0, RESAMPLE_BILINEAR, 0, 0, 1},
    {"BilinearUncompressed", 1, RESAMPLE_BILINEAR, 7, 5, 0},
    {"AreaAverageRleKeepingAspect", 1, RESAMPLE_AREA_AVERAGE, 40, 0, 1},
};

// What one file's road left: the outcome, what the window was told, the
// output's bytes (empty when there is none) and the blocks still held.
struct RoadRun {
  BatchFileOutcome outcome;
  std::vector<UiEvent> events;
  Bytes output;
  bool outputExists = false;
  long liveBlocks = 0;
};

std::string Describe(const BatchFileOutcome& o) {
  return "result " + std::to_string(o.result) + ", step " + std::to_string(o.failedStep) +
         ", decoder error " + std::to_string(o.decoderError) + ", system error " +
         std::to_string(o.systemError) + ", bits " + std::to_string(o.bitCount) + ", limit " +
         std::to_string(o.beyondPixelLimit) + ", " + std::to_string(o.width) + " x " +
         std::to_string(o.height);
}

std::string Describe(const std::vector<UiEvent>& events) {
  std::string out;
  for (const UiEvent& e : events) out += "[" + e.text + "]";
  return out;
}

// One road of one file: the working image starts with a grid of another
// size, as it does after an earlier file.
RoadRun RunRoad(const RoadSettings& s, bool intoGrid, bool allTypes, const std::string& input,
                const std::string& output, long failAfter = -1) {
  RoadRun run;
  ShellState state;
  state.settings.resample = s.resample;
  state.settings.resampleMethod = s.method;
  state.settings.targetWidth = s.width;
  state.settings.targetHeight = s.height;
  state.settings.rleOutput = s.rle;
  state.settings.acceptAllTypes = allTypes;
  state.settings.rowsIntoGrid = intoGrid;
  state.selectedCount = 3;
  RecordingUi ui(&state);
  const long live = PlatformHeapLiveBlocks();
  PixelImage image{};
  PixelImageAllocate(&image, 3, 2);
  PlatformHeapFailAfter(failAfter);
  BatchConvertFileTo(&ui, &state, &image, input.c_str(), output.c_str(), 1, &run.outcome);
  PlatformHeapFailAfter(-1);
  PixelImageRelease(&image);
  run.liveBlocks = PlatformHeapLiveBlocks() - live;
  run.events = ui.events;
  run.outputExists = fs::exists(output);
  if (run.outputExists) run.output = ReadBytes(output);
  fs::remove(output);
  return run;
}

// Empty when both roads left the same; otherwise what differs.
std::string CompareRoads(const RoadRun& reference, const RoadRun& grid) {
  if (Describe(reference.outcome) != Describe(grid.outcome))
    return "outcome " + Describe(reference.outcome) + " / " + Describe(grid.outcome);
  if (reference.events != grid.events)
    return "events " + Describe(reference.events) + " / " + Describe(grid.events);
  if (reference.outputExists != grid.outputExists) return "output left by one road only";
  if (reference.output != grid.output) return "output bytes differ";
  if (grid.liveBlocks != 0)
    return "grid road leaves " + std::to_string(grid.liveBlocks) + " blocks";
  return "";
}

// Rows of a pattern for every row of every pass, each with filter type
// `seed` + its row number, mod 5.
Bytes FilteredRows(const PngHeaderFields& f, uint32_t seed) {
  const uint32_t bits = PngBitsPerPixel(f.colorType, f.bitDepth);
  Bytes raw;
  uint32_t row = 0;
  for (int pass = f.interlace ? 1 : 0; pass <= (f.interlace ? 7 : 0); ++pass) {
    if (f.interlace && !(PngPassSet(f.width, f.height) & (1u << (pass - 1)))) continue;
    const uint32_t w = f.interlace ? PngPassWidth(f.width, pass) : f.width;
    const uint32_t h = f.interlace ? PngPassHeight(f.height, pass) : f.height;
    const auto length = static_cast<uint32_t>(PngRunBytes(w, bits));
    for (uint32_t r = 0; r < h; ++r, ++row) {
      raw.push_back(static_cast<uint8_t>((seed + row) % 5));
      for (uint32_t x = 0; x < length; ++x)
        raw.push_back(static_cast<uint8_t>(x * 7 + row * 13 + seed * 29 + (x * row) % 5));
    }
  }
  return raw;
}

// The PNG suite, then RGBA images of both depths, plain and interlaced, at
// sizes from 1 x 1 (which the writer refuses) up, with every filter type;
// an RGB and a palette image for the every-type road.
std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  const fs::path suite = fs::path(QUORVEL_SHARED_DIR) / "pngsuite";
  if (fs::is_directory(suite)) {
    for (const auto& entry : fs::directory_iterator(suite)) {
      if (entry.path().extension() != ".png") continue;
      inputs.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
    }
  } else {
    // Where the shared folder is absent the generated images still run.
    std::fprintf(stderr, "no PNG suite at %s: generated images only\n", suite.string().c_str());
  }
  constexpr uint32_t SIZES[][2] = {{1, 1}, {2, 1}, {1, 3}, {5, 7}, {64, 9}, {257, 33}};
  constexpr uint8_t PAIRS[][2] = {{6, 8}, {6, 16}, {2, 8}, {3, 4}};
  uint32_t seed = 0;
  for (const auto& pair : PAIRS) {
    for (uint8_t interlace = 0; interlace <= 1; ++interlace) {
      for (const auto& size : SIZES) {
        const PngHeaderFields fields{.width = size[0],
                                     .height = size[1],
                                     .bitDepth = pair[1],
                                     .colorType = pair[0],
                                     .interlace = interlace};
        PngBuilder builder;
        builder.Ihdr(fields);
        if (pair[0] == 3) builder.Chunk("PLTE", Bytes(3 * 16, 0x40));
        builder.Idat(ZlibCompress(FilteredRows(fields, seed++), 6)).Iend();
        inputs.emplace_back("type " + std::to_string(pair[0]) + " depth " +
                                std::to_string(pair[1]) + " interlace " +
                                std::to_string(interlace) + " " + std::to_string(size[0]) + "x" +
                                std::to_string(size[1]),
                            builder.Build());
      }
    }
  }
  return inputs;
}

class BatchGridRoad : public testing::TestWithParam<RoadSettings> {
 protected:
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }
  TempFolder folder;
};

TEST_P(BatchGridRoad, EveryFileGivesTheBitmapRoadsBytesAndMessages) {
  const std::string input = folder / "input.png";
  const std::string output = folder / "input.tga";
  int converted = 0;
  for (const auto& [name, bytes] : Inputs()) {
    WriteBytes(input, bytes);
    for (const bool allTypes : {false, true}) {
      SCOPED_TRACE(name + (allTypes ? ", every type" : ""));
      const RoadRun reference = RunRoad(GetParam(), false, allTypes, input, output);
      const RoadRun grid = RunRoad(GetParam(), true, allTypes, input, output);
      EXPECT_EQ(CompareRoads(reference, grid), "");
      if (grid.outcome.result == BATCH_FILE_CONVERTED) ++converted;
    }
  }
  EXPECT_GT(converted, 20);
}

// A batch of files that fail at every step the road has, among good ones,
// converted by the Convert command on each road: the same status lines and
// messages in the same order, and the same files left.
TEST_P(BatchGridRoad, FailingInputsGiveTheSameMessagesInOrder) {
  const Bytes good = RgbaPng(6, 4, 1);
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"good.png", good},
      {"text.png", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"truncated.png", Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) - 20)},
      {"header-only.png", Bytes(good.begin(), good.begin() + 33)},
      {"stream.png", PngBuilder()
                         .Ihdr({.width = 2, .height = 2, .bitDepth = 8, .colorType = 6})
                         .Idat(Bytes{0x78, 0x01, 0x07, 0x00})  // reserved block type 3
                         .Iend()
                         .Build()},
      {"filter.png", PngFile({.width = 2, .height = 2, .bitDepth = 8, .colorType = 6},
                             PatternRows(2, 2, 4, 0, 5))},
      {"rgb.png", RgbPng(3, 3)},
      {"grey.png",
       PngFile({.width = 2, .height = 2, .bitDepth = 8, .colorType = 0}, PatternRows(2, 2, 1, 0))},
      {"wide.png", RgbaPng(32768, 1)},
      {"many.png", RgbaPng(40, 30)},  // above the pixel limit below
      {"one.png", RgbaPng(1, 1)},     // the writer refuses a 1 x 1 image unresized
      {"folder.png", RgbaPng(3, 3)},  // a folder stands where its output goes
      {"also-good.png", RgbaPng(5, 5, 2)},
  };
  std::vector<std::vector<UiEvent>> events;
  std::vector<std::vector<Bytes>> outputs;
  for (const bool intoGrid : {false, true}) {
    for (const bool allTypes : {false, true}) {
      TempFolder batch;
      ShellState state;
      RecordingUi ui(&state);
      for (const auto& [name, bytes] : files) {
        WriteBytes(batch / name, bytes);
        state.selectedFiles.push_back(batch / name);
      }
      state.selectedFiles.push_back(batch / "missing.png");
      state.selectedFiles.push_back(batch / "good.png");  // the same output again
      state.selectedCount = static_cast<uint32_t>(state.selectedFiles.size());
      fs::create_directory(batch / "folder.tga");
      const RoadSettings& s = GetParam();
      state.settings.resample = s.resample;
      ui.methodRow = s.method;
      ui.fields[IDC_WIDTH] = std::to_string(s.width != 0 ? s.width : 9);
      ui.fields[IDC_HEIGHT] = std::to_string(s.height != 0 ? s.height : 9);
      state.settings.rleOutput = s.rle;
      state.settings.acceptAllTypes = allTypes;
      state.settings.maxPixels = 1000;
      state.settings.rowsIntoGrid = intoGrid;
      ConvertSelectedFiles(&ui, &state);
      // Paths differ between the two folders; the texts are compared with
      // the folder taken out.
      for (UiEvent& e : ui.events) {
        for (size_t at; (at = e.text.find(batch.path())) != std::string::npos;)
          e.text.replace(at, batch.path().size(), "<folder>");
      }
      events.push_back(ui.events);
      std::vector<Bytes> written;
      for (const auto& [name, bytes] : files) {
        const std::string tga = batch / (name.substr(0, name.size() - 4) + ".tga");
        written.push_back(fs::is_regular_file(tga) ? ReadBytes(tga) : Bytes{});
      }
      outputs.push_back(written);
    }
  }
  EXPECT_EQ(Describe(events[0]), Describe(events[2]));
  EXPECT_EQ(Describe(events[1]), Describe(events[3]));
  EXPECT_EQ(events[0], events[2]);
  EXPECT_EQ(events[1], events[3]);
  EXPECT_EQ(outputs[0], outputs[2]);
  EXPECT_EQ(outputs[1], outputs[3]);
  // The table reaches every kind of failure.
  const std::string all = Describe(events[0]);
  for (const char* text : {"couldn't load", "couldn't decode", "couldn't create bitmap",
                           "24 bit file instead of 32 bit", "wider or higher", "more pixels",
                           "couldn't write TGA", "same output"}) {
    EXPECT_NE(all.find(text), std::string::npos) << text;
  }
}

// Refusing the n-th heap request for every n until the file converts: each
// outcome of the grid road is one the bitmap road gives too, in the same
// order. The grid takes the bitmap's place, so it fails as the bitmap does;
// the bitmap road's one further block, the import's grid, has an outcome of
// its own (not enough memory, before any progress) that the grid road
// cannot reach.
TEST_P(BatchGridRoad, EveryRefusedHeapRequestEndsAsOnTheBitmapRoad) {
  const std::string output = folder / "picture.tga";
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"rgba.png", RgbaPng(13, 11, 3)},
      {"filter.png", PngFile({.width = 3, .height = 2, .bitDepth = 8, .colorType = 6},
                             PatternRows(3, 2, 4, 0, 5))},
      {"rgb.png", RgbPng(7, 6)},
  };
  for (const auto& [name, bytes] : cases) {
    const std::string input = folder / name;
    WriteBytes(input, bytes);
    for (const bool allTypes : {false, true}) {
      SCOPED_TRACE(name + (allTypes ? ", every type" : ""));
      std::vector<std::string> roads[2];
      for (int intoGrid = 0; intoGrid <= 1; ++intoGrid) {
        std::string last;
        for (long n = 0; n < 100; ++n) {
          const RoadRun run = RunRoad(GetParam(), intoGrid == 1, allTypes, input, output, n);
          EXPECT_EQ(run.liveBlocks, 0) << "request " << n;
          const bool importGrid = run.outcome.result == BATCH_FILE_OUT_OF_MEMORY &&
                                  run.events.size() == 1 &&
                                  run.events[0].kind == UiEvent::Kind::Message;
          const std::string seen = Describe(run.outcome) + " " + Describe(run.events);
          if (seen != last && !(intoGrid == 0 && importGrid)) roads[intoGrid].push_back(seen);
          last = seen;
          if (run.outcome.result == BATCH_FILE_CONVERTED ||
              run.outcome.result == BATCH_FILE_NOT_IMPORTED)
            break;
        }
      }
      EXPECT_EQ(roads[0], roads[1]);
      EXPECT_GE(roads[1].size(), 2u);
    }
  }
}

// The grid road holds no bitmap: its share of the memory budget is the
// inflated rows, the grid and its encoding (with every type, the rows
// unfiltered before they are expanded too), where the bitmap road holds
// the bitmap besides.
TEST(BatchGridRoadMemory, TheShareHoldsNoBitmap) {
  struct RecordingGate : BatchMemoryGate {
    std::vector<int64_t> calls;  // + acquired, - released
    void Acquire(uint64_t bytes) override { calls.push_back(static_cast<int64_t>(bytes)); }
    void Release(uint64_t bytes) override { calls.push_back(-static_cast<int64_t>(bytes)); }
  };
  TempFolder folder;
  WriteBytes(folder / "rgba.png", RgbaPng(4, 2));
  WriteBytes(folder / "rgb.png", RgbPng(4, 2));
  const int64_t grid = 4 * 2 * 4;
  const int64_t rgbaRaw = 2 * (1 + 4 * 4);
  const int64_t rgbRaw = 2 * (1 + 4 * 3);
  const int64_t rgbBitmap = 2 * 12;  // 24-bit rows of 4 pixels: 12 bytes, a multiple of 4
  struct Case {
    const char* file;
    bool intoGrid;
    bool allTypes;
    int64_t share;
  };
  const Case cases[] = {
      {"rgba.png", false, false, rgbaRaw + grid + 2 * grid},
      {"rgba.png", true, false, rgbaRaw + 2 * grid},
      // The every-type road counts rows of up to 6 bytes a pixel.
      {"rgb.png", false, true, rgbRaw + rgbBitmap + 2 * grid + 4 * 2 * (4 + 6)},
      {"rgb.png", true, true, rgbRaw + 2 * grid + 4 * 2 * 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.intoGrid ? ", grid road" : ", bitmap road"));
    RecordingGate gate;
    ShellState state;
    RecordingUi ui(&state);
    state.memoryGate = &gate;
    state.settings.rowsIntoGrid = c.intoGrid;
    state.settings.acceptAllTypes = c.allTypes;
    state.selectedCount = 1;
    PixelImage image{};
    EXPECT_EQ(BatchConvertFile(&ui, &state, &image, (folder / c.file).c_str(), 0),
              BATCH_FILE_CONVERTED);
    PixelImageRelease(&image);
    EXPECT_EQ(gate.calls, (std::vector<int64_t>{c.share, -c.share}));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, BatchGridRoad, testing::ValuesIn(SETTINGS),
                         [](const testing::TestParamInfo<RoadSettings>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
