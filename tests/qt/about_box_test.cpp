// The About box opened from the main window: its caption and the unpacked
// text, OK closing it, Escape not, the close box closing it.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <functional>

#include "app/about_block.h"
#include "app/about_text.h"
#include "app/qt/about_box.h"
#include "tests/qt/modal_watcher.h"
#include "tests/qt/window_fixture.h"

namespace quorvel::test {
namespace {

class AboutBoxTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(UnpackAboutText(ABOUT_BLOCK, ABOUT_BLOCK_SIZE), ABOUT_OK);
  }

  // Clicks "About" and hands the box that opens to `drive`; returns how
  // the box ended (-1 when none opened or it outlived `drive`).
  int RunAbout(const std::function<void(AboutBox*)>& drive) {
    int result = -1;
    ModalWatcher watcher([&](QWidget* modal) {
      auto* about = qobject_cast<AboutBox*>(modal);
      ASSERT_NE(about, nullptr) << "a " << modal->metaObject()->className() << " opened";
      EXPECT_EQ(about->parentWidget(), window_.get());
      ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
      drive(about);
      if (about->isVisible()) {
        ADD_FAILURE() << "the About box is still open";
        about->done(-1);
        return;
      }
      result = about->result();
    });
    QTest::mouseClick(Find<QPushButton>("aboutButton"), Qt::LeftButton);
    EXPECT_EQ(watcher.seen(), 1);
    return result;
  }
};

TEST_F(AboutBoxTest, ShowsTheTextOfTheAboutFile) {
  QFile source(QUORVEL_SOURCE_DIR "/resources/about.txt");
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QString expected = QString::fromUtf8(source.readAll());
  ASSERT_FALSE(expected.isEmpty());

  for (int opening = 0; opening < 2; ++opening) {
    const int result = RunAbout([&](AboutBox* about) {
      EXPECT_EQ(about->windowTitle(), "About");
      auto* text = about->findChild<QLabel*>("aboutText");
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->text(), expected);
      EXPECT_TRUE(text->wordWrap());
      auto* ok = about->findChild<QPushButton*>("okButton");
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(ok->text(), "OK");
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(result, 1) << "opening " << opening;
  }
}

TEST_F(AboutBoxTest, EscapeKeepsItOpenAndTheCloseBoxEndsIt) {
  const int result = RunAbout([](AboutBox* about) {
    QTest::keyClick(about, Qt::Key_Escape);
    QTest::keyClick(about->findChild<QPushButton*>("okButton"), Qt::Key_Escape);
    EXPECT_TRUE(about->isVisible());
    about->windowHandle()->close();
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(window_->isVisible());
}

}  // namespace
}  // namespace quorvel::test
