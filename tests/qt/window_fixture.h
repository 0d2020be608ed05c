#pragma once

// A shown main window over a fresh ShellState, and a typed lookup of its
// widgets by the names the window gives them.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <QWidget>
#include <memory>
#include <ostream>

#include "app/qt/main_window.h"
#include "app/shell_state.h"

// Lets GoogleTest print Qt strings (and lists of them) as text.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quorvel::test {

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<MainWindow>(&state_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  template <class Widget>
  Widget* Find(const char* name) {
    auto* widget = window_->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  ShellState state_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace quorvel::test
