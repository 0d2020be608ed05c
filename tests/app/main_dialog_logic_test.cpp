// The main dialog's logic driven through a recorder window that keeps the
// controls as a user would see them: texts, enabled and checked states, the
// method list, the focus, the end of the dialog and every message shown.

#include "app/main_dialog_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_ids.h"
#include "app/file_selection.h"

namespace {

constexpr const char* IDLE_TEXT = "- - n o  p r o c e s s e s - -";

class RecorderDialog : public MainDialogUi {
 public:
  // The controls as the template creates them: all enabled, nothing
  // checked, the count label "0", the fields empty.
  std::map<int, std::string> texts = {{IDC_COUNT_LABEL, "0"},
                                      {IDC_STATUS, "- - - - - - - - - - - - - - - - - -"}};
  std::map<int, bool> disabled;
  std::map<int, bool> checked;
  std::vector<std::string> methodRows;
  int methodRow = -1;
  int icon = 0;
  int focusGiven = 0;
  std::optional<int> closedWith;
  int aboutRuns = 0;
  std::vector<std::string> messages;
  // Answers of the open-file dialog in turn; nullopt is a cancel.
  std::deque<std::optional<SelectedFileList>> fileAnswers;
  // Every operation the logic asked for, by name.
  std::vector<std::string> calls;
  // Runs while a message box is open, as a window's queued messages would.
  std::function<void()> whileMessageShown;

  PlatformWindow Window() override { return this; }
  void GetControlText(int id, char* buffer, int capacity) override {
    calls.push_back("GetControlText");
    const std::string& text = texts[id];
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    text.copy(buffer, n);
    buffer[n] = 0;
  }
  void SetControlText(int id, const char* text) override {
    calls.push_back("SetControlText");
    texts[id] = text;
  }
  int GetMethodRow() override {
    calls.push_back("GetMethodRow");
    return methodRow;
  }
  void ShowMessage(const char* text, PlatformMessageIcon) override {
    calls.push_back("ShowMessage");
    messages.push_back(text);
    if (whileMessageShown) whileMessageShown();
  }
  void SetDialogIcon(int iconId) override {
    calls.push_back("SetDialogIcon");
    icon = iconId;
  }
  void EnableControl(int id, bool enabled) override {
    calls.push_back("EnableControl");
    disabled[id] = !enabled;
  }
  void SetButtonChecked(int id, bool on) override {
    calls.push_back("SetButtonChecked");
    checked[id] = on;
  }
  void SetMethodList(std::span<const char* const> rows, int selectedRow) override {
    calls.push_back("SetMethodList");
    methodRows.assign(rows.begin(), rows.end());
    methodRow = selectedRow;
  }
  void FocusDialog() override {
    calls.push_back("FocusDialog");
    ++focusGiven;
  }
  void CloseDialog(int result) override {
    calls.push_back("CloseDialog");
    closedWith = result;
  }
  int ChooseFiles(SelectedFileList* chosen) override {
    calls.push_back("ChooseFiles");
    std::optional<SelectedFileList> answer;
    if (!fileAnswers.empty()) {
      answer = fileAnswers.front();
      fileAnswers.pop_front();
    }
    if (!answer) return SELECT_FILES_CANCELLED;
    *chosen = *answer;
    return SELECT_FILES_OK;
  }
  void RunAboutBox() override {
    calls.push_back("RunAboutBox");
    ++aboutRuns;
  }
};

class MainDialog : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(MainDialogInit(&ui, &state)); }

  bool Command(uint32_t command, intptr_t param = 0) {
    return MainDialogCommand(&ui, &state, command, param);
  }
  // A click on the check box or a radio button: the control changes its own
  // state (automatic styles), then sends its command.
  bool Click(int id) {
    if (id == IDC_RESAMPLING) ui.checked[id] = !ui.checked[id];
    if (id == IDC_UNCOMPRESSED || id == IDC_RLE) {
      ui.checked[IDC_UNCOMPRESSED] = id == IDC_UNCOMPRESSED;
      ui.checked[IDC_RLE] = id == IDC_RLE;
    }
    return Command(id);
  }
  bool SelectFiles(std::optional<SelectedFileList> answer) {
    ui.fileAnswers.push_back(std::move(answer));
    return Command(IDC_SELECT_FILES);
  }
  bool ResamplingControlsEnabled(bool enabled) {
    return ui.disabled[IDC_WIDTH] == !enabled && ui.disabled[IDC_HEIGHT] == !enabled &&
           ui.disabled[IDC_METHOD_LIST] == !enabled;
  }

  RecorderDialog ui;
  ShellState state;
};

TEST(MainDialogStart, InitSetsTheStartValuesWhateverCameBefore) {
  RecorderDialog ui;
  ShellState state;
  state.selectedCount = 7;
  state.settings = {1, 99, 98, 1, 0};
  EXPECT_FALSE(MainDialogInit(&ui, &state));  // no control gets the initial focus

  EXPECT_EQ(ui.icon, IDI_MAIN);
  EXPECT_EQ(ui.texts[IDC_COUNT_LABEL], "0");
  EXPECT_EQ(ui.texts[IDC_STATUS], IDLE_TEXT);
  EXPECT_TRUE(ui.checked[IDC_RLE]);
  EXPECT_FALSE(ui.checked[IDC_UNCOMPRESSED]);
  EXPECT_FALSE(ui.checked[IDC_RESAMPLING]);
  EXPECT_TRUE(ui.disabled[IDC_WIDTH]);
  EXPECT_TRUE(ui.disabled[IDC_HEIGHT]);
  EXPECT_TRUE(ui.disabled[IDC_METHOD_LIST]);
  EXPECT_EQ(ui.texts[IDC_WIDTH], "");
  EXPECT_EQ(ui.texts[IDC_HEIGHT], "");
  EXPECT_EQ(ui.methodRows, (std::vector<std::string>{"Bilinear", "Anisotropy HQ"}));
  EXPECT_EQ(ui.methodRow, 0);
  EXPECT_EQ(ui.focusGiven, 0);
  EXPECT_FALSE(ui.closedWith.has_value());

  EXPECT_EQ(state.settings.rleOutput, 1);
  EXPECT_EQ(state.settings.resample, 0);
  EXPECT_EQ(state.settings.targetWidth, 0);
  EXPECT_EQ(state.settings.targetHeight, 0);
  EXPECT_EQ(state.selectedCount, 0u);
  EXPECT_EQ(state.busy, 0);
}

TEST_F(MainDialog, ResamplingTogglesItsControlsAndKeepsTypedValues) {
  EXPECT_TRUE(Click(IDC_RESAMPLING));
  EXPECT_EQ(state.settings.resample, 1);
  EXPECT_TRUE(ui.checked[IDC_RESAMPLING]);
  EXPECT_TRUE(ResamplingControlsEnabled(true));

  ui.texts[IDC_WIDTH] = "300";
  ui.texts[IDC_HEIGHT] = "abc";
  EXPECT_TRUE(Click(IDC_RESAMPLING));
  EXPECT_EQ(state.settings.resample, 0);
  EXPECT_FALSE(ui.checked[IDC_RESAMPLING]);
  EXPECT_TRUE(ResamplingControlsEnabled(false));
  EXPECT_EQ(ui.texts[IDC_WIDTH], "300");
  EXPECT_EQ(ui.texts[IDC_HEIGHT], "abc");

  EXPECT_TRUE(Click(IDC_RESAMPLING));
  EXPECT_EQ(state.settings.resample, 1);
  EXPECT_TRUE(ResamplingControlsEnabled(true));
  EXPECT_EQ(ui.texts[IDC_WIDTH], "300");
}

TEST_F(MainDialog, OutputTypeFollowsTheRadioButtons) {
  EXPECT_TRUE(Click(IDC_UNCOMPRESSED));
  EXPECT_EQ(state.settings.rleOutput, 0);
  EXPECT_TRUE(Click(IDC_UNCOMPRESSED));
  EXPECT_EQ(state.settings.rleOutput, 0);
  EXPECT_TRUE(Click(IDC_RLE));
  EXPECT_EQ(state.settings.rleOutput, 1);
}

// Only the low 16 bits name the command; the notification code above them
// is not looked at, and the edit and list notifications are not commands.
TEST_F(MainDialog, CommandIdIsTheLowHalfOfTheWord) {
  constexpr uint32_t BN_CLICKED_HIGH = 0u << 16;
  constexpr uint32_t SOME_NOTIFICATION = 5u << 16;
  EXPECT_TRUE(Command(SOME_NOTIFICATION | IDC_UNCOMPRESSED));
  EXPECT_EQ(state.settings.rleOutput, 0);
  EXPECT_TRUE(Command(BN_CLICKED_HIGH | IDC_RLE));
  EXPECT_EQ(state.settings.rleOutput, 1);
  EXPECT_FALSE(Command((0x0300u << 16) | IDC_WIDTH));   // EN_CHANGE
  EXPECT_FALSE(Command((1u << 16) | IDC_METHOD_LIST));  // LBN_SELCHANGE
}

struct FieldCase {
  int field;
  const char* typed;
  const char* shown;  // the field's text after the check
  int32_t value;      // targetWidth or targetHeight after the check
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.field << " \"" << c.typed << "\"";
}

class MainDialogSizeField : public MainDialog, public testing::WithParamInterface<FieldCase> {};

// Enter or Escape in a field: the focus goes to the window, the field is
// read, and a value below 2 is marked; the other field is left alone.
TEST_P(MainDialogSizeField, CheckMarksInvalidValuesAndFocusesTheWindow) {
  const FieldCase& c = GetParam();
  const int other = c.field == IDC_WIDTH ? IDC_HEIGHT : IDC_WIDTH;
  Click(IDC_RESAMPLING);
  ui.texts[c.field] = c.typed;
  ui.texts[other] = "4096";
  EXPECT_TRUE(Command(IDC_SIZE_FIELD_CHECK, c.field));
  EXPECT_EQ(ui.focusGiven, 1);
  EXPECT_EQ(ui.texts[c.field], c.shown);
  EXPECT_EQ(ui.texts[other], "4096");
  const int32_t read =
      c.field == IDC_WIDTH ? state.settings.targetWidth : state.settings.targetHeight;
  const int32_t untouched =
      c.field == IDC_WIDTH ? state.settings.targetHeight : state.settings.targetWidth;
  EXPECT_EQ(read, c.value);
  EXPECT_EQ(untouched, 0);
  EXPECT_TRUE(ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MainDialogSizeField,
    testing::Values(FieldCase{IDC_WIDTH, "4096", "error", 1},
                    FieldCase{IDC_WIDTH, "512", "512", 512}, FieldCase{IDC_WIDTH, "", "error", 1},
                    FieldCase{IDC_WIDTH, "-5", "error", -5}, FieldCase{IDC_HEIGHT, "1", "error", 1},
                    FieldCase{IDC_HEIGHT, "2", "2", 2}, FieldCase{IDC_HEIGHT, "2048", "2048", 2048},
                    FieldCase{IDC_HEIGHT, "2049", "error", 1},
                    FieldCase{IDC_HEIGHT, "  64x", "  64x", 64}));

// The check's parameter names the field; any other id still takes the
// focus and is handled, but reads and marks nothing.
TEST_F(MainDialog, SizeFieldCheckForAnotherIdOnlyFocuses) {
  ui.texts[IDC_WIDTH] = "4096";
  ui.calls.clear();
  EXPECT_TRUE(Command(IDC_SIZE_FIELD_CHECK, IDC_COUNT_LABEL));
  EXPECT_EQ(ui.calls, std::vector<std::string>{"FocusDialog"});
  EXPECT_EQ(ui.texts[IDC_WIDTH], "4096");
  EXPECT_EQ(state.settings.targetWidth, 0);
}

TEST_F(MainDialog, SecondSelectionReplacesTheFirst) {
  EXPECT_TRUE(SelectFiles(SelectedFileList{"C:\\a\\1.png", "C:\\a\\2.png", "C:\\a\\3.png"}));
  EXPECT_EQ(ui.texts[IDC_COUNT_LABEL], "3");
  EXPECT_TRUE(SelectFiles(SelectedFileList{"D:\\x.png", "D:\\y.png"}));
  EXPECT_EQ(state.selectedFiles, (SelectedFileList{"D:\\x.png", "D:\\y.png"}));
  EXPECT_EQ(state.selectedCount, 2u);
  EXPECT_EQ(ui.texts[IDC_COUNT_LABEL], "2");
}

TEST_F(MainDialog, CancelledSelectionKeepsListAndCount) {
  const SelectedFileList five = {"1.png", "2.png", "3.png", "4.png", "5.png"};
  EXPECT_TRUE(SelectFiles(five));
  ui.texts[IDC_COUNT_LABEL] = "stale";
  EXPECT_TRUE(SelectFiles(std::nullopt));  // handled whatever the dialog did
  EXPECT_EQ(state.selectedFiles, five);
  EXPECT_EQ(state.selectedCount, 5u);
  EXPECT_EQ(ui.texts[IDC_COUNT_LABEL], "5");  // rewritten with the same number
}

TEST_F(MainDialog, EmptySelectionCountsZero) {
  EXPECT_TRUE(SelectFiles(SelectedFileList{"a.png"}));
  EXPECT_TRUE(SelectFiles(SelectedFileList{}));
  EXPECT_EQ(state.selectedCount, 0u);
  EXPECT_EQ(ui.texts[IDC_COUNT_LABEL], "0");
}

TEST_F(MainDialog, AboutRunsTheAboutBox) {
  EXPECT_TRUE(Command(IDC_ABOUT));
  EXPECT_TRUE(Command(IDC_ABOUT));
  EXPECT_EQ(ui.aboutRuns, 2);
}

TEST_F(MainDialog, CloseEmptiesTheListAndEndsWithZero) {
  SelectFiles(SelectedFileList{"a.png", "b.png"});
  EXPECT_TRUE(MainDialogClose(&ui, &state));
  EXPECT_TRUE(state.selectedFiles.empty());
  ASSERT_TRUE(ui.closedWith.has_value());
  EXPECT_EQ(*ui.closedWith, 0);
}

// Cancel (2, what Escape sends), ids of controls that send no command of
// their own, and ids nobody uses: not handled, and nothing happens.
TEST_F(MainDialog, OtherCommandsAreNotHandled) {
  SelectFiles(SelectedFileList{"a.png"});
  const ShellState before = state;
  ui.calls.clear();
  for (int id : {2, 0, 3, 129, 130, 132, 999, 1001, 1002, IDC_COUNT_LABEL, IDC_STATUS, IDC_WIDTH,
                 IDC_HEIGHT, IDC_METHOD_LIST, 1012, 0xFFFF}) {
    EXPECT_FALSE(Command(id, IDC_WIDTH)) << "id " << id;
  }
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_FALSE(ui.closedWith.has_value());
  EXPECT_EQ(state.selectedFiles, before.selectedFiles);
  EXPECT_EQ(state.settings.rleOutput, before.settings.rleOutput);
  EXPECT_EQ(state.settings.resample, before.settings.resample);
}

// While busy nothing runs: no command, no close, not even the start values.
TEST_F(MainDialog, BusyDeclinesEverything) {
  ui.texts[IDC_WIDTH] = "4096";
  SelectFiles(SelectedFileList{"a.png"});
  state.busy = 1;
  ui.calls.clear();
  EXPECT_FALSE(MainDialogAccepts(&state));
  EXPECT_FALSE(MainDialogInit(&ui, &state));
  for (int id : {IDC_CONVERT, IDC_ABOUT, IDC_SELECT_FILES, IDC_RESAMPLING, IDC_SIZE_FIELD_CHECK,
                 IDC_UNCOMPRESSED, IDC_RLE, 2}) {
    EXPECT_FALSE(Command(id, IDC_WIDTH)) << "id " << id;
  }
  EXPECT_FALSE(MainDialogClose(&ui, &state));
  EXPECT_TRUE(ui.calls.empty());
  EXPECT_EQ(state.selectedFiles, SelectedFileList{"a.png"});
  EXPECT_EQ(state.settings.resample, 0);
  EXPECT_EQ(state.settings.rleOutput, 1);
  EXPECT_EQ(state.busy, 1);
  EXPECT_FALSE(ui.closedWith.has_value());

  state.busy = 0;
  EXPECT_TRUE(MainDialogAccepts(&state));
}

TEST_F(MainDialog, ConvertWithoutFilesDoesNothing) {
  ui.calls.clear();
  EXPECT_TRUE(Command(IDC_CONVERT));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.texts[IDC_STATUS], IDLE_TEXT);
}

// Convert reaches the batch loop with this window: a bad size is marked in
// its field and reported, and nothing is converted.
TEST_F(MainDialog, ConvertChecksTheSizesOfThisWindow) {
  SelectFiles(SelectedFileList{"/nonexistent/quorvel/a.png"});
  Click(IDC_RESAMPLING);
  ui.texts[IDC_WIDTH] = "4096";
  ui.texts[IDC_HEIGHT] = "100";
  EXPECT_TRUE(Command(IDC_CONVERT));
  EXPECT_EQ(ui.texts[IDC_WIDTH], "error");
  EXPECT_EQ(ui.texts[IDC_HEIGHT], "100");
  EXPECT_EQ(ui.messages, std::vector<std::string>{"Size error, set correct size."});
  EXPECT_EQ(state.busy, 0);
}

// The batch's message boxes let messages through to the dialog; each of
// them is declined while the loop runs, and the dialog works again after.
TEST_F(MainDialog, MessagesDuringABatchAreDeclined) {
  SelectFiles(SelectedFileList{"/nonexistent/quorvel/a.png"});
  std::vector<bool> handled;
  ui.whileMessageShown = [&] {
    handled.push_back(MainDialogCommand(&ui, &state, IDC_SELECT_FILES, 0));
    handled.push_back(MainDialogCommand(&ui, &state, IDC_CONVERT, 0));
    handled.push_back(MainDialogCommand(&ui, &state, IDC_RESAMPLING, 0));
    handled.push_back(MainDialogClose(&ui, &state));
  };
  EXPECT_TRUE(Command(IDC_CONVERT));
  ui.whileMessageShown = nullptr;

  ASSERT_EQ(ui.messages.size(), 2u);  // the load error, then the completion
  EXPECT_EQ(ui.messages.back(), "Completed!");
  EXPECT_EQ(handled, std::vector<bool>(8, false));
  EXPECT_EQ(state.selectedFiles.size(), 1u);
  EXPECT_EQ(state.settings.resample, 0);
  EXPECT_FALSE(ui.closedWith.has_value());
  EXPECT_EQ(state.busy, 0);
  EXPECT_TRUE(MainDialogClose(&ui, &state));
}

}  // namespace
