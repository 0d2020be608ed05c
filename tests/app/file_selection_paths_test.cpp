// Paths dropped on the window or named on the command line, turned into the
// selection: files as given, folders opened for their PNG files, and the
// result taken by the dialog as an answer of the open-file dialog.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/dialog_ids.h"
#include "app/file_selection.h"
#include "app/main_dialog_logic.h"

namespace {

// Folders by path with the visible file names in them, in the order a file
// system might list them; every other path is a file (or nothing).
class FakeFolders : public SelectionFolders {
 public:
  explicit FakeFolders(std::map<std::string, std::vector<std::string>> folders)
      : folders_(std::move(folders)) {}

  bool IsFolder(const std::string& path) override {
    return folders_.count(path) != 0 || unreadable.count(path) != 0;
  }
  bool ListFiles(const std::string& folder, std::vector<std::string>* names) override {
    listed.push_back(folder);
    if (unreadable.count(folder) != 0) return false;
    *names = folders_.at(folder);
    return true;
  }

  std::map<std::string, int> unreadable;
  std::vector<std::string> listed;

 private:
  std::map<std::string, std::vector<std::string>> folders_;
};

FakeFolders Sample() {
  FakeFolders folders({
      {"C:\\art", {"b.png", "notes.txt", "A.PNG", "c.Png", "a.png.bak", "png", "Thumbs.db"}},
      {"C:\\", {"root.png"}},
      {"C:\\empty", {}},
      {"C:\\text", {"readme.txt"}},
      {"/home/u/sprites", {"walk_2.png", "Walk_1.png", "walk_1.png"}},
  });
  folders.unreadable["C:\\locked"] = 1;
  return folders;
}

struct PathsCase {
  const char* name;
  std::vector<std::string> paths;
  char separator;
  SelectedFileList chosen;
};

void PrintTo(const PathsCase& c, std::ostream* out) {
  *out << c.name;
}

class SelectFilesFromPathsTest : public testing::TestWithParam<PathsCase> {};

TEST_P(SelectFilesFromPathsTest, GivesTheSelection) {
  const PathsCase& c = GetParam();
  FakeFolders folders = Sample();
  SelectedFileList chosen = {"stale"};
  ASSERT_EQ(SelectFilesFromPaths(c.paths, c.separator, &folders, &chosen), SELECT_FILES_OK);
  EXPECT_EQ(chosen, c.chosen);
}

const PathsCase PATHS_CASES[] = {
    // files stay as given, in order, duplicates and other types included:
    // the batch reports what it cannot read
    {"FilesAsGiven",
     {"C:\\x\\b.png", "C:\\x\\a.png", "C:\\x\\b.png", "C:\\x\\photo.jpg"},
     '\\',
     {"C:\\x\\b.png", "C:\\x\\a.png", "C:\\x\\b.png", "C:\\x\\photo.jpg"}},
    // only names ending in .png, any case, sorted without regard to case
    {"FolderGivesItsPngFilesByName",
     {"C:\\art"},
     '\\',
     {"C:\\art\\A.PNG", "C:\\art\\b.png", "C:\\art\\c.Png"}},
    {"FolderAndFilesKeepTheirPlaces",
     {"C:\\z.png", "C:\\art", "C:\\a.png"},
     '\\',
     {"C:\\z.png", "C:\\art\\A.PNG", "C:\\art\\b.png", "C:\\art\\c.Png", "C:\\a.png"}},
    {"RootFolderGetsNoSecondSeparator", {"C:\\"}, '\\', {"C:\\root.png"}},
    // names equal but for case come in a fixed order whatever the listing's
    {"PosixFolderWithCaseTwins",
     {"/home/u/sprites"},
     '/',
     {"/home/u/sprites/Walk_1.png", "/home/u/sprites/walk_1.png", "/home/u/sprites/walk_2.png"}},
    // folders without PNG files, unreadable ones and empty strings add nothing
    {"NothingFromEmptyOrLockedFolders",
     {"C:\\empty", "", "C:\\locked", "C:\\text", "C:\\art\\b.png"},
     '\\',
     {"C:\\art\\b.png"}},
};

INSTANTIATE_TEST_SUITE_P(Paths, SelectFilesFromPathsTest, testing::ValuesIn(PATHS_CASES),
                         [](const testing::TestParamInfo<PathsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(SelectFilesFromPaths, NothingFoundIsACancelAndLeavesTheListAlone) {
  FakeFolders folders = Sample();
  SelectedFileList chosen = {"C:\\kept.png"};
  const std::vector<std::string> paths = {"C:\\empty", "C:\\text", "C:\\locked", ""};
  EXPECT_EQ(SelectFilesFromPaths(paths, '\\', &folders, &chosen), SELECT_FILES_CANCELLED);
  EXPECT_EQ(chosen, SelectedFileList{"C:\\kept.png"});
  EXPECT_EQ(SelectFilesFromPaths({}, '\\', &folders, &chosen), SELECT_FILES_CANCELLED);
  EXPECT_EQ(chosen, SelectedFileList{"C:\\kept.png"});
}

TEST(SelectFilesFromPaths, FoldersInsideADroppedFolderAreNotEntered) {
  // The lister gives files only; a folder is never asked about what is in
  // the folders below it.
  FakeFolders folders({{"/a", {"x.png"}}, {"/a/deeper", {"y.png"}}});
  SelectedFileList chosen;
  const std::vector<std::string> paths = {"/a"};
  ASSERT_EQ(SelectFilesFromPaths(paths, '/', &folders, &chosen), SELECT_FILES_OK);
  EXPECT_EQ(chosen, SelectedFileList{"/a/x.png"});
  EXPECT_EQ(folders.listed, std::vector<std::string>{"/a"});
}

// The dialog side: only the count label and the list matter here.
class CountingDialog : public MainDialogUi {
 public:
  std::map<int, std::string> texts;
  int calls = 0;

  PlatformWindow Window() override { return this; }
  void GetControlText(int, char* buffer, int capacity) override {
    if (capacity > 0) buffer[0] = 0;
  }
  void SetControlText(int id, const char* text) override {
    ++calls;
    texts[id] = text;
  }
  int GetMethodRow() override { return 0; }
  void ShowMessage(const char*, PlatformMessageIcon) override { ++calls; }
  void SetDialogIcon(int) override {}
  void EnableControl(int, bool) override {}
  void SetButtonChecked(int, bool) override {}
  void SetMethodList(std::span<const char* const>, int) override {}
  void FocusDialog() override {}
  void CloseDialog(int) override {}
  int ChooseFiles(SelectedFileList*) override {
    ++calls;
    return SELECT_FILES_CANCELLED;
  }
  void RunAboutBox() override {}
};

TEST(MainDialogSelectPaths, ReplacesTheListAndShowsTheCountLikeTheFileDialog) {
  CountingDialog ui;
  ShellState state;
  ASSERT_FALSE(MainDialogInit(&ui, &state));
  state.selectedFiles = {"C:\\old1.png", "C:\\old2.png"};
  FakeFolders folders = Sample();

  const std::vector<std::string> dropped = {"C:\\art", "C:\\one.png"};
  EXPECT_TRUE(MainDialogSelectPaths(&ui, &state, dropped, '\\', &folders));
  EXPECT_EQ(state.selectedFiles, (SelectedFileList{"C:\\art\\A.PNG", "C:\\art\\b.png",
                                                   "C:\\art\\c.Png", "C:\\one.png"}));
  EXPECT_EQ(state.selectedCount, 4u);
  EXPECT_EQ(ui.texts[IDC_COUNT_LABEL], "4");

  // A drop with nothing to convert keeps the list; the label shows it again.
  ui.texts[IDC_COUNT_LABEL] = "";
  const std::vector<std::string> empty = {"C:\\empty"};
  EXPECT_TRUE(MainDialogSelectPaths(&ui, &state, empty, '\\', &folders));
  EXPECT_EQ(state.selectedFiles.size(), 4u);
  EXPECT_EQ(ui.texts[IDC_COUNT_LABEL], "4");
}

TEST(MainDialogSelectPaths, IsDeclinedWhileABatchRuns) {
  CountingDialog ui;
  ShellState state;
  ASSERT_FALSE(MainDialogInit(&ui, &state));
  state.selectedFiles = {"C:\\running.png"};
  state.busy = 1;
  const int callsBefore = ui.calls;
  FakeFolders folders = Sample();

  const std::vector<std::string> dropped = {"C:\\art"};
  EXPECT_FALSE(MainDialogSelectPaths(&ui, &state, dropped, '\\', &folders));
  EXPECT_EQ(state.selectedFiles, SelectedFileList{"C:\\running.png"});
  EXPECT_EQ(ui.calls, callsBefore);
  EXPECT_TRUE(folders.listed.empty()) << "not even the folder is read";
}

TEST(SelectFilesParseAnswer, ReadsAnAnswerLargerThanTheFirstBuffer) {
  // Two thousand names in one folder: far beyond the 3260 bytes the first
  // buffer of the dialog held.
  std::string buffer = std::string("C:\\many") + '\0';
  SelectedFileList expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "sprite_" + std::to_string(10000 + i) + ".png";
    buffer += name + '\0';
    expected.push_back("C:\\many\\" + name);
  }
  buffer += '\0';
  ASSERT_GT(buffer.size(), 10 * SELECT_FILES_BUFFER_SIZE);
  const std::vector<char> bytes(buffer.begin(), buffer.end());
  SelectedFileList paths;
  ASSERT_EQ(SelectFilesParseAnswer(bytes.data(), bytes.size(), 8, &paths), SELECT_FILES_OK);
  EXPECT_EQ(paths, expected);
  // The last name cut off by the end of the buffer is refused as before.
  EXPECT_EQ(SelectFilesParseAnswer(bytes.data(), bytes.size() - 3, 8, &paths),
            SELECT_FILES_CANCELLED);
  EXPECT_EQ(paths.size(), 2000u);
}

}  // namespace
