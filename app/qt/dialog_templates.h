#pragma once

// The two dialog templates the Windows program draws from its resources,
// here as data: every control with its id, kind, text and rectangle in
// dialog units, in template order (which is also the tab order). The Qt
// window builds its widgets from these rows; each widget's objectName is the
// row's name.

#include <span>

#include "app/dialog_ids.h"
#include "app/qt/dialog_units.h"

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

inline constexpr int DIALOG_UNUSED_ID = -1;

inline constexpr DialogControlTemplate MAIN_DIALOG_CONTROLS[] = {
    {IDC_CONVERT,
     DialogControlKind::DefaultPushButton,
     "convertButton",
     "Convert",
     {129, 44, 33, 26}},
    {IDC_SELECT_FILES,
     DialogControlKind::PushButton,
     "selectFilesButton",
     "Select Files",
     {2, 1, 83, 12}},
    {IDC_FILES_SELECTED_LABEL,
     DialogControlKind::Label,
     "filesSelectedLabel",
     "Files Selected:",
     {3, 17, 46, 8}},
    {IDC_COUNT_LABEL, DialogControlKind::Label, "countLabel", "0", {60, 17, 24, 8}},
    {IDC_STATUS,
     DialogControlKind::Label,
     "statusLabel",
     "- - - - - - - - - - - - - - - - - -",
     {3, 28, 82, 8}},
    {IDC_RESAMPLING,
     DialogControlKind::CheckBoxTextLeft,
     "resamplingCheckBox",
     "Resampling",
     {9, 44, 52, 8}},
    {IDC_WIDTH, DialogControlKind::Edit, "widthField", "", {3, 58, 26, 12}},
    {IDC_HEIGHT, DialogControlKind::Edit, "heightField", "", {42, 58, 26, 12}},
    {DIALOG_UNUSED_ID, DialogControlKind::Label, "timesLabel", "x", {33, 59, 8, 8}},
    {IDC_METHOD_LIST, DialogControlKind::ListBox, "methodList", "", {72, 44, 53, 26}},
    {DIALOG_UNUSED_ID, DialogControlKind::GroupBox, "outputGroup", "Output", {97, 0, 93, 40}},
    // A default push button in the template too; Qt keeps one default per
    // dialog, and that is Convert.
    {IDC_ABOUT, DialogControlKind::PushButton, "aboutButton", "About", {166, 44, 24, 26}},
    {IDC_UNCOMPRESSED,
     DialogControlKind::RadioButton,
     "uncompressedRadio",
     "Uncompressed TGA",
     {103, 11, 74, 9}},
    {IDC_RLE, DialogControlKind::RadioButton, "rleRadio", "RLE Compressed TGA", {103, 25, 80, 9}},
};

inline constexpr DialogControlTemplate ABOUT_DIALOG_CONTROLS[] = {
    {IDC_ABOUT_OK, DialogControlKind::DefaultPushButton, "okButton", "OK", {65, 56, 52, 12}},
    {IDC_ABOUT_TEXT, DialogControlKind::WrappingLabel, "aboutText", "", {5, 3, 108, 49}},
};

inline constexpr DialogTemplate MAIN_DIALOG_TEMPLATE = {
    "Quorvel free converter", {0, 0, 193, 73}, MAIN_DIALOG_CONTROLS};

inline constexpr DialogTemplate ABOUT_DIALOG_TEMPLATE = {
    "About", {0, 0, 119, 71}, ABOUT_DIALOG_CONTROLS};
