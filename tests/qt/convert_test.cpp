// Convert pressed in the window on a batch of RGBA, RGB and broken files:
// every message box read and dismissed in order, the status line seen at
// each repaint, input to the window ignored while the batch runs, and the
// TGA files read back by the tests' own reader.

#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWindow>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/message_box.h"
#include "tests/qt/file_dialog_driver.h"
#include "tests/qt/modal_watcher.h"
#include "tests/qt/tga_test_reader.h"
#include "tests/qt/window_fixture.h"
#include "tests/support/png_builder.h"

namespace quorvel::test {
namespace {

// Compared character for character with the label's text, both while a box is open and in the list
// of painted texts, so the spacing inside it counts.
constexpr const char* IDLE_STATUS = "- - n o  p r o c e s s e s - -";

// Holds copies taken while the box is open, because the tests look at them only after the batch
// has ended. Convert fills it by position, so a change in the order of the fields must be made
// there too.
struct SeenMessage {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString status;  // the status line while the box was open
  bool ownedByWindow = false;
  bool busy = false;
};

// Keeps the status line's text each time it is painted.
class PaintRecorder : public QObject {
 public:
  // The label is not owned and must outlive the recorder, whose destructor still calls it.
  explicit PaintRecorder(QLabel* label) : label_(label) { label->installEventFilter(this); }
  ~PaintRecorder() override { label_->removeEventFilter(this); }

  // Repaints that show the same text as the last entry are folded into it, so the list does not
  // depend on how often Qt repaints. Only neighbours are folded: idle, "Processing 1/5", idle
  // stays three entries.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == label_ && event->type() == QEvent::Paint &&
        (painted.isEmpty() || painted.last() != label_->text())) {
      // A filter runs before the label handles the event, so this is the text about to be drawn.
      painted.append(label_->text());
    }
    // Returning true would swallow the paint event and the label would never be drawn.
    return false;
  }

  QStringList painted;

 private:
  QLabel* label_;
};

// A picture of width x height whose pixels all differ, as RGBA bytes.
std::vector<uint8_t> TestPixels(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Each channel has its own slope and offset, so swapped channels, rows or columns show up in
      // a comparison. Pixel (0,0) is 7, 3, 100, 255 and pixel (2,1) is 87, 93, 133, 135.
      rgba.push_back(static_cast<uint8_t>(40 * x + 7));
      rgba.push_back(static_cast<uint8_t>(90 * y + 3));
      rgba.push_back(static_cast<uint8_t>(11 * (x + y) + 100));
      rgba.push_back(static_cast<uint8_t>(255 - 50 * x - 20 * y));
    }
  }
  return rgba;
}

// Scanlines with filter type 0 of 8-bit RGBA (or RGB, dropping alpha), or
// 16-bit RGBA whose samples are v * 257, so any reduction to 8 bits gives v.
Bytes Scanlines(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, int channels,
                int bytesPerSample) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    // Every PNG row starts with its filter byte; 0 means the samples follow unchanged. A 3 x 2
    // RGBA picture at 8 bits thus takes 2 * (1 + 12) = 26 bytes.
    raw.push_back(0);
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // The source always steps by 4 bytes a pixel, so with 3 channels the alpha byte is passed
        // over. With 2 bytes per sample the same byte is written twice: 7 becomes 0x0707, which is
        // 1799 = 7 * 257.
        for (int b = 0; b < bytesPerSample; ++b) raw.push_back(rgba[(y * width + x) * 4 + c]);
      }
    }
  }
  return raw;
}

// Tests write their PNG files into a temporary folder, pick them through the real file dialog, run
// Convert and then compare the recorded messages and the TGA files left in the same folder.
class ConvertTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    // Messages then open as QMessageBox widgets, which the watcher in Convert can find and click.
    InstallQtMessageBoxHandler();
  }
  void TearDown() override { PlatformSetMessageBoxHandler(nullptr, nullptr); }

  std::string PathOf(const QString& name) const {
    return QFile::encodeName(folder_.filePath(name)).toStdString();
  }

  // The ASSERT ends only this helper, not the test that called it; the failure is still recorded.
  void WriteFile(const QString& name, const Bytes& bytes) {
    std::ofstream out(PathOf(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name.toStdString();
  }

  // Several names go in one string, each in double quotes. The expected 1 is the number of modal
  // dialogs that opened, so an extra one fails the test.
  void SelectInDialog(const QString& names) {
    EXPECT_EQ(
        RunFileDialog(Find<QPushButton>("selectFilesButton"), folder_.path(),
                      [&names](QFileDialog* dialog) { AcceptNamesInFileDialog(dialog, names); }),
        1);
  }

  // Clicks Convert; every message box is recorded and dismissed with OK.
  // atFirstMessage runs while the first box is open (and the batch busy).
  std::vector<SeenMessage> Convert(const std::function<void()>& atFirstMessage = {}) {
    std::vector<SeenMessage> seen;
    auto* status = Find<QLabel>("statusLabel");
    // The watcher has to be in place before Convert is clicked, because the boxes open and are
    // answered while that click is still being handled.
    ModalWatcher watcher([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // Any other modal is reported and closed, since leaving it open would keep the batch
      // waiting.
      if (box == nullptr) {
        ADD_FAILURE() << "a " << modal->metaObject()->className() << " opened during the batch";
        modal->close();
        return;
      }
      // Recorded before OK is clicked: the status line and the busy flag may change as soon as the
      // batch goes on.
      seen.push_back({box->windowTitle(), box->text(), box->icon(), status->text(),
                      box->parentWidget() == window_.get(), state_.busy != 0});
      // The first message is already in the list here, so a size of 1 means its box is the one
      // open now.
      if (seen.size() == 1 && atFirstMessage) atFirstMessage();
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>("convertButton"), Qt::LeftButton);
    EXPECT_EQ(state_.busy, 0);
    return seen;
  }

  // Passing null for rgba checks the header fields only, for output whose exact pixels the test
  // does not predict. In type, 10 is run-length encoded true colour and 2 is uncompressed true
  // colour.
  void ExpectTga(const QString& name, uint8_t type, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>* rgba) {
    TgaTestImage image;
    std::string error;
    ASSERT_TRUE(ReadTgaTestFile(PathOf(name), &image, &error))
        << name.toStdString() << ": " << error;
    EXPECT_EQ(image.imageType, type);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.descriptor, 0) << "bottom-up rows, no alpha bits declared";
    if (rgba == nullptr) return;
    // The file's first row is the picture's last; bytes blue, green, red, alpha.
    std::vector<uint8_t> expected;
    for (uint32_t row = 0; row < height; ++row) {
      // For a 3 x 2 picture, file row 0 starts at byte (2 - 1 - 0) * 3 * 4 = 12, the start of the
      // lower row.
      const uint8_t* source = rgba->data() + (height - 1 - row) * width * 4;
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = source + x * 4;
        // The TestPixels pixel (0,1), which is 7, 93, 111, 235, is expected as 111, 93, 7, 235.
        expected.insert(expected.end(), {p[2], p[1], p[0], p[3]});
      }
    }
    EXPECT_EQ(image.pixels, expected) << name.toStdString();
  }

  bool Exists(const QString& name) const { return QFile::exists(folder_.filePath(name)); }

  QTemporaryDir folder_;
};

TEST_F(ConvertTest, AMixedBatchReportsEveryFailureInOrderAndWritesTheRgbaFiles) {
  const std::vector<uint8_t> pixels = TestPixels(3, 2);
  const std::vector<uint8_t> small = TestPixels(2, 2);
  // Colour type 2 is RGB without alpha, so the scanlines carry 3 channels.
  WriteFile("rgb.png", PngFile({.width = 3, .height = 2, .bitDepth = 8, .colorType = 2},
                               Scanlines(pixels, 3, 2, 3, 1)));
  WriteFile("rgba.png", PngFile({.width = 3, .height = 2, .bitDepth = 8, .colorType = 6},
                                Scanlines(pixels, 3, 2, 4, 1)));
  // The signature alone, with no chunk after it, fails at the loading step.
  WriteFile("cut.png", Bytes(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE)));
  // The chunks around these bytes are well formed, so loading succeeds and decoding fails. A zlib
  // stream has 8 in the low four bits of its first byte; 0xDE has 14 there.
  const uint8_t notZlib[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11};
  WriteFile("broken.png", PngBuilder()
                              .Ihdr({.width = 3, .height = 2, .bitDepth = 8, .colorType = 6})
                              .Idat(notZlib)
                              .Iend()
                              .Build());
  WriteFile("rgba16.png", PngFile({.width = 2, .height = 2, .bitDepth = 16, .colorType = 6},
                                  Scanlines(small, 2, 2, 4, 2)));
  SelectInDialog("\"rgb.png\" \"rgba.png\" \"cut.png\" \"broken.png\" \"rgba16.png\"");
  // Selecting does not judge the contents: the bad files count too and are refused only during the
  // batch.
  ASSERT_EQ(state_.selectedCount, 5u);
  ASSERT_EQ(Find<QLabel>("countLabel")->text(), "5");

  // Created after the selection, so only repaints from here on are kept.
  PaintRecorder statuses(Find<QLabel>("statusLabel"));
  auto* resampling = Find<QCheckBox>("resamplingCheckBox");
  const std::vector<SeenMessage> seen = Convert([&] {
    // The batch is under way: nothing the user does reaches the window.
    QTest::mouseClick(resampling, Qt::LeftButton);
    EXPECT_FALSE(resampling->isChecked());
    // click() acts on the button without any mouse event, so an open modal box alone would not
    // hold it back.
    resampling->click();  // as an accessibility tool would press it
    EXPECT_FALSE(resampling->isChecked());
    // These presses have no check of their own here. A dialog or a second batch would show up as a
    // failure in the watcher or as extra messages, and changed settings are looked for after the
    // batch.
    QTest::mouseClick(Find<QRadioButton>("uncompressedRadio"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("selectFilesButton"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("aboutButton"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("convertButton"), Qt::LeftButton);
    QTest::keyClick(window_.get(), Qt::Key_Return);
    // A close request to the QWindow, the way the platform sends one; the window must still be
    // visible afterwards.
    window_->windowHandle()->close();
  });

  const QString folder = folder_.path();
  // Fatal, because the lines below index the list.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].text, "Error: 24 bit file instead of 32 bit.");
  EXPECT_FALSE(seen[0].ownedByWindow) << "the import's box has no owner";
  EXPECT_EQ(seen[0].status, IDLE_STATUS);
  EXPECT_EQ(seen[1].text, "Error: couldn't load PNG file '" + folder + "/cut.png'");
  EXPECT_EQ(seen[1].status, "Processing 1/5");
  EXPECT_EQ(seen[2].text, "Error: couldn't decode PNG file '" + folder + "/broken.png'");
  EXPECT_EQ(seen[2].status, "Processing 1/5");
  EXPECT_EQ(seen[3].text, "Completed!");
  EXPECT_EQ(seen[3].icon, QMessageBox::Information);
  // The idle text is already back when "Completed!" opens, yet busy is still set, as the loop
  // below checks.
  EXPECT_EQ(seen[3].status, IDLE_STATUS);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].caption, "Quorvel converter") << i;
    EXPECT_TRUE(seen[i].busy) << i;
    if (i > 0) {
      EXPECT_TRUE(seen[i].ownedByWindow) << i;
    }
    if (i < 3) {
      EXPECT_EQ(seen[i].icon, QMessageBox::Critical) << i;
    }
  }
  // The failures of cut.png and broken.png put up no text of their own: "Processing 1/5" stays
  // until 4/5 is painted.
  EXPECT_EQ(statuses.painted, (QStringList{"Processing 1/5", "Processing 4/5", IDLE_STATUS}));

  // What was clicked during the batch changed nothing.
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(resampling->isChecked());
  EXPECT_EQ(state_.settings.resample, 0);
  EXPECT_TRUE(Find<QRadioButton>("rleRadio")->isChecked());
  EXPECT_EQ(state_.settings.rleOutput, 1);
  EXPECT_EQ(state_.selectedCount, 5u);

  ExpectTga("rgba.tga", 10, 3, 2, &pixels);
  // Exact values can be expected from the 16-bit file because both bytes of each sample are equal.
  ExpectTga("rgba16.tga", 10, 2, 2, &small);
  for (const char* refused : {"rgb.tga", "cut.tga", "broken.tga"}) {
    EXPECT_FALSE(Exists(refused)) << refused;
  }
}

// a.png and a.PNG both become a.tga: the later one is refused with a
// message, and the earlier one's output is the one written.
TEST_F(ConvertTest, ALaterFileWithTheSameOutputIsRefused) {
  // The two pictures differ in size, 3 x 2 against 2 x 2, so the output shows which of them was
  // written.
  const std::vector<uint8_t> pixels = TestPixels(3, 2);
  const std::vector<uint8_t> other = TestPixels(2, 2);
  WriteFile("a.png", PngFile({.width = 3, .height = 2, .bitDepth = 8, .colorType = 6},
                             Scanlines(pixels, 3, 2, 4, 1)));
  WriteFile("a.PNG", PngFile({.width = 2, .height = 2, .bitDepth = 8, .colorType = 6},
                             Scanlines(other, 2, 2, 4, 1)));
  SelectInDialog("\"a.png\" \"a.PNG\"");
  ASSERT_EQ(state_.selectedCount, 2u);
  const std::vector<SeenMessage> seen = Convert();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "Error: '" + folder_.path() +
                              "/a.PNG' has the same output file as an earlier file of this batch");
  EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(seen[0].ownedByWindow);
  EXPECT_EQ(seen[1].text, "Completed!");
  ExpectTga("a.tga", 10, 3, 2, &pixels);
}

TEST_F(ConvertTest, ResamplingSettingsFromTheWindowShapeTheOutput) {
  const std::vector<uint8_t> pixels = TestPixels(3, 2);
  WriteFile("photo.png", PngFile({.width = 3, .height = 2, .bitDepth = 8, .colorType = 6},
                                 Scanlines(pixels, 3, 2, 4, 1)));
  SelectInDialog("photo.png");
  QTest::mouseClick(Find<QCheckBox>("resamplingCheckBox"), Qt::LeftButton);
  QTest::mouseClick(Find<QRadioButton>("uncompressedRadio"), Qt::LeftButton);
  auto* methods = Find<QListWidget>("methodList");
  // Item views take mouse events on their viewport, and visualItemRect is in viewport coordinates.
  QTest::mouseClick(methods->viewport(), Qt::LeftButton, {},
                    methods->visualItemRect(methods->item(1)).center());
  ASSERT_TRUE(methods->item(1)->isSelected());

  // An unusable width: both fields are judged, then one message, no file.
  QTest::keyClicks(Find<QLineEdit>("widthField"), "4096");
  QTest::keyClicks(Find<QLineEdit>("heightField"), "3");
  std::vector<SeenMessage> seen = Convert();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Size error, set correct size.");
  EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
  // The size is judged before the batch starts, so the flag is not set yet.
  EXPECT_FALSE(seen[0].busy);
  EXPECT_EQ(Find<QLineEdit>("widthField")->text(), "error");
  EXPECT_EQ(Find<QLineEdit>("heightField")->text(), "3");
  EXPECT_FALSE(Exists("photo.tga"));

  auto* width = Find<QLineEdit>("widthField");
  // The field now holds "error"; selecting it all lets the typed 2 replace it instead of being
  // added to it.
  width->selectAll();
  QTest::keyClicks(width, "2");
  seen = Convert();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Completed!");
  EXPECT_EQ(state_.settings.resampleMethod, 1);
  // The 3 x 2 source comes out as 2 x 3, uncompressed. Its pixels depend on the resampling method,
  // so only the header is compared.
  ExpectTga("photo.tga", 2, 2, 3, nullptr);
}

// The pointer's shape over the window: the application-wide override when
// there is one, Qt::ArrowCursor for none.
Qt::CursorShape PointerShape() {
  // Qt keeps override cursors on a stack; this is the top one, or null when the stack is empty.
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// Keeps the pointer's shape each time the status line is painted.
class CursorAtPaint : public QObject {
 public:
  explicit CursorAtPaint(QLabel* label) : label_(label) { label->installEventFilter(this); }
  ~CursorAtPaint() override { label_->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Unlike PaintRecorder, this keeps an entry for every paint, even when the shape has not
    // changed.
    if (watched == label_ && event->type() == QEvent::Paint) shapes.push_back(PointerShape());
    return false;
  }
  std::vector<Qt::CursorShape> shapes;

 private:
  QLabel* label_;
};

TEST_F(ConvertTest, TheWaitCursorShowsWhileTheBatchWorksAndTheArrowWhileABoxWaits) {
  const std::vector<uint8_t> pixels = TestPixels(3, 2);
  for (const char* name : {"a.png", "c.png"}) {
    WriteFile(name, PngFile({.width = 3, .height = 2, .bitDepth = 8, .colorType = 6},
                            Scanlines(pixels, 3, 2, 4, 1)));
  }
  WriteFile("b.png", PngFile({.width = 3, .height = 2, .bitDepth = 8, .colorType = 2},
                             Scanlines(pixels, 3, 2, 3, 1)));
  SelectInDialog("\"a.png\" \"b.png\" \"c.png\"");
  ASSERT_EQ(state_.selectedCount, 3u);
  // An override left over from earlier would falsify the shapes read below.
  ASSERT_EQ(PointerShape(), Qt::ArrowCursor);

  CursorAtPaint painted(Find<QLabel>("statusLabel"));
  std::vector<Qt::CursorShape> atBoxes;
  // Convert is not used here because the pointer has to be read at every box, before the click
  // that dismisses it.
  ModalWatcher watcher([&atBoxes](QWidget* modal) {
    atBoxes.push_back(PointerShape());
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
  });
  QTest::mouseClick(Find<QPushButton>("convertButton"), Qt::LeftButton);

  // "Processing 1/3" and "Processing 3/3" painted while working, then the
  // idle text painted before "Completed!" opens.
  ASSERT_GE(painted.shapes.size(), 2u);
  EXPECT_EQ(painted.shapes[0], Qt::WaitCursor);
  EXPECT_EQ(painted.shapes[1], Qt::WaitCursor);
  // The import's refusal of b.png and "Completed!".
  EXPECT_EQ(atBoxes, (std::vector<Qt::CursorShape>{Qt::ArrowCursor, Qt::ArrowCursor}));
  // An arrow shape alone would not prove this, since an arrow can itself be an override; null
  // means the stack is empty.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "every cursor set was restored";
  ExpectTga("a.tga", 10, 3, 2, &pixels);
  // The refusal of b.png does not keep the file after it from being converted.
  ExpectTga("c.tga", 10, 3, 2, &pixels);
}

}  // namespace
}  // namespace quorvel::test
