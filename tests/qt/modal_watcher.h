#pragma once

// Drives the modal dialogs a test provokes. The window under test runs its
// message boxes, file dialog and About box with exec(), which returns only
// once the dialog is dismissed; a ModalWatcher polls from inside that nested
// event loop and hands every new modal widget to the test's handler, which
// reads it and dismisses it.

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace quorvel::test {

class ModalWatcher {
 public:
  using Handler = std::function<void(QWidget* modal)>;

  explicit ModalWatcher(Handler handler);
  ~ModalWatcher();

  ModalWatcher(const ModalWatcher&) = delete;
  ModalWatcher& operator=(const ModalWatcher&) = delete;

  // Modal widgets handed to the handler so far.
  int seen() const { return seen_; }

 private:
  void Poll();

  Handler handler_;
  QTimer timer_;
  QList<QPointer<QWidget>> handled_;
  int seen_ = 0;
};

}  // namespace quorvel::test
