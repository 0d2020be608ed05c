// The main window driven through its widgets: start state, the Resampling
// box, the size-field keys, Escape, the output radio buttons and the close
// box.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>

#include "app/qt/quorvel_program.h"
#include "tests/qt/modal_watcher.h"
#include "tests/qt/window_fixture.h"

namespace quorvel::test {
namespace {

constexpr const char* IDLE_STATUS = "- - n o  p r o c e s s e s - -";

using MainWindowStart = WindowTest;

// Checks the widgets and the ShellState fields behind them together, so a default changed on one
// side alone fails here.
TEST_F(MainWindowStart, ShowsTheStartValues) {
  EXPECT_EQ(window_->windowTitle(), "Quorvel free converter");
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "the window is fixed-size";
  EXPECT_EQ(Find<QLabel>("countLabel")->text(), "0");
  EXPECT_EQ(Find<QLabel>("statusLabel")->text(), IDLE_STATUS);
  EXPECT_EQ(Find<QLabel>("filesSelectedLabel")->text(), "Files Selected:");
  EXPECT_TRUE(Find<QRadioButton>("rleRadio")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("uncompressedRadio")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("resamplingCheckBox")->isChecked());
  EXPECT_EQ(Find<QCheckBox>("resamplingCheckBox")->layoutDirection(), Qt::RightToLeft)
      << "the text stands left of the box";
  for (const char* name : {"widthField", "heightField"}) {
    EXPECT_FALSE(Find<QLineEdit>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QLineEdit>(name)->text().isEmpty()) << name;
  }
  auto* methods = Find<QListWidget>("methodList");
  EXPECT_FALSE(methods->isEnabled());
  // ASSERT, because item() returns null for a missing row and the next lines dereference it.
  ASSERT_EQ(methods->count(), 2);
  EXPECT_EQ(methods->item(0)->text(), "Bilinear");
  EXPECT_EQ(methods->item(1)->text(), "Anisotropy HQ");
  EXPECT_TRUE(methods->item(0)->isSelected());
  EXPECT_TRUE(Find<QPushButton>("convertButton")->isDefault());
  // Looks up each size in the list instead of comparing whole lists, so an icon with further sizes
  // still passes.
  const QList<QSize> iconSizes = window_->windowIcon().availableSizes();
  for (int size : {16, 32, 48}) {
    EXPECT_TRUE(iconSizes.contains(QSize(size, size))) << "window icon of " << size;
  }

  EXPECT_EQ(state_.settings.rleOutput, 1);
  EXPECT_EQ(state_.settings.resample, 0);
  EXPECT_EQ(state_.selectedCount, 0u);
  EXPECT_EQ(state_.busy, 0);
}

// Walks Qt's focus chain, which is a ring, from the first name: nine names make eight steps, and
// each step skips the widgets that take no focus. A new focusable control has to be added to the
// table at its place.
TEST_F(MainWindowStart, TabsThroughTheControlsInTemplateOrder) {
  const char* const order[] = {"convertButton", "selectFilesButton", "resamplingCheckBox",
                               "widthField",    "heightField",       "methodList",
                               "aboutButton",   "uncompressedRadio", "rleRadio"};
  QWidget* widget = Find<QWidget>(order[0]);
  for (size_t i = 1; i < std::size(order); ++i) {
    widget = widget->nextInFocusChain();
    // Labels and the group box are in the chain but take no focus.
    while (widget->focusPolicy() == Qt::NoFocus) widget = widget->nextInFocusChain();
    EXPECT_EQ(widget->objectName(), order[i]) << "after " << order[i - 1];
  }
}

TEST_F(MainWindowStart, NoControlHasTheFocus) {
  QWidget* focus = QApplication::focusWidget();
  // No focus widget at all and focus on the window itself both count as no control having the
  // focus.
  EXPECT_TRUE(focus == nullptr || focus == window_.get())
      << qPrintable(focus ? focus->objectName() : QString());
}

using MainWindowResampling = WindowTest;

// Three toggles: on by mouse, off by mouse with both fields filled, and on again by keyboard. Each
// one must move the check mark and the resample setting together.
TEST_F(MainWindowResampling, TheBoxEnablesAndDisablesItsControlsKeepingTheValues) {
  auto* box = Find<QCheckBox>("resamplingCheckBox");
  auto* width = Find<QLineEdit>("widthField");
  auto* height = Find<QLineEdit>("heightField");
  auto* methods = Find<QListWidget>("methodList");

  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(state_.settings.resample, 1);
  EXPECT_TRUE(width->isEnabled() && height->isEnabled() && methods->isEnabled());

  QTest::keyClicks(width, "64");
  QTest::keyClicks(height, "32");
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(state_.settings.resample, 0);
  EXPECT_FALSE(width->isEnabled() || height->isEnabled() || methods->isEnabled());
  EXPECT_EQ(width->text(), "64");
  EXPECT_EQ(height->text(), "32");

  // Space toggles without a mouse event, so this fails if the setting follows clicks only.
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(state_.settings.resample, 1);
}

TEST_F(MainWindowResampling, TheMethodListKeepsOneRowChosen) {
  QTest::mouseClick(Find<QCheckBox>("resamplingCheckBox"), Qt::LeftButton);
  auto* methods = Find<QListWidget>("methodList");
  // visualItemRect() answers in viewport coordinates, which is why the clicks go to the viewport
  // and not to the list itself.
  const QPoint second = methods->visualItemRect(methods->item(1)).center();
  QTest::mouseClick(methods->viewport(), Qt::LeftButton, {}, second);
  EXPECT_TRUE(methods->item(1)->isSelected());
  // Ctrl+click would leave a single-selection list without a row.
  QTest::mouseClick(methods->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
  ASSERT_EQ(methods->selectedItems().size(), 1);
  EXPECT_TRUE(methods->item(1)->isSelected());
  // Rows count from 0, so the second method is row 1.
  EXPECT_EQ(window_->GetMethodRow(), 1);
}

// RLE is on at the start, so uncompressed is clicked first; clicking RLE first would change
// nothing and prove nothing.
TEST_F(MainWindowResampling, TheOutputRadioButtonsSetTheCompression) {
  QTest::mouseClick(Find<QRadioButton>("uncompressedRadio"), Qt::LeftButton);
  EXPECT_TRUE(Find<QRadioButton>("uncompressedRadio")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>("rleRadio")->isChecked());
  EXPECT_EQ(state_.settings.rleOutput, 0);
  QTest::mouseClick(Find<QRadioButton>("rleRadio"), Qt::LeftButton);
  EXPECT_EQ(state_.settings.rleOutput, 1);
}

// One row of the key table: what is typed into which field, the key that ends the entry, and the
// text and setting expected afterwards.
struct SizeKeyCase {
  const char* field;
  const char* typed;
  Qt::Key key;
  const char* shown;  // the field's text after the key is released
  int32_t value;      // the setting the field feeds
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside
// SizeKeyCase; without it a failing case is printed as raw bytes.
void PrintTo(const SizeKeyCase& c, std::ostream* out) {
  const char* key = c.key == Qt::Key_Escape  ? "Escape"
                    : c.key == Qt::Key_Enter ? "Enter"
                                             : "Return";
  *out << c.field << " " << c.typed << " " << key;
}

// WindowTest is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MainWindowSizeKeys : public WindowTest, public testing::WithParamInterface<SizeKeyCase> {};

TEST_P(MainWindowSizeKeys, ReleasingTheKeyChecksTheFieldAndFocusesTheWindow) {
  const SizeKeyCase& c = GetParam();
  // The fields start disabled and a disabled widget cannot take the focus, so the box has to be
  // ticked before setFocus().
  QTest::mouseClick(Find<QCheckBox>("resamplingCheckBox"), Qt::LeftButton);
  auto* field = Find<QLineEdit>(c.field);
  field->setFocus();
  QTest::keyClicks(field, c.typed);

  // Only the release checks: the press alone changes nothing.
  QTest::keyPress(field, c.key);
  EXPECT_EQ(field->text(), c.typed);
  EXPECT_EQ(QApplication::focusWidget(), field);
  QTest::keyRelease(field, c.key);

  EXPECT_EQ(field->text(), c.shown);
  // Compared as std::string because == on two const char* would compare addresses.
  const bool isWidth = std::string(c.field) == "widthField";
  EXPECT_EQ(isWidth ? state_.settings.targetWidth : state_.settings.targetHeight, c.value);
  EXPECT_EQ(QApplication::focusWidget(), window_.get());
  EXPECT_TRUE(window_->isVisible()) << "neither key closes the window";
  EXPECT_EQ(state_.selectedCount, 0u);
}

// 512 and 2048 are accepted as typed. 4096 is too large and 1 too small: both show "error" and
// leave the setting at 1. "64px" keeps its text while the setting takes the leading 64. The exact
// limits are not pinned down here.
INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowSizeKeys,
    testing::Values(SizeKeyCase{"widthField", "4096", Qt::Key_Return, "error", 1},
                    SizeKeyCase{"widthField", "512", Qt::Key_Escape, "512", 512},
                    SizeKeyCase{"heightField", "2048", Qt::Key_Enter, "2048", 2048},
                    SizeKeyCase{"heightField", "1", Qt::Key_Escape, "error", 1},
                    SizeKeyCase{"heightField", "64px", Qt::Key_Return, "64px", 64}));

using MainWindowClosing = WindowTest;

// Sends Escape to the window and then to a button, since Qt passes a key event that a child does
// not accept on to its parent.
TEST_F(MainWindowClosing, EscapeDoesNotCloseTheWindow) {
  window_->setFocus();
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  QTest::keyClick(Find<QPushButton>("selectFilesButton"), Qt::Key_Escape);
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowClosing, TheCloseBoxEndsTheDialogWithZeroAndEmptiesTheList) {
  state_.selectedFiles = {"/tmp/a.png", "/tmp/b.png"};
  // A non-zero result beforehand, so the 0 read below must come from the closing.
  window_->setResult(7);
  // Closes through the native window handle, as the platform's close box does, and not by calling
  // the dialog's own methods. The handle exists because SetUp has shown the window.
  window_->windowHandle()->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->result(), 0);
  EXPECT_TRUE(state_.selectedFiles.empty());
}

// Runs without the fixture, so the window being closed is the one the program opens itself. The
// watcher must exist before QuorvelRunProgram() is called, because that call returns only after
// the window has gone.
TEST(QuorvelProgram, EndsWithExitCodeZeroWhenTheWindowIsClosed) {
  bool closed = false;
  ModalWatcher watcher([&closed](QWidget* modal) {
    if (modal->windowTitle() != "Quorvel free converter") return;
    // The close is queued, so the handler returns before it happens. With modal as the context
    // object, the timer is dropped if the window is destroyed first.
    QTimer::singleShot(0, modal, [modal, &closed] { closed = modal->windowHandle()->close(); });
  });
  EXPECT_EQ(QuorvelRunProgram(), 0);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace quorvel::test
