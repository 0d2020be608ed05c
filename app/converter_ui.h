#pragma once

// The window as the shared shell logic sees it. The Windows dialog, the Qt
// window, the command-line tool and the tests' recorder each implement it;
// nothing in app/ knows a toolkit.

#include "platform/platform_bitmap.h"
#include "platform/platform_message.h"

// What the road of one file needs of its window (the command-line tool
// implements no more).
class ConversionUi {
 public:
  virtual ~ConversionUi() = default;

  // The owner handed to the platform for bitmaps and message boxes.
  virtual PlatformWindow Window() = 0;

  // Text of a control: a size field, the count label or the status line. The
  // status line is repainted before this returns.
  virtual void SetControlText(int id, const char* text) = 0;
  // A modal message box owned by the window, captioned QUORVEL_MESSAGE_CAPTION.
  virtual void ShowMessage(const char* text, PlatformMessageIcon icon) = 0;
  virtual void DeleteBitmap(PlatformBitmap bitmap) { PlatformDeleteBitmap(bitmap); }
};

// What the Convert command needs beyond the road: the options it reads from
// the window's controls before the loop starts.
class ConvertCommandUi : public ConversionUi {
 public:
  // Text of a control (a size field), at most capacity - 1 bytes, NUL-terminated.
  virtual void GetControlText(int id, char* buffer, int capacity) = 0;
  // Selected row of the method list; -1 when none.
  virtual int GetMethodRow() = 0;
};
