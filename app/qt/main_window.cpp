#include "app/qt/main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "app/dialog_ids.h"
#include "app/file_selection.h"
#include "app/qt/about_box.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/message_box.h"
#include "app/qt/selection_folders.h"
#include "app/qt/window_icon.h"

namespace {

// The events by which a user acts on a control. While a batch runs they are
// dropped before any widget sees them, so no control changes under it.
bool IsUserInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
      return true;
    default:
      return false;
  }
}

// Qt's own file dialog opens at a size where a size of some hundred KiB or a
// modification date is cut to "34....". Its detail columns follow their
// contents and the name takes what is left, in a dialog wide enough for all
// of them. Qt builds those widgets only when it shows its own dialog, so the
// sizes are set when it is first shown; a desktop's dialog is left alone.
class FileDialogColumnsFitter : public QObject {
 public:
  explicit FileDialogColumnsFitter(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Show) {
      dialog_->removeEventFilter(this);
      Fit();
    }
    return false;
  }

 private:
  void Fit() {
    const QFontMetrics metrics(dialog_->font());
    dialog_->resize(std::max(dialog_->width(), metrics.averageCharWidth() * 110),
                    std::max(dialog_->height(), metrics.height() * 28));
    auto* details = dialog_->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details == nullptr) return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }

  QFileDialog* dialog_;
};

bool IsFieldCheckKey(const QKeyEvent* key) {
  return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
         key->key() == Qt::Key_Escape;
}

}  // namespace

MainWindow::MainWindow(ShellState* state, QWidget* parent) : QDialog(parent), state_(state) {
  controls_ = DialogBuildFromTemplate(this, MAIN_DIALOG_TEMPLATE);

  for (int id :
       {IDC_CONVERT, IDC_SELECT_FILES, IDC_RESAMPLING, IDC_ABOUT, IDC_UNCOMPRESSED, IDC_RLE}) {
    ConnectButton(id);
  }
  // A single-selection list lets Ctrl+click clear its selection; the method
  // list always has one row chosen, as its Windows counterpart does.
  auto* methods = static_cast<QListWidget*>(Control(IDC_METHOD_LIST));
  connect(methods, &QListWidget::itemSelectionChanged, this, [methods] {
    if (methods->selectedItems().isEmpty() && methods->currentItem()) {
      methods->currentItem()->setSelected(true);
    }
  });
  // Every widget inside the window, the list's viewport and scroll bars
  // among them, passes its events through the busy gate and the size-field
  // keys below.
  for (QWidget* widget : findChildren<QWidget*>()) {
    widget->installEventFilter(this);
    // A drop anywhere on the window is a drop of files on the window: the
    // fields would otherwise take a file manager's drag as text.
    widget->setAcceptDrops(false);
  }
  setAcceptDrops(true);

  // The initialisation's false means no control gets the first focus; Qt
  // would hand it to the first one on activation unless the window itself
  // already holds it.
  if (!MainDialogInit(this, state_)) setFocus(Qt::OtherFocusReason);
}

void MainWindow::reject() {}

void MainWindow::SelectPaths(const QStringList& paths) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(paths.size()));
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    names.push_back(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
  }
  QtSelectionFolders folders;
  MainDialogSelectPaths(this, state_, names, '/', &folders);
}

PlatformWindow MainWindow::Window() {
  return static_cast<QWidget*>(this);
}

void MainWindow::GetControlText(int id, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return;
  QString text;
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    text = edit->text();
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    text = label->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    text = button->text();
  }
  const QByteArray bytes = text.toLocal8Bit();
  const size_t length =
      std::min(static_cast<size_t>(bytes.size()), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, bytes.constData(), length);
  buffer[length] = '\0';
}

void MainWindow::SetControlText(int id, const char* text) {
  const QString value = QString::fromLocal8Bit(text ? text : "");
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(value);
    // The batch loop does not return to the event loop between files, so
    // the status line is painted now or not until the batch ends.
    label->repaint();
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(value);
  }
}

int MainWindow::GetMethodRow() {
  auto* methods = static_cast<QListWidget*>(Control(IDC_METHOD_LIST));
  const QList<QListWidgetItem*> selected = methods->selectedItems();
  return selected.isEmpty() ? -1 : methods->row(selected.first());
}

void MainWindow::ShowMessage(const char* text, PlatformMessageIcon icon) {
  ShowQtMessageBox(this, text, QUORVEL_MESSAGE_CAPTION, icon);
}

void MainWindow::SetDialogIcon(int) {
  setWindowIcon(QuorvelWindowIcon());
}

void MainWindow::EnableControl(int id, bool enabled) {
  if (QWidget* control = Control(id)) control->setEnabled(enabled);
}

void MainWindow::SetButtonChecked(int id, bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  if (button == nullptr) return;
  const QSignalBlocker quiet(button);
  button->setChecked(checked);
}

void MainWindow::SetMethodList(std::span<const char* const> rows, int selectedRow) {
  auto* methods = static_cast<QListWidget*>(Control(IDC_METHOD_LIST));
  methods->clear();
  for (const char* row : rows) methods->addItem(QString::fromLocal8Bit(row));
  methods->setCurrentRow(selectedRow);
}

void MainWindow::FocusDialog() {
  setFocus(Qt::OtherFocusReason);
}

void MainWindow::CloseDialog(int result) {
  done(result);
}

int MainWindow::ChooseFiles(SelectedFileList* chosen) {
  // The desktop's own dialog where the platform theme or the portal offers
  // one; Qt's dialog otherwise, sized so its columns show their texts whole.
  // A test finds the dialog by this name and drives Qt's.
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("selectFilesDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter(
      QStringLiteral("%1 (%2)").arg(QString::fromLatin1(SELECT_FILES_FILTER_LABEL),
                                    QString::fromLatin1(SELECT_FILES_FILTER_PATTERN)));
  dialog.selectFile(QString::fromLatin1(SELECT_FILES_INITIAL_NAME));
  new FileDialogColumnsFitter(&dialog);
  if (dialog.exec() != QDialog::Accepted) return SELECT_FILES_CANCELLED;

  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return SELECT_FILES_CANCELLED;
  SelectedFileList paths;
  paths.reserve(static_cast<size_t>(files.size()));
  for (const QString& file : files) paths.push_back(QFile::encodeName(file).toStdString());
  *chosen = std::move(paths);
  return SELECT_FILES_OK;
}

void MainWindow::RunAboutBox() {
  AboutBox about(this);
  about.exec();
}

bool MainWindow::event(QEvent* event) {
  if (IsUserInput(event) && !MainDialogAccepts(state_)) return true;
  return QDialog::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event) && !MainDialogAccepts(state_)) return true;
  if (IsSizeField(watched) &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (IsFieldCheckKey(key)) {
      // The press is kept from the dialog (no default button, no reject);
      // the release checks the field, once however long the key was held.
      if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
        RunCommand(IDC_SIZE_FIELD_CHECK, watched == Control(IDC_WIDTH) ? IDC_WIDTH : IDC_HEIGHT);
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (MainDialogClose(this, state_)) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppableFiles(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  // A batch may have started since the drag came in.
  if (DroppableFiles(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QStringList files = DroppableFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  SelectPaths(files);
}

QStringList MainWindow::DroppableFiles(const QMimeData* data) const {
  QStringList files;
  if (data == nullptr || !MainDialogAccepts(state_) || !data->hasUrls()) return files;
  // Only what is on this machine's file system: a web address or a file of
  // a remote share that the desktop has not mounted has no path to open.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files.append(url.toLocalFile());
  }
  return files;
}

QWidget* MainWindow::Control(int id) const {
  return DialogControlById(MAIN_DIALOG_TEMPLATE, controls_, id);
}

void MainWindow::ConnectButton(int id) {
  auto* button = qobject_cast<QAbstractButton*>(Control(id));
  connect(button, &QAbstractButton::clicked, this, [this, id] { RunCommand(id, 0); });
}

void MainWindow::RunCommand(int id, intptr_t param) {
  // The batch runs inside the command, the event loop waiting: the wait
  // cursor shows that clicks are not taken. Message boxes put the arrow
  // back while they wait for the user.
  const bool converting = id == IDC_CONVERT && state_->selectedCount != 0;
  if (converting) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool handled = MainDialogCommand(this, state_, static_cast<uint32_t>(id), param);
  if (converting) QGuiApplication::restoreOverrideCursor();
  if (!handled) ShowSettingsOnButtons();
}

void MainWindow::ShowSettingsOnButtons() {
  SetButtonChecked(IDC_RESAMPLING, state_->settings.resample != 0);
  SetButtonChecked(state_->settings.rleOutput ? IDC_RLE : IDC_UNCOMPRESSED, true);
}

bool MainWindow::IsSizeField(QObject* object) const {
  return object == Control(IDC_WIDTH) || object == Control(IDC_HEIGHT);
}
