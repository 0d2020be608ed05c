// Every control of both windows stands at its dialog-unit rectangle,
// converted the way Windows converts dialog units for the window's font.
// The rectangles come from the check table that the build writes from the
// templates of resources/quorvel.rc, apart from the rows the window is built
// from, so a slip in either the rows or their placing shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_ids.h"
#include "app/qt/about_box.h"
#include "app/qt/dialog_units.h"
#include "app/qt/main_window.h"
#include "app/shell_state.h"

namespace quorvel::test {
namespace {

struct Placement {
  std::string name;
  int x, y, cx, cy;  // dialog units
};

struct ExpectedTemplate {
  int cx = 0, cy = 0;  // the client area, dialog units
  std::vector<Placement> controls;
};

// Template id as the check table gives it (QUORVEL_DIALOG_CHECK_TABLE).
void ReadExpectedTemplate(int id, ExpectedTemplate* expected) {
  QFile file(QString::fromUtf8(QUORVEL_DIALOG_CHECK_TABLE));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << QUORVEL_DIALOG_CHECK_TABLE;
  const QJsonDocument table = QJsonDocument::fromJson(file.readAll());
  for (const QJsonValue dialog : table.object().value("dialogs").toArray()) {
    if (dialog["id"].toInt() != id) continue;
    const QJsonArray rect = dialog["rect"].toArray();
    expected->cx = rect[2].toInt();
    expected->cy = rect[3].toInt();
    for (const QJsonValue control : dialog["controls"].toArray()) {
      const QJsonArray r = control["rect"].toArray();
      expected->controls.push_back({control["name"].toString().toStdString(), r[0].toInt(),
                                    r[1].toInt(), r[2].toInt(), r[3].toInt()});
    }
  }
  ASSERT_FALSE(expected->controls.empty()) << "template " << id;
}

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

void ExpectLayout(const QWidget& window, int templateId) {
  ExpectedTemplate expected;
  ASSERT_NO_FATAL_FAILURE(ReadExpectedTemplate(templateId, &expected));
  const int cx = expected.cx;
  const int cy = expected.cy;
  const BaseUnits base = BaseUnitsOf(window);
  ASSERT_GT(base.x, 0);
  ASSERT_GT(base.y, 0);
  EXPECT_EQ(window.size(), QSize(Scale(cx, base.x, 4), Scale(cy, base.y, 8)))
      << "base units " << base.x << "x" << base.y;
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  for (const Placement& p : expected.controls) {
    const auto* widget = window.findChild<QWidget*>(QString::fromStdString(p.name));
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
  ExpectLayout(window, IDD_MAIN);
}

TEST(DialogLayout, AboutBoxControlsStandAtTheirDialogUnits) {
  AboutBox about(nullptr);
  ExpectLayout(about, IDD_ABOUT);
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
    ExpectLayout(window, IDD_MAIN);
  }
  QApplication::setFont(original);
}

}  // namespace
}  // namespace quorvel::test
