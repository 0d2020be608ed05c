#include <windows.h>

#include "app/win32/win32_program.h"

// The status line is a left-aligned static of the template. Drawn by the
// static itself, a text wider than its 82 dialog units breaks at its last
// space onto a second line that the 8-unit height hides, so the end of the
// idle text "- - n o  p r o c e s s e s - -" vanishes with fonts whose spaces
// are a little wide. Drawn here it stays one line in the dialog's font, its
// letters moved closer by as few pixels as make it fit.
void Win32OwnStatusLineDrawing(HWND statusLine) {
  const LONG_PTR style = GetWindowLongPtrA(statusLine, GWL_STYLE);
  SetWindowLongPtrA(statusLine, GWL_STYLE,
                    (style & ~static_cast<LONG_PTR>(SS_TYPEMASK)) | SS_OWNERDRAW);
  InvalidateRect(statusLine, nullptr, TRUE);
}

void Win32DrawStatusLine(const DRAWITEMSTRUCT* item) {
  char text[128] = {};
  const int length = GetWindowTextA(item->hwndItem, text, sizeof(text));
  HDC dc = item->hDC;
  RECT area = item->rcItem;
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const auto font = reinterpret_cast<HFONT>(SendMessageA(item->hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SIZE extent{};
  const int width = static_cast<int>(area.right - area.left);
  if (length > 1 && GetTextExtentPoint32A(dc, text, length, &extent) && extent.cx > width) {
    // The extra spacing is added after every character but the last.
    const int squeeze = (static_cast<int>(extent.cx) - width + length - 2) / (length - 1);
    SetTextCharacterExtra(dc, -squeeze);
  }
  DrawTextA(dc, text, length, &area, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SetTextCharacterExtra(dc, 0);
  if (previousFont) SelectObject(dc, previousFont);
}
