#pragma once

// Dialog units as Windows turns them into pixels. The horizontal base unit
// is the average width of the 52 letters A-Z a-z in the dialog's font,
// rounded; the vertical one is the font's height. A dialog unit is a quarter
// of the first and an eighth of the second:
//
//   x px = MulDiv(x du, averageWidth, 4)      y px = MulDiv(y du, height, 8)
//
// so the Qt window puts its controls where the Windows template puts them
// for whatever font the window ends up with.

#include <QFont>
#include <QRect>

#include "app/qt/dialog_templates.h"

struct DialogBaseUnits {
  int averageWidth = 0;  // pixels
  int height = 0;        // pixels, ascent + descent
};

// number * numerator / denominator rounded half away from zero, computed in
// 64 bits; -1 for a zero denominator or a result outside 32 bits.
int DialogUnitsMulDiv(int number, int numerator, int denominator);

DialogBaseUnits DialogUnitsBaseForFont(const QFont& font);

QRect DialogUnitsToPixels(const DialogUnitRect& rect, const DialogBaseUnits& base);
