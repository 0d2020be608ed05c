#include "app/qt/dialog_builder.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

namespace {

QLabel* MakeLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Static texts show file names and numbers; nothing in them is markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QWidget* MakeControl(const DialogControlTemplate& row, QWidget* parent) {
  const QString text = QString::fromUtf8(row.text);
  switch (row.kind) {
    case DialogControlKind::PushButton:
      return new QPushButton(text, parent);
    case DialogControlKind::DefaultPushButton: {
      auto* button = new QPushButton(text, parent);
      button->setDefault(true);
      return button;
    }
    case DialogControlKind::Label:
      return MakeLabel(text, parent);
    case DialogControlKind::WrappingLabel: {
      QLabel* label = MakeLabel(text, parent);
      label->setWordWrap(true);
      return label;
    }
    case DialogControlKind::CheckBoxTextLeft: {
      auto* box = new QCheckBox(text, parent);
      // Right to left puts the box at the right end and its text before it.
      box->setLayoutDirection(Qt::RightToLeft);
      return box;
    }
    case DialogControlKind::Edit:
      return new QLineEdit(text, parent);
    case DialogControlKind::ListBox: {
      auto* list = new QListWidget(parent);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      return list;
    }
    case DialogControlKind::GroupBox: {
      auto* group = new QGroupBox(text, parent);
      group->setFocusPolicy(Qt::NoFocus);
      return group;
    }
    case DialogControlKind::RadioButton:
      return new QRadioButton(text, parent);
  }
  return MakeLabel(text, parent);
}

}  // namespace

QList<QWidget*> DialogBuildFromTemplate(QWidget* dialog, const DialogTemplate& dialogTemplate) {
  const DialogBaseUnits base = DialogUnitsBaseForFont(dialog->font());
  dialog->setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
  dialog->setFixedSize(DialogUnitsToPixels(dialogTemplate.clientRect, base).size());

  QList<QWidget*> widgets;
  QWidget* previousTabStop = nullptr;
  for (const DialogControlTemplate& row : dialogTemplate.controls) {
    QWidget* widget = MakeControl(row, dialog);
    widget->setObjectName(QString::fromUtf8(row.name));
    widget->setGeometry(DialogUnitsToPixels(row.rect, base));
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    }
    widgets.append(widget);
  }
  return widgets;
}

QWidget* DialogControlById(const DialogTemplate& dialogTemplate, const QList<QWidget*>& widgets,
                           int id) {
  for (qsizetype i = 0; i < widgets.size(); ++i) {
    if (dialogTemplate.controls[i].id == id) return widgets[i];
  }
  return nullptr;
}
