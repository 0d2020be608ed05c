#pragma once

// Drives the window's file dialog as a user would: the folder opened, the
// names entered in the name field, Open (or Cancel) clicked.

#include <QFileDialog>
#include <QPushButton>
#include <QString>
#include <functional>

namespace quorvel::test {

// Enters names (one name, or several in double quotes) and clicks Open once
// the dialog has found them in its folder.
void AcceptNamesInFileDialog(QFileDialog* dialog, const QString& names);

void CancelFileDialog(QFileDialog* dialog);

// Clicks selectButton and hands the file dialog that opens, already showing
// folder, to drive. Returns the number of modal dialogs that opened (1 when
// all went well); a dialog still open after drive is cancelled.
int RunFileDialog(QPushButton* selectButton, const QString& folder,
                  const std::function<void(QFileDialog*)>& drive);

}  // namespace quorvel::test
