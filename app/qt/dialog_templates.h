#pragma once

// The two dialog templates the Windows program draws from its resources,
// here as data: every control with its id, kind, text and rectangle in
// dialog units, in template order (which is also the tab order). The Qt
// window builds its widgets from these rows; each widget's objectName is the
// row's name. The rows are generated from resources/quorvel.rc while the
// program is built (tools/dialog_tables, library quorvel_dialog_templates).

#include <span>

// A rectangle of a dialog template, in dialog units.
struct DialogUnitRect {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
};

enum class DialogControlKind {
  PushButton,
  DefaultPushButton,
  Label,
  CheckBoxTextLeft,
  Edit,
  ListBox,
  GroupBox,
  RadioButton,
  WrappingLabel,
};

struct DialogControlTemplate {
  int id;  // -1 for the controls nobody addresses
  DialogControlKind kind;
  const char* name;
  const char* text;
  DialogUnitRect rect;
};

struct DialogTemplate {
  const char* caption;
  DialogUnitRect clientRect;
  std::span<const DialogControlTemplate> controls;
};

extern const DialogTemplate MAIN_DIALOG_TEMPLATE;   // template 129, IDD_MAIN
extern const DialogTemplate ABOUT_DIALOG_TEMPLATE;  // template 130, IDD_ABOUT
