// The Convert command driven through a recording window on real files in a
// temporary folder: which files are written, which texts and messages
// appear in which order, and what the loop leaves behind. The TGA bytes
// themselves are the writer's tests' business; here a header check shows
// that a file is the image asked for.

#include "app/batch_conversion.h"
#include "app/batch_memory_gate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/dialog_ids.h"
#include "app/output_path.h"
#include "app/size_field.h"
#include "platform/platform_heap.h"
#include "tests/app/batch_test_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using namespace quorvel::test;
std::string Processing(int index, int count) {
  return "Processing " + std::to_string(index) + "/" + std::to_string(count);
}

UiEvent Status(const std::string& text) {
  return TextEvent(IDC_STATUS, text);
}

// The fields of a TGA header the road decides: image type and size.
struct TgaShape {
  int type = -1;
  int width = -1;
  int height = -1;
  bool operator==(const TgaShape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TgaShape& s) {
  return out << "type " << s.type << ", " << s.width << " x " << s.height;
}

TgaShape ReadTgaShape(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  if (bytes.size() < 18) return {};
  return {bytes[2], bytes[12] | bytes[13] << 8, bytes[14] | bytes[15] << 8};
}

std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return names;
}

class BatchConversion : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

  // Writes a file into the folder and selects it.
  std::string Add(const std::string& name, const Bytes& bytes) {
    const std::string path = folder / name;
    WriteBytes(path, bytes);
    return Select(path);
  }
  std::string Select(const std::string& path) {
    state.selectedFiles.push_back(path);
    state.selectedCount = static_cast<uint32_t>(state.selectedFiles.size());
    return path;
  }
  void Convert() { ConvertSelectedFiles(&ui, &state); }

  TempFolder folder;
  ShellState state;
  RecordingUi ui{&state};
};

TEST_F(BatchConversion, ThreeFilesShowEachIndexThenIdleAndCompleted) {
  Add("a.png", RgbaPng(3, 2, 1));
  Add("b.png", RgbaPng(5, 4, 2));
  Add("c.png", RgbaPng(1, 1, 3));
  Convert();

  EXPECT_EQ(ui.events, (std::vector<UiEvent>{Status(Processing(0, 3)), Status(Processing(1, 3)),
                                             Status(Processing(2, 3)), Status(BATCH_IDLE_STATUS),
                                             InformationEvent("Completed!")}));
  EXPECT_EQ(ReadTgaShape(folder / "a.tga"), (TgaShape{10, 3, 2}));
  EXPECT_EQ(ReadTgaShape(folder / "b.tga"), (TgaShape{10, 5, 4}));
  EXPECT_EQ(ReadTgaShape(folder / "c.tga"), (TgaShape{10, 1, 1}));
  EXPECT_EQ(ui.bitmapsDeleted, 3);
  EXPECT_EQ(state.busy, 0);
  EXPECT_EQ(state.currentBitmap, nullptr);
}

TEST_F(BatchConversion, UncompressedOutputIsTypeTwo) {
  state.settings.rleOutput = 0;
  Add("a.png", RgbaPng(4, 3));
  Convert();
  EXPECT_EQ(ReadTgaShape(folder / "a.tga"), (TgaShape{2, 4, 3}));
  EXPECT_EQ(ReadBytes(folder / "a.tga").size(), 18u + 4 * 4 * 3);
}

TEST_F(BatchConversion, AFileThatFailsToLoadLeavesTheStatusAlone) {
  Add("a.png", RgbaPng(2, 2));
  const std::string missing = Select(folder / "missing.png");
  Add("c.png", RgbaPng(2, 2));
  Convert();

  EXPECT_EQ(
      ui.events,
      (std::vector<UiEvent>{
          Status(Processing(0, 3)), ErrorEvent("Error: couldn't load PNG file '" + missing + "'"),
          Status(Processing(2, 3)), Status(BATCH_IDLE_STATUS), InformationEvent("Completed!")}));
  EXPECT_EQ(FilesUnder(folder.path()), (std::set<std::string>{"a.png", "a.tga", "c.png", "c.tga"}));
}

TEST_F(BatchConversion, EachFailingStepHasItsMessageAndTheBatchGoesOn) {
  const std::string notPng = Add("text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  // Valid chunks around a DEFLATE block of the reserved type 3: the walk
  // passes, inflating fails.
  const std::string badStream =
      Add("stream.png", PngBuilder()
                            .Ihdr({.width = 2, .height = 2, .bitDepth = 8, .colorType = 6})
                            .Idat(Bytes{0x78, 0x01, 0x07, 0x00})
                            .Iend()
                            .Build());
  // Filter type 5 does not exist: the rows cannot be unfiltered into a bitmap.
  const std::string badFilter =
      Add("filter.png", PngFile({.width = 2, .height = 2, .bitDepth = 8, .colorType = 6},
                                PatternRows(2, 2, 4, 0, 5)));
  Add("rgb.png", RgbPng(3, 3));
  Add("good.png", RgbaPng(3, 3));
  Convert();

  EXPECT_EQ(ui.events,
            (std::vector<UiEvent>{ErrorEvent("Error: couldn't load PNG file '" + notPng + "'"),
                                  ErrorEvent("Error: couldn't decode PNG file '" + badStream + "'"),
                                  ErrorEvent("Error: couldn't create bitmap '" + badFilter + "'"),
                                  ErrorEvent("Error: 24 bit file instead of 32 bit."),
                                  Status(Processing(4, 5)), Status(BATCH_IDLE_STATUS),
                                  InformationEvent("Completed!")}));
  EXPECT_EQ(FilesUnder(folder.path()),
            (std::set<std::string>{"text.png", "stream.png", "filter.png", "rgb.png", "good.png",
                                   "good.tga"}));
  // The RGB file is refused from its header, so only the good file has had
  // a bitmap, and it is gone.
  EXPECT_EQ(ui.bitmapsDeleted, 1);
}

TEST_F(BatchConversion, EveryFileFailingStillEndsWithCompleted) {
  const std::string a = Select(folder / "a.png");
  const std::string b = Add("b.png", RgbPng(2, 2));
  Convert();
  EXPECT_EQ(ui.events,
            (std::vector<UiEvent>{ErrorEvent("Error: couldn't load PNG file '" + a + "'"),
                                  ErrorEvent("Error: 24 bit file instead of 32 bit."),
                                  Status(BATCH_IDLE_STATUS), InformationEvent("Completed!")}));
  EXPECT_EQ(state.busy, 0);
}

TEST_F(BatchConversion, NothingSelectedDoesNothingAtAll) {
  Add("a.png", RgbaPng(2, 2));
  state.selectedCount = 0;
  state.settings.resample = 1;  // even invalid fields are not looked at
  Convert();
  EXPECT_TRUE(ui.events.empty());
  EXPECT_FALSE(fs::exists(folder / "a.tga"));
  EXPECT_EQ(state.busy, 0);
}

TEST_F(BatchConversion, ACountAheadOfTheListStopsAtTheListsEnd) {
  Add("a.png", RgbaPng(2, 2));
  state.selectedCount = 3;
  Convert();
  EXPECT_EQ(ui.Statuses(), (std::vector<std::string>{Processing(0, 3), BATCH_IDLE_STATUS}));
}

struct SizeCase {
  const char* width;
  const char* height;
  std::vector<int> marked;  // fields that show "error", in order
};

class BatchSizeError : public BatchConversion, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BatchSizeError, MarksEachInvalidFieldThenShowsOneMessage) {
  const SizeCase& c = GetParam();
  Add("a.png", RgbaPng(2, 2));
  state.settings.resample = 1;
  ui.fields[IDC_WIDTH] = c.width;
  ui.fields[IDC_HEIGHT] = c.height;
  Convert();

  std::vector<UiEvent> expected;
  for (const int id : c.marked) expected.push_back(TextEvent(id, "error"));
  expected.push_back(ErrorEvent("Size error, set correct size.", 0));
  EXPECT_EQ(ui.events, expected);
  for (const int id : {IDC_WIDTH, IDC_HEIGHT}) {
    const bool marked = std::find(c.marked.begin(), c.marked.end(), id) != c.marked.end();
    EXPECT_EQ(ui.fields[id], marked ? "error" : (id == IDC_WIDTH ? c.width : c.height));
  }
  EXPECT_FALSE(fs::exists(folder / "a.tga"));
  EXPECT_EQ(state.busy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BatchSizeError,
    ::testing::Values(SizeCase{"2048", "2049", {IDC_HEIGHT}}, SizeCase{"1", "64", {IDC_WIDTH}},
                      SizeCase{"", "abc", {IDC_WIDTH, IDC_HEIGHT}},
                      SizeCase{"-5", "99999999999999999999", {IDC_WIDTH, IDC_HEIGHT}}));

struct ResampleCase {
  const char* width;
  const char* height;
  int methodRow;
  TgaShape expected;
};

class BatchResampling : public BatchConversion,
                        public ::testing::WithParamInterface<ResampleCase> {};

TEST_P(BatchResampling, ReadsTheFieldsAndTheMethodRowAtConvert) {
  const ResampleCase& c = GetParam();
  Add("a.png", RgbaPng(7, 5));
  state.settings.resample = 1;
  state.settings.resampleMethod = 1 - c.methodRow;  // a stale value, read again
  ui.fields[IDC_WIDTH] = c.width;
  ui.fields[IDC_HEIGHT] = c.height;
  ui.methodRow = c.methodRow;
  Convert();
  EXPECT_EQ(state.settings.resampleMethod, c.methodRow);
  EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Completed!"}));
  EXPECT_EQ(ReadTgaShape(folder / "a.tga"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, BatchResampling,
                         ::testing::Values(ResampleCase{"  64", "48x", 0, {10, 64, 48}},
                                           ResampleCase{"64", "48", 1, {10, 64, 48}},
                                           ResampleCase{"2", "2048", 1, {10, 2, 2048}},
                                           // No row selected: nothing is resized.
                                           ResampleCase{"64", "48", -1, {10, 7, 5}}));

// a.png and a.PNG (where names have a case), a.png and a.bin, or one path
// picked twice, would write one output: the later file would replace the
// earlier one's. The later one is refused before it is read, whether the
// earlier one converts or fails.
TEST_F(BatchConversion, ALaterFileWithAnEarlierOnesOutputIsRefused) {
  const std::string first = Add("a.png", RgbaPng(3, 3));
  const std::string upper = Add("a.bin", RgbaPng(5, 2));
  Select(first);
  const std::string broken = Add("b.png", Bytes{'n', 'o'});
  const std::string sameAsBroken = Add("b.bin", RgbaPng(4, 4));
  Convert();
  EXPECT_EQ(ReadTgaShape(folder / "a.tga"), (TgaShape{10, 3, 3}));
  EXPECT_FALSE(fs::exists(folder / "b.tga"));
  const auto refused = [](const std::string& path) {
    return ErrorEvent("Error: '" + path +
                      "' has the same output file as an earlier file of this batch");
  };
  EXPECT_EQ(ui.events, (std::vector<UiEvent>{
                           Status(Processing(0, 5)),
                           refused(upper),
                           refused(first),
                           ErrorEvent("Error: couldn't load PNG file '" + broken + "'"),
                           refused(sameAsBroken),
                           Status(BATCH_IDLE_STATUS),
                           InformationEvent("Completed!"),
                       }));
}

TEST_F(BatchConversion, AnExistingOutputIsReplaced) {
  WriteBytes(folder / "a.tga", std::string(1000, 'x'));
  Add("a.png", RgbaPng(2, 3));
  Convert();
  EXPECT_EQ(ReadTgaShape(folder / "a.tga"), (TgaShape{10, 2, 3}));
  EXPECT_LT(ReadBytes(folder / "a.tga").size(), 1000u);
}

TEST_F(BatchConversion, AnOutputThatNamesTheInputIsRefused) {
  const Bytes png = RgbaPng(3, 3);
  const std::string path = Add("pic.tga", png);
  Convert();
  EXPECT_EQ(ui.events,
            (std::vector<UiEvent>{
                Status(Processing(0, 1)),
                ErrorEvent("Error: output would overwrite the input file '" + path + "'"),
                Status(BATCH_IDLE_STATUS), InformationEvent("Completed!")}));
  EXPECT_EQ(ReadBytes(path), png);
  EXPECT_EQ(FilesUnder(folder.path()), (std::set<std::string>{"pic.tga"}));
}

// The input under another name: a hard link from the PNG to the output,
// which no comparison of names sees (on Windows too, by file index).
TEST_F(BatchConversion, AnOutputThatIsTheInputUnderAnotherNameIsRefused) {
  const Bytes png = RgbaPng(3, 3);
  WriteBytes(folder / "pic.tga", png);
  fs::create_hard_link(folder / "pic.tga", folder / "pic.png");
  const std::string path = folder / "pic.png";
  Select(path);
  Convert();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"Error: output would overwrite the input file '" + path + "'",
                                      "Completed!"}));
  EXPECT_EQ(ReadBytes(path), png);
}

// A read-only output (the R attribute on Windows) is refused as the shell
// would refuse to write it, and keeps its bytes.
TEST_F(BatchConversion, AReadOnlyOutputIsRefusedAndKept) {
#ifndef _WIN32
  if (geteuid() == 0) GTEST_SKIP() << "root writes any file; the hostile tests drop the rights";
#endif
  const Bytes old = {'o', 'l', 'd'};
  WriteBytes(folder / "a.tga", old);
  fs::permissions(folder / "a.tga",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Add("a.png", RgbaPng(3, 3));
  Convert();
  fs::permissions(folder / "a.tga", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"Error: couldn't write TGA file '" + (folder / "a.tga") + "'",
                                      "Completed!"}));
  EXPECT_EQ(ReadBytes(folder / "a.tga"), old);
  EXPECT_EQ(FilesUnder(folder.path()), (std::set<std::string>{"a.png", "a.tga"}));
}

TEST_F(BatchConversion, AnOutputThatCannotBeWrittenIsReported) {
  // A folder where the output should go: no file can replace it.
  fs::create_directory(folder / "a.tga");
  Add("a.png", RgbaPng(3, 3));
  Add("b.png", RgbaPng(3, 3));
  Convert();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"Error: couldn't write TGA file '" + (folder / "a.tga") + "'",
                                      "Completed!"}));
  EXPECT_TRUE(fs::is_directory(folder / "a.tga"));
  // Nothing half-written is left beside it.
  EXPECT_EQ(FilesUnder(folder.path()), (std::set<std::string>{"a.png", "a.tga", "b.png", "b.tga"}));
}

// A name of four characters or fewer is extended, never replaced whole or
// cut back into the folder above; a path with no name at all is reported.
TEST_F(BatchConversion, ShortNamesGetTheExtensionAppended) {
  fs::create_directory(folder / "data");
  WriteBytes(folder / "data/x", RgbaPng(2, 2));
  WriteBytes(folder / "b.pn", RgbaPng(2, 2));
  WriteBytes(folder / "cd.pn", RgbaPng(2, 2));
  WriteBytes(folder / "da.tga", RgbaPng(1, 1));  // what the old rule would have replaced
  const Bytes unrelated = ReadBytes(folder / "da.tga");
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  Select("b.pn");
  Select("cd.pn");
  Select("data/x");
  Convert();
  fs::current_path(previous);

  EXPECT_EQ(ui.events, (std::vector<UiEvent>{Status(Processing(0, 3)), Status(Processing(1, 3)),
                                             Status(Processing(2, 3)), Status(BATCH_IDLE_STATUS),
                                             InformationEvent("Completed!")}));
  EXPECT_EQ(FilesUnder(folder.path()),
            (std::set<std::string>{"b.pn", "b.pn.tga", "cd.pn", "c.tga", "da.tga", "data", "data/x",
                                   "data/x.tga"}));
  EXPECT_EQ(ReadBytes(folder / "da.tga"), unrelated);
}

TEST_F(BatchConversion, AnOutputPathTooLongForItsBufferIsReportedNotCut) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows opens no file by a path this long through the narrow calls";
#endif
  // Nested folders take the input's path past the 3260-byte buffer, well
  // inside what the file system accepts.
  std::string dir = folder.path();
  while (dir.size() < OUTPUT_PATH_CAPACITY + 40) {
    dir += "/" + std::string(200, 'd');
    ASSERT_TRUE(fs::create_directory(dir));
  }
  Add(dir.substr(folder.path().size() + 1) + "/a.png", RgbaPng(2, 2));
  Convert();

  const std::vector<std::string> messages = ui.MessageTexts();
  ASSERT_EQ(messages.size(), 2u);
  const std::string& message = messages[0];
  EXPECT_EQ(message.size(), BATCH_MESSAGE_CAPACITY - 1);
  EXPECT_EQ(message.rfind("Error: couldn't write TGA file '" + folder.path(), 0), 0u) << message;
  EXPECT_EQ(message.substr(message.size() - 3), "...");
  EXPECT_EQ(messages[1], "Completed!");
  for (const std::string& name : FilesUnder(folder.path())) {
    EXPECT_EQ(name.find(".tga"), std::string::npos) << name;
  }
}

TEST_F(BatchConversion, AnImageTooLargeForThePixelGridIsReportedWithTheLimit) {
  // 32768 and more columns or rows do not fit the grid's signed 16 bits;
  // the header says so before anything is inflated.
  const std::string wide = Add("wide.png", RgbaPng(32768, 1));
  const std::string high = Add("high.png", RgbaPng(1, 70000));
  Add("widest.png", RgbaPng(32767, 1));
  Convert();
  EXPECT_EQ(
      ui.MessageTexts(),
      (std::vector<std::string>{
          "Error: PNG file '" + wide + "' is wider or higher than 32767 pixels",
          "Error: PNG file '" + high + "' is wider or higher than 32767 pixels", "Completed!"}));
  EXPECT_FALSE(fs::exists(folder / "wide.tga"));
  EXPECT_TRUE(fs::exists(folder / "widest.tga"));
}

// An image that will not be 32-bit is refused from its header with the
// import's message, so a damaged one gets that message too, not the
// decoder's; asked to accept every type, the road decodes every file and
// converts the RGB one to 32 bits.
TEST_F(BatchConversion, ATypeTheImportRefusesIsRefusedFromTheHeader) {
  const Bytes grey = PngBuilder()
                         .Ihdr({.width = 2, .height = 2, .bitDepth = 8, .colorType = 0})
                         .Idat(Bytes{0x78, 0x01, 0x07, 0x00})  // reserved block type 3
                         .Iend()
                         .Build();
  const std::string damaged = Add("damaged-grey.png", grey);
  Add("rgb.png", RgbPng(3, 3));
  Add("rgba16.png",
      PngFile({.width = 2, .height = 2, .bitDepth = 16, .colorType = 6}, PatternRows(2, 2, 8, 1)));
  Convert();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"Error: 8 bit file instead of 32 bit.",
                                      "Error: 24 bit file instead of 32 bit.", "Completed!"}));
  EXPECT_EQ(ui.bitmapsDeleted, 1);
  EXPECT_TRUE(fs::exists(folder / "rgba16.tga"));

  ui.events.clear();
  state.settings.acceptAllTypes = true;
  Convert();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"Error: couldn't decode PNG file '" + damaged + "'",
                                      "Completed!"}));
  EXPECT_EQ(ui.bitmapsDeleted, 3);
  EXPECT_TRUE(fs::exists(folder / "rgb.tga"));
}

TEST_F(BatchConversion, ThePixelLimitRefusesLargerImages) {
  const std::string large = Add("large.png", RgbaPng(11, 10));
  Add("limit.png", RgbaPng(10, 10));
  state.settings.maxPixels = 100;
  Convert();
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{
                "Error: PNG file '" + large + "' has more pixels than the limit", "Completed!"}));
  EXPECT_FALSE(fs::exists(folder / "large.tga"));
  EXPECT_TRUE(fs::exists(folder / "limit.tga"));
}

// The memory gate is asked for each admitted file's bytes before it is
// inflated and given them back on every way out of its road.
TEST_F(BatchConversion, EachFileHoldsItsShareOfMemoryUntilItsRoadEnds) {
  struct RecordingGate : BatchMemoryGate {
    std::vector<int64_t> calls;  // + acquired, - released
    void Acquire(uint64_t bytes) override { calls.push_back(static_cast<int64_t>(bytes)); }
    void Release(uint64_t bytes) override { calls.push_back(-static_cast<int64_t>(bytes)); }
  } gate;
  state.memoryGate = &gate;
  Add("rgb.png", RgbPng(3, 3));    // refused from the header: no share
  Add("good.png", RgbaPng(4, 2));  // converted
  Add("filter.png", PngFile({.width = 2, .height = 2, .bitDepth = 8, .colorType = 6},
                            PatternRows(2, 2, 4, 0, 5)));  // fails after the decode
  Convert();
  // rawData (rows of 1 + 4 * width bytes) and the bitmap, then the grid and
  // its encoding: twice width x height x 4.
  const int64_t good = 2 * 17 + 4 * 2 * 4 + 2 * 4 * 2 * 4;
  const int64_t filter = 2 * 9 + 2 * 2 * 4 + 2 * 2 * 2 * 4;
  EXPECT_EQ(gate.calls, (std::vector<int64_t>{good, -good, filter, -filter}));
}

TEST_F(BatchConversion, BusyIsSetThroughTheLoopAndClearedAfterCompleted) {
  Select(folder / "missing.png");
  Add("a.png", RgbaPng(2, 2));
  std::vector<int> busyAtStatus;
  ui.onEvent = [&](const UiEvent& e) {
    if (e.kind == UiEvent::Kind::Text) busyAtStatus.push_back(state.busy);
  };
  Convert();
  for (const UiEvent& e : ui.events) {
    if (e.kind == UiEvent::Kind::Message) {
      EXPECT_EQ(e.busy, 1) << e.text;
    }
  }
  EXPECT_EQ(busyAtStatus, (std::vector<int>{1, 1}));
  EXPECT_EQ(state.busy, 0);
}

TEST_F(BatchConversion, TheWorkingImageIsReleasedOnEveryReturn) {
  const long before = PlatformHeapLiveBlocks();
  Add("a.png", RgbaPng(9, 9));
  Convert();
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);

  state.settings.resample = 1;
  ui.fields[IDC_WIDTH] = "0";
  Convert();  // the size error
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
}

TEST_F(BatchConversion, EveryRefusedHeapRequestIsReportedAndNothingLeaks) {
  // Refuse the n-th heap request of the road, for every n until the file
  // goes through: the decoder's, the import's, the resampler's and the
  // writer's requests each fail once. Every failure shows one message, no
  // output appears, and nothing stays allocated.
  const std::string path = Add("a.png", RgbaPng(6, 5));
  state.settings.resample = 1;
  ui.fields[IDC_WIDTH] = "12";
  ui.fields[IDC_HEIGHT] = "4";
  ui.methodRow = RESAMPLE_AREA_AVERAGE;
  const std::set<std::string> known = {
      "Error: couldn't load PNG file '" + path + "'",
      "Error: couldn't decode PNG file '" + path + "'",
      "Error: couldn't create bitmap '" + path + "'", "Error: not enough memory for '" + path + "'",
      "Error: couldn't write TGA file '" + (folder / "a.tga") + "'"};
  std::set<std::string> seen;
  const long before = PlatformHeapLiveBlocks();
  bool converted = false;
  for (long n = 0; n < 200 && !converted; ++n) {
    ui.events.clear();
    PlatformHeapFailAfter(n);
    Convert();
    PlatformHeapFailAfter(-1);
    ASSERT_EQ(PlatformHeapLiveBlocks(), before) << "refusing request " << n;
    const std::vector<std::string> messages = ui.MessageTexts();
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back(), "Completed!");
    converted = messages.size() == 1;
    if (converted) break;
    ASSERT_EQ(messages.size(), 2u) << "refusing request " << n;
    EXPECT_TRUE(known.count(messages[0])) << messages[0];
    EXPECT_FALSE(fs::exists(folder / "a.tga")) << "refusing request " << n;
    seen.insert(messages[0]);
  }
  EXPECT_TRUE(converted);
  EXPECT_EQ(ReadTgaShape(folder / "a.tga"), (TgaShape{10, 12, 4}));
  EXPECT_TRUE(seen.count("Error: not enough memory for '" + path + "'"));
  EXPECT_TRUE(seen.count("Error: couldn't load PNG file '" + path + "'"));
}

TEST(BatchMessages, AMessageTooLongForItsBufferEndsInAnEllipsis) {
  char buffer[12];
  BatchFormatPathMessage(buffer, sizeof buffer, "Error: x '%s'", "abcdef");
  EXPECT_STREQ(buffer, "Error: x...");
  BatchFormatPathMessage(buffer, sizeof buffer, "E '%s'", "abcdef");
  EXPECT_STREQ(buffer, "E 'abcdef'");
  char exact[11];
  BatchFormatPathMessage(exact, sizeof exact, "E '%s'", "abcdef");
  EXPECT_STREQ(exact, "E 'abcdef'");
}

}  // namespace
