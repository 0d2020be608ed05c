#include <QApplication>

#include "app/qt/quorvel_program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvel"));
  // Lets the desktop match the window to quorvel.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
  // Every argument Qt has not taken for itself names a file or a folder:
  // "quorvel a.png b.png", and the files of "Open with" (Exec=quorvel %F).
  return QuorvelRunProgram(QApplication::arguments().mid(1));
}
