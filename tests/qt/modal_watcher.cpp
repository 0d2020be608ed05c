#include "tests/qt/modal_watcher.h"

#include <QApplication>
#include <utility>

namespace quorvel::test {

ModalWatcher::ModalWatcher(Handler handler) : handler_(std::move(handler)) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start();
}

ModalWatcher::~ModalWatcher() {
  timer_.stop();
}

void ModalWatcher::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  // Each dialog goes to the handler once, also while the handler is still
  // busy with it; a dialog that opens meanwhile (over the one being handled)
  // is handed over from the nested loop.
  handled_.removeAll(QPointer<QWidget>());
  if (handled_.contains(modal)) return;
  handled_.append(modal);
  ++seen_;
  handler_(modal);
}

}  // namespace quorvel::test
