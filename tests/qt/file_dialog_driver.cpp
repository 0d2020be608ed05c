#include "tests/qt/file_dialog_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>

#include "tests/qt/modal_watcher.h"

namespace quorvel::test {

namespace {

QPushButton* DialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  return buttons ? buttons->button(which) : nullptr;
}

}  // namespace

void AcceptNamesInFileDialog(QFileDialog* dialog, const QString& names) {
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setFocus();
  // One edit, as a paste would make it: typed letter by letter, a partial
  // name that matches no file makes the dialog select its folder as well.
  name->setText(names);
  ASSERT_EQ(name->text(), names);
  // Open is enabled once the dialog's model has read the folder and found
  // the typed names there.
  QPushButton* open = DialogButton(dialog, QDialogButtonBox::Open);
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([open] { return open->isEnabled(); }, 5000));
  // The name completer's popup takes the first click when it shows.
  if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  QTest::mouseClick(open, Qt::LeftButton);
}

void CancelFileDialog(QFileDialog* dialog) {
  QPushButton* cancel = DialogButton(dialog, QDialogButtonBox::Cancel);
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
}

int RunFileDialog(QPushButton* selectButton, const QString& folder,
                  const std::function<void(QFileDialog*)>& drive) {
  ModalWatcher watcher([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
      ADD_FAILURE() << "a " << modal->metaObject()->className() << " opened";
      modal->close();
      return;
    }
    dialog->setDirectory(folder);
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
    drive(dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the file dialog is still open";
      dialog->reject();
    }
  });
  QTest::mouseClick(selectButton, Qt::LeftButton);
  return watcher.seen();
}

}  // namespace quorvel::test
