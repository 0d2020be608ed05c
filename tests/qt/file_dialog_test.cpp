// "Select Files" opens Qt's own file dialog, which the test finds and drives
// as a user would: one file typed, then several, then Cancel.

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "tests/qt/file_dialog_driver.h"
#include "tests/qt/window_fixture.h"

namespace quorvel::test {
namespace {

class SelectFilesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    for (const char* name : {"a.png", "b.png", "c.png", "notes.txt"}) {
      QFile file(folder_.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }

  std::string PathOf(const char* name) const {
    return QFile::encodeName(folder_.filePath(name)).toStdString();
  }

  int Select(const std::function<void(QFileDialog*)>& drive) {
    return RunFileDialog(Find<QPushButton>("selectFilesButton"), folder_.path(), drive);
  }

  QString CountShown() { return Find<QLabel>("countLabel")->text(); }

  QTemporaryDir folder_;
};

TEST_F(SelectFilesTest, TheDialogIsQtsOwnWithThePngFilterAndTheInitialName) {
  const int dialogs = Select([this](QFileDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "selectFilesDialog");
    EXPECT_EQ(dialog->parentWidget(), window_.get());
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"png files (*.png)"});
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "*.png");
    CancelFileDialog(dialog);
  });
  EXPECT_EQ(dialogs, 1);
}

TEST_F(SelectFilesTest, OneFileThenSeveralThenCancelKeepsTheLastList) {
  EXPECT_EQ(Select([this](QFileDialog* dialog) { AcceptNamesInFileDialog(dialog, "b.png"); }), 1);
  EXPECT_EQ(state_.selectedFiles, std::vector<std::string>{PathOf("b.png")});
  EXPECT_EQ(state_.selectedCount, 1u);
  EXPECT_EQ(CountShown(), "1");

  // The second selection replaces the first as a whole.
  EXPECT_EQ(Select([](QFileDialog* dialog) {
              AcceptNamesInFileDialog(dialog, "\"c.png\" \"a.png\" \"b.png\"");
            }),
            1);
  EXPECT_EQ(state_.selectedFiles,
            (std::vector<std::string>{PathOf("c.png"), PathOf("a.png"), PathOf("b.png")}));
  EXPECT_EQ(state_.selectedCount, 3u);
  EXPECT_EQ(CountShown(), "3");

  EXPECT_EQ(Select([](QFileDialog* dialog) { CancelFileDialog(dialog); }), 1);
  EXPECT_EQ(state_.selectedFiles.size(), 3u);
  EXPECT_EQ(state_.selectedCount, 3u);
  EXPECT_EQ(CountShown(), "3");
}

}  // namespace
}  // namespace quorvel::test
