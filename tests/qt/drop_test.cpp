// Files dropped on the window and files named on the command line. The drag
// events go to the window's QWindow at a point over a control, the way the
// platform delivers a drag from another program, so Qt's own dispatch
// chooses the widget that takes it.

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <string>
#include <vector>

#include "app/qt/quorvel_program.h"
#include "tests/qt/modal_watcher.h"
#include "tests/qt/window_fixture.h"

namespace quorvel::test {
namespace {

class DropTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(QDir(folder_.path()).mkpath("art/deeper"));
    for (const char* name : {"loose.png", "art/b.png", "art/A.PNG", "art/notes.txt",
                             "art/.hidden.png", "art/deeper/c.png", "empty/.keep"}) {
      QDir(folder_.path()).mkpath(QFileInfo(folder_.filePath(name)).path());
      QFile file(folder_.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
  }

  std::string PathOf(const char* name) const {
    return QFile::encodeName(folder_.filePath(name)).toStdString();
  }

  QUrl Url(const char* name) const { return QUrl::fromLocalFile(folder_.filePath(name)); }

  // A drag of urls entering over the width field and dropped there. Returns
  // whether the window accepted the drop.
  bool Drop(const QList<QUrl>& urls, bool* enterAccepted = nullptr) {
    // File managers offer the names as text as well, which an edit field
    // would take.
    QMimeData data;
    data.setUrls(urls);
    QStringList names;
    for (const QUrl& url : urls) names.append(url.toString());
    data.setText(names.join('\n'));
    QWidget* field = Find<QLineEdit>("widthField");
    const QPoint at = field->mapTo(window_.get(), field->rect().center());
    QWindow* target = window_->windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (enterAccepted) *enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  QString CountShown() { return Find<QLabel>("countLabel")->text(); }

  QTemporaryDir folder_;
};

TEST_F(DropTest, DroppedFilesAndFoldersBecomeTheSelection) {
  // The field under the drop is enabled, as it is while resampling is on.
  QTest::mouseClick(Find<QCheckBox>("resamplingCheckBox"), Qt::LeftButton);
  ASSERT_TRUE(Find<QLineEdit>("widthField")->isEnabled());
  bool entered = false;
  EXPECT_TRUE(Drop({Url("art"), Url("loose.png")}, &entered));
  EXPECT_TRUE(entered);
  EXPECT_EQ(
      state_.selectedFiles,
      (std::vector<std::string>{PathOf("art/A.PNG"), PathOf("art/b.png"), PathOf("loose.png")}));
  EXPECT_EQ(state_.selectedCount, 3u);
  EXPECT_EQ(CountShown(), "3");
  EXPECT_TRUE(Find<QLineEdit>("widthField")->text().isEmpty())
      << "the field under the drop did not take the file names as text";

  // A second drop replaces the first as a second dialog answer would.
  EXPECT_TRUE(Drop({Url("art/deeper/c.png")}));
  EXPECT_EQ(state_.selectedFiles, std::vector<std::string>{PathOf("art/deeper/c.png")});
  EXPECT_EQ(CountShown(), "1");

  // A folder without PNG files keeps the list, as a cancelled dialog does.
  EXPECT_TRUE(Drop({Url("empty")}));
  EXPECT_EQ(state_.selectedFiles, std::vector<std::string>{PathOf("art/deeper/c.png")});
  EXPECT_EQ(CountShown(), "1");
}

TEST_F(DropTest, OnlyLocalFilesAreTaken) {
  state_.selectedFiles = {"/kept.png"};
  bool entered = true;
  EXPECT_FALSE(Drop({QUrl("https://example.invalid/a.png"), QUrl("sftp://host/b.png")}, &entered));
  EXPECT_FALSE(entered) << "a drag of web addresses is refused as it comes in";
  EXPECT_EQ(state_.selectedFiles, std::vector<std::string>{"/kept.png"});

  EXPECT_TRUE(Drop({QUrl("https://example.invalid/a.png"), Url("loose.png")}));
  EXPECT_EQ(state_.selectedFiles, std::vector<std::string>{PathOf("loose.png")});
}

TEST_F(DropTest, ADropWhileABatchRunsIsIgnored) {
  state_.selectedFiles = {"/running.png"};
  state_.busy = 1;
  bool entered = true;
  EXPECT_FALSE(Drop({Url("loose.png")}, &entered));
  EXPECT_FALSE(entered);
  state_.busy = 0;
  EXPECT_EQ(state_.selectedFiles, std::vector<std::string>{"/running.png"});
  EXPECT_EQ(CountShown(), "0");
}

TEST_F(DropTest, TheProgramStartsWithTheCommandLinesFilesSelected) {
  // Relative names are taken against the folder the program starts in.
  const QString started = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  QString countAtStart;
  ModalWatcher watcher([&countAtStart](QWidget* modal) {
    if (modal->windowTitle() != "Quorvel free converter") return;
    auto* count = modal->findChild<QLabel*>("countLabel");
    countAtStart = count ? count->text() : QString();
    QTimer::singleShot(0, modal, [modal] { modal->windowHandle()->close(); });
  });
  EXPECT_EQ(QuorvelRunProgram({"loose.png", folder_.filePath("art"), "missing.png"}), 0);
  QDir::setCurrent(started);
  // The missing file is kept, as a typed name would be; the batch says so.
  EXPECT_EQ(countAtStart, "4");
}

}  // namespace
}  // namespace quorvel::test
