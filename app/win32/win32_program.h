#pragma once

// The Windows program's window procedures and the state they share. The
// decisions about the dialog are taken in app/main_dialog_logic.h; what is
// here maps window messages onto it and keeps the handles the messages need.

#include <windows.h>

#include <string>
#include <vector>

#include "app/shell_state.h"

// Program-wide, valid while the main dialog exists (the instance handle and
// the shell state from the program's start until its end).
struct Win32Program {
  HINSTANCE instance = nullptr;
  ShellState state;
  HWND widthField = nullptr;   // 1006
  HWND heightField = nullptr;  // 1007
  HWND methodList = nullptr;   // 1009
  // The standard edit procedure the two size fields had before they were
  // subclassed; both fields had the same one.
  WNDPROC previousEditProc = nullptr;
  // The files named on the command line, selected once the dialog is set up.
  std::vector<std::string> startPaths;
};

extern Win32Program program;

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window procedure of the size fields: Enter or Escape released sends
// the size-field check to the dialog with the field's own id.
LRESULT CALLBACK SizeEditProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam);

// Puts SizeEditProc in front of both size fields' own procedure.
void Win32SubclassSizeFields(HWND widthField, HWND heightField);

// The system's wait cursor, until the window under the pointer sets another.
void Win32ShowWaitCursor();

// The status line drawn by the dialog (WM_DRAWITEM) in place of the static's
// own drawing, which hides the end of a text that is slightly too wide.
void Win32OwnStatusLineDrawing(HWND statusLine);
void Win32DrawStatusLine(const DRAWITEMSTRUCT* item);
