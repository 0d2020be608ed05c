#pragma once

// The About box: the unpacked About text and an OK button. OK and the close
// box end it with 1; Escape does nothing.

#include <QDialog>
#include <QList>

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* owner);

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QList<QWidget*> controls_;
};
