#pragma once

// Builds a dialog's widgets from its template: one child widget per row,
// placed at the row's rectangle converted with the dialog font's base units,
// the dialog fixed at the template's size, and the tab order of the
// template. The widgets belong to the dialog.

#include <QList>
#include <QWidget>

#include "app/qt/dialog_templates.h"

// The widgets in template order, one per row of dialogTemplate.controls.
QList<QWidget*> DialogBuildFromTemplate(QWidget* dialog, const DialogTemplate& dialogTemplate);

// The widget of the first row with the given id, or null.
QWidget* DialogControlById(const DialogTemplate& dialogTemplate, const QList<QWidget*>& widgets,
                           int id);
