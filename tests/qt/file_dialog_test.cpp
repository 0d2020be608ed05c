// "Select Files" opens the file dialog. The desktop's own is allowed; the
// offscreen platform has none, so Qt's opens, which the test finds and
// drives as a user would: one file typed, then several, then Cancel.

#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeView>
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
      // Just under 1 MiB: "1023.44 KiB", the widest text of the size column.
      ASSERT_TRUE(file.resize(1048000));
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

TEST_F(SelectFilesTest, TheDialogMayBeTheDesktopsWithThePngFilterAndTheInitialName) {
  const int dialogs = Select([this](QFileDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "selectFilesDialog");
    EXPECT_EQ(dialog->parentWidget(), window_.get());
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->isVisible()) << "no desktop dialog here: Qt's own is shown";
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

TEST_F(SelectFilesTest, QtsDialogShowsItsDetailColumnsWhole) {
  const int dialogs = Select([](QFileDialog* dialog) {
    dialog->setViewMode(QFileDialog::Detail);
    auto* details = dialog->findChild<QTreeView*>("treeView");
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [details] { return details->model()->rowCount(details->rootIndex()) >= 3; }, 5000));
    QTest::qWait(100);
    // Every text of the size, type and date columns, and their titles, has
    // the room it takes in the view's font.
    QHeaderView* header = details->header();
    const QFontMetrics metrics = details->fontMetrics();
    // An item view keeps this margin on each side of a cell's text and
    // elides what does not fit between them.
    const int margins =
        2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1);
    QAbstractItemModel* model = details->model();
    const int rows = model->rowCount(details->rootIndex());
    for (int column = 1; column < header->count(); ++column) {
      if (header->isSectionHidden(column)) continue;
      const QString title = model->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(title)) << qPrintable(title);
      for (int row = 0; row < rows; ++row) {
        const QString text = model->index(row, column, details->rootIndex()).data().toString();
        EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text) + margins)
            << qPrintable(title) << ": " << qPrintable(text);
      }
    }
    const QString size = model->index(0, 1, details->rootIndex()).data().toString();
    EXPECT_TRUE(size.contains("KiB") || size.contains("KB")) << qPrintable(size);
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
