#pragma once

// The main window of the Linux program: template 129 drawn in Qt widgets.
// It maps Qt's events onto the shared dialog logic (MainDialogInit,
// MainDialogCommand, MainDialogClose) and carries out the logic's
// MainDialogUi operations on its widgets; it decides nothing itself.

#include <QDialog>
#include <QList>
#include <QStringList>
#include <cstdint>

#include "app/main_dialog_logic.h"

class QAbstractButton;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QMimeData;

class MainWindow : public QDialog, public MainDialogUi {
  Q_OBJECT

 public:
  // state must outlive the window; the window initialises it as the
  // dialog's start values say.
  explicit MainWindow(ShellState* state, QWidget* parent = nullptr);

  // Escape reaches QDialog as a reject request; the main window ignores it.
  void reject() override;

  // Files and folders dropped on the window or named on the command line
  // become the selection (MainDialogSelectPaths); relative paths are taken
  // against the current folder.
  void SelectPaths(const QStringList& paths);

  PlatformWindow Window() override;
  void GetControlText(int id, char* buffer, int capacity) override;
  void SetControlText(int id, const char* text) override;
  int GetMethodRow() override;
  void ShowMessage(const char* text, PlatformMessageIcon icon) override;
  void SetDialogIcon(int iconId) override;
  void EnableControl(int id, bool enabled) override;
  void SetButtonChecked(int id, bool checked) override;
  void SetMethodList(std::span<const char* const> rows, int selectedRow) override;
  void FocusDialog() override;
  void CloseDialog(int result) override;
  int ChooseFiles(SelectedFileList* chosen) override;
  void RunAboutBox() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* Control(int id) const;
  void ConnectButton(int id);
  void RunCommand(int id, intptr_t param);
  // After a click the logic declined, puts the self-toggling buttons back
  // to the settings they show.
  void ShowSettingsOnButtons();
  bool IsSizeField(QObject* object) const;
  // The local files of a drag; empty when it carries none or a batch runs.
  QStringList DroppableFiles(const QMimeData* data) const;

  ShellState* state_;
  QList<QWidget*> controls_;
};
