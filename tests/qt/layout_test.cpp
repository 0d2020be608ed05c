// Every control of both windows stands at its dialog-unit rectangle,
// converted the way Windows converts dialog units for the window's font.
// The rectangles are written out here from the templates, apart from the
// table the window is built from, so a slip in either shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/qt/about_box.h"
#include "app/qt/dialog_units.h"
#include "app/qt/main_window.h"
#include "app/shell_state.h"

namespace quorvel::test {
namespace {

struct Placement {
  const char* name;
  int x, y, cx, cy;  // dialog units
};

constexpr Placement MAIN_TEMPLATE[] = {
    {"convertButton", 129, 44, 33, 26},    {"selectFilesButton", 2, 1, 83, 12},
    {"filesSelectedLabel", 3, 17, 46, 8},  {"countLabel", 60, 17, 24, 8},
    {"statusLabel", 3, 28, 82, 8},         {"resamplingCheckBox", 9, 44, 52, 8},
    {"widthField", 3, 58, 26, 12},         {"heightField", 42, 58, 26, 12},
    {"timesLabel", 33, 59, 8, 8},          {"methodList", 72, 44, 53, 26},
    {"outputGroup", 97, 0, 93, 40},        {"aboutButton", 166, 44, 24, 26},
    {"uncompressedRadio", 103, 11, 74, 9}, {"rleRadio", 103, 25, 80, 9},
};

constexpr Placement ABOUT_TEMPLATE[] = {
    {"okButton", 65, 56, 52, 12},
    {"aboutText", 5, 3, 108, 49},
};

// What Windows does: the base units are the rounded average width of the
// 52 letters and the font height; MulDiv rounds the scaled value to the
// nearest integer, halves away from zero.
struct BaseUnits {
  int x;
  int y;
};

BaseUnits BaseUnitsOf(const QWidget& window) {
  const QFontMetrics metrics(window.font());
  const int letters =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return {(letters / 26 + 1) / 2, metrics.ascent() + metrics.descent()};
}

int Scale(int units, int base, int divisor) {
  return (units * base + divisor / 2) / divisor;
}

QRect Expected(const Placement& p, BaseUnits base) {
  return QRect(Scale(p.x, base.x, 4), Scale(p.y, base.y, 8), Scale(p.cx, base.x, 4),
               Scale(p.cy, base.y, 8));
}

void ExpectLayout(const QWidget& window, std::span<const Placement> placements, int cx, int cy) {
  const BaseUnits base = BaseUnitsOf(window);
  ASSERT_GT(base.x, 0);
  ASSERT_GT(base.y, 0);
  EXPECT_EQ(window.size(), QSize(Scale(cx, base.x, 4), Scale(cy, base.y, 8)))
      << "base units " << base.x << "x" << base.y;
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  for (const Placement& p : placements) {
    const auto* widget = window.findChild<QWidget*>(QString::fromLatin1(p.name));
    ASSERT_NE(widget, nullptr) << p.name;
    EXPECT_EQ(widget->parentWidget(), &window) << p.name;
    EXPECT_EQ(widget->geometry(), Expected(p, base))
        << p.name << " at base units " << base.x << "x" << base.y;
  }
}

struct MulDivCase {
  int number, numerator, denominator, expected;
};

// MulDiv's rounding: to the nearest integer, halves away from zero, and -1
// for what cannot be answered.
TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
  const MulDivCase cases[] = {
      {193, 6, 4, 290},         {73, 13, 8, 119}, {1, 6, 4, 2}, {3, 6, 8, 2},  {5, 7, 4, 9},
      {-1, 6, 4, -2},           {-3, 6, 8, -2},   {0, 7, 4, 0}, {7, 5, 0, -1}, {1 << 30, 8, 2, -1},
      {1 << 30, 2, 4, 1 << 29},
  };
  for (const MulDivCase& c : cases) {
    EXPECT_EQ(DialogUnitsMulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

TEST(DialogLayout, MainWindowControlsStandAtTheirDialogUnits) {
  ShellState state;
  MainWindow window(&state);
  ExpectLayout(window, MAIN_TEMPLATE, 193, 73);
}

TEST(DialogLayout, AboutBoxControlsStandAtTheirDialogUnits) {
  AboutBox about(nullptr);
  ExpectLayout(about, ABOUT_TEMPLATE, 119, 71);
}

// Texts that Qt draws at their own width are not cut off by the boxes the
// template gives them (the window narrows its font when it has to).
TEST(DialogLayout, EveryLabelAndButtonTextFitsItsBox) {
  ShellState state;
  MainWindow window(&state);
  for (const char* name : {"filesSelectedLabel", "countLabel", "statusLabel", "timesLabel",
                           "resamplingCheckBox", "uncompressedRadio", "rleRadio"}) {
    const auto* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_LE(widget->sizeHint().width(), widget->width()) << name;
  }
}

// A bigger font gives a proportionally bigger window with the same
// arrangement, as a larger system font does on Windows.
TEST(DialogLayout, FollowsTheFontInUse) {
  const QFont original = QApplication::font();
  QFont large = original;
  large.setPointSizeF(original.pointSizeF() * 2);
  QApplication::setFont(large);
  {
    ShellState state;
    MainWindow window(&state);
    EXPECT_GT(window.width(), 300);
    ExpectLayout(window, MAIN_TEMPLATE, 193, 73);
  }
  QApplication::setFont(original);
}

}  // namespace
}  // namespace quorvel::test
