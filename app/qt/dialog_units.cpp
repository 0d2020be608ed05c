/*
 * Turns template rectangles into pixels: the font yields two base units, and x and width are
 * scaled by one, y and height by the other, through a shared rounding division.
 */
#include "app/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>
#include <cstdint>
#include <limits>

int DialogUnitsMulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  int64_t product = static_cast<int64_t>(number) * numerator;
  int64_t divisor = denominator;
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  // Half the divisor is added away from zero before the truncating division: 7 * 6 / 4 gives (42 +
  // 2) / 4 = 11, and -7 gives -11.
  const int64_t half = divisor / 2;
  const int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
    return -1;
  }
  return static_cast<int>(result);
}

DialogBaseUnits DialogUnitsBaseForFont(const QFont& font) {
  const QFontMetrics metrics(font);
  // Letters 390 pixels wide in total give 390 / 26 = 15, then (15 + 1) / 2 = 8.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The width of 52 letters halved and rounded: (total / 26 + 1) / 2.
  return {.averageWidth = (letters / 26 + 1) / 2, .height = metrics.height()};
}

QRect DialogUnitsToPixels(const DialogUnitRect& rect, const DialogBaseUnits& base) {
  return QRect(
      DialogUnitsMulDiv(rect.x, base.averageWidth, 4), DialogUnitsMulDiv(rect.y, base.height, 8),
      DialogUnitsMulDiv(rect.cx, base.averageWidth, 4), DialogUnitsMulDiv(rect.cy, base.height, 8));
}
