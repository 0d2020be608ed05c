#include <QApplication>

#include "app/qt/quorvel_program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvel"));
  // Lets the desktop match the window to quorvel.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
  return QuorvelRunProgram();
}
