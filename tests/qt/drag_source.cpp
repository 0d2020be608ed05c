// qt-drag-source: a test-only drag source for the X display. It shows a
// small window titled "quorvel drag source"; a press of the left button in
// it starts a drag of the files named on the command line (as file URLs,
// text/uri-list, the form file managers offer), which the test then moves
// with real pointer input onto the window under test and releases there.
// The drag runs the toolkit's own XDND protocol, so the receiving window
// sees a drop exactly as from a file manager. Prints "ready" once the window
// is shown and "dropped <action>" when the drag has ended, and exits two
// seconds later.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("quorvel drag source"));
    setFixedSize(120, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* data = new QMimeData;
    data->setUrls(urls_);
    // On the heap and left to Qt: the drop's data is read from it after exec
    // has returned.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    std::printf("dropped %d\n", static_cast<int>(action));
    std::fflush(stdout);
    // The receiver asks for the data once the drop has reached it, and may
    // still be asking when the drag has ended here: the data is given for a
    // while longer before the program ends.
    QTimer::singleShot(2000, qApp, &QApplication::quit);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QList<QUrl> urls;
  for (const QString& argument : QApplication::arguments().mid(1)) {
    // A "url:" prefix passes a URL as it stands, for drops of files that
    // are not local.
    if (argument.startsWith(QStringLiteral("url:"))) {
      urls.append(QUrl(argument.mid(4)));
    } else {
      urls.append(QUrl::fromLocalFile(argument));
    }
  }
  DragSource source(urls);
  source.move(0, 0);
  source.show();
  std::printf("ready\n");
  std::fflush(stdout);
  return application.exec();
}
