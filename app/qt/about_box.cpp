/*
 * Builds the About box from its template, finds text and button by id, and ends it through done(1)
 * from OK and close alike.
 */
#include "app/qt/about_box.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "app/about_text.h"
#include "app/dialog_ids.h"
#include "app/qt/dialog_builder.h"

AboutBox::AboutBox(QWidget* owner) : QDialog(owner) {
  controls_ = DialogBuildFromTemplate(this, ABOUT_DIALOG_TEMPLATE);
  auto* text =
      static_cast<QLabel*>(DialogControlById(ABOUT_DIALOG_TEMPLATE, controls_, IDC_ABOUT_TEXT));
  text->setText(QString::fromLocal8Bit(AboutText));
  auto* ok =
      static_cast<QPushButton*>(DialogControlById(ABOUT_DIALOG_TEMPLATE, controls_, IDC_ABOUT_OK));
  connect(ok, &QPushButton::clicked, this, [this] { done(1); });
}

// QDialog rejects on Escape; the About box ignores it.
void AboutBox::reject() {}

// QDialog's own handler would go through reject(), which does nothing here, and the box would stay
// open.
void AboutBox::closeEvent(QCloseEvent* event) {
  done(1);
  event->accept();
}
