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
#include <algorithm>

#include "app/qt/dialog_units.h"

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

// The texts whose boxes are fixed by the template and drawn by Qt at the
// width of their text: labels, the check box and the radio buttons.
bool TextsFit(const DialogTemplate& dialogTemplate, const QList<QWidget*>& widgets,
              const DialogBaseUnits& base) {
  for (qsizetype i = 0; i < widgets.size(); ++i) {
    const DialogControlTemplate& row = dialogTemplate.controls[i];
    if (row.kind != DialogControlKind::Label && row.kind != DialogControlKind::CheckBoxTextLeft &&
        row.kind != DialogControlKind::RadioButton) {
      continue;
    }
    if (widgets[i]->sizeHint().width() > DialogUnitsToPixels(row.rect, base).width()) return false;
  }
  return true;
}

// The templates were drawn for a Windows dialog font, whose words are
// narrow for its average letter; a desktop font such as DejaVu Sans fills
// the same dialog units with wider words and cuts "RLE Compressed TGA" off.
// The layout keeps the window font's base units, and the controls draw
// their texts in that font narrowed a percent at a time, down to 70
// percent, until every text fits (the narrowest stays when none does).
constexpr int CONTROL_FONT_WIDEST_STRETCH = 100;
constexpr int CONTROL_FONT_NARROWEST_STRETCH = 70;

void NarrowTextsToFit(const QFont& windowFont, const DialogTemplate& dialogTemplate,
                      const QList<QWidget*>& widgets, const DialogBaseUnits& base) {
  QFont font = windowFont;
  for (int stretch = CONTROL_FONT_WIDEST_STRETCH; stretch >= CONTROL_FONT_NARROWEST_STRETCH;
       --stretch) {
    font.setStretch(stretch);
    for (QWidget* widget : widgets) widget->setFont(font);
    if (TextsFit(dialogTemplate, widgets, base)) return;
  }
}

}  // namespace

QList<QWidget*> DialogBuildFromTemplate(QWidget* dialog, const DialogTemplate& dialogTemplate) {
  dialog->setWindowTitle(QString::fromUtf8(dialogTemplate.caption));

  QList<QWidget*> widgets;
  QWidget* previousTabStop = nullptr;
  for (const DialogControlTemplate& row : dialogTemplate.controls) {
    QWidget* widget = MakeControl(row, dialog);
    widget->setObjectName(QString::fromUtf8(row.name));
    if (widget->focusPolicy() & Qt::TabFocus) {
      if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    }
    widgets.append(widget);
  }

  const DialogBaseUnits base = DialogUnitsBaseForFont(dialog->font());
  NarrowTextsToFit(dialog->font(), dialogTemplate, widgets, base);
  dialog->setFixedSize(DialogUnitsToPixels(dialogTemplate.clientRect, base).size());
  for (qsizetype i = 0; i < widgets.size(); ++i) {
    widgets[i]->setGeometry(DialogUnitsToPixels(dialogTemplate.controls[i].rect, base));
  }
  return widgets;
}

QWidget* DialogControlById(const DialogTemplate& dialogTemplate, const QList<QWidget*>& widgets,
                           int id) {
  const qsizetype count =
      std::min(widgets.size(), static_cast<qsizetype>(dialogTemplate.controls.size()));
  for (qsizetype i = 0; i < count; ++i) {
    if (dialogTemplate.controls[i].id == id) return widgets[i];
  }
  return nullptr;
}
