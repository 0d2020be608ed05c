#include "app/qt/message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

void ShowQtMessageBox(QWidget* owner, const char* text, const char* caption,
                      PlatformMessageIcon icon) {
  QMessageBox box(
      icon == PlatformMessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
      QString::fromLocal8Bit(caption), QString::fromLocal8Bit(text), QMessageBox::Ok, owner);
  // Messages carry file names; a name is never markup.
  box.setTextFormat(Qt::PlainText);
  // A box waits for the user, whatever the program was doing before it:
  // the pointer is an arrow while it is open, over the window behind too.
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  QGuiApplication::restoreOverrideCursor();
}

namespace {

void ShowUnownedMessageBox(void*, PlatformWindow, const char* text, const char* caption,
                           PlatformMessageIcon icon) {
  ShowQtMessageBox(nullptr, text, caption, icon);
}

}  // namespace

void InstallQtMessageBoxHandler() {
  PlatformSetMessageBoxHandler(ShowUnownedMessageBox, nullptr);
}
