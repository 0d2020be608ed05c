#include <QApplication>

#include "app/qt/quorvel_program.h"
#include "platform/platform_signal_cleanup.h"
#include "platform/platform_standard_streams.h"

int main(int argc, char** argv) {
  PlatformOpenStandardStreams();
  PlatformRemoveTemporariesOnSignals();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvel"));
  // Lets the desktop match the window to quorvel.desktop and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
  // Every argument Qt has not taken for itself names a file or a folder:
  // "quorvel a.png b.png", and the files of "Open with" (Exec=quorvel %F).
  return QuorvelRunProgram(QApplication::arguments().mid(1));
}
