#include "app/qt/quorvel_program.h"

#include "app/about_block.h"
#include "app/about_text.h"
#include "app/qt/main_window.h"
#include "app/qt/message_box.h"
#include "app/shell_state.h"

int QuorvelRunProgram(const QStringList& startPaths) {
  // A block that does not unpack leaves the About text empty; the program
  // runs on without it.
  UnpackAboutText(ABOUT_BLOCK, ABOUT_BLOCK_SIZE);
  InstallQtMessageBoxHandler();

  ShellState state;
  MainWindow window(&state);
  if (!startPaths.isEmpty()) window.SelectPaths(startPaths);
  window.exec();

  PlatformSetMessageBoxHandler(nullptr, nullptr);
  return 0;
}
