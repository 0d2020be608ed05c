#pragma once

// Control and template ids of the main dialog and the About box. The .rc
// file, the Windows procedures, the Qt window and the shared dialog logic
// all use these numbers.

inline constexpr int IDD_MAIN = 129;
inline constexpr int IDD_ABOUT = 130;
inline constexpr int IDI_MAIN = 132;

inline constexpr int IDC_CONVERT = 1;  // also the dialog manager's default command
inline constexpr int IDC_ABOUT = 128;
inline constexpr int IDC_SELECT_FILES = 1000;
inline constexpr int IDC_COUNT_LABEL = 1003;
inline constexpr int IDC_STATUS = 1004;
inline constexpr int IDC_RESAMPLING = 1005;
inline constexpr int IDC_WIDTH = 1006;
inline constexpr int IDC_HEIGHT = 1007;
// The "Files Selected:" label, and the command the size fields send on
// Enter or Escape with their own id as the parameter.
inline constexpr int IDC_FILES_SELECTED_LABEL = 1008;
inline constexpr int IDC_SIZE_FIELD_CHECK = 1008;
inline constexpr int IDC_METHOD_LIST = 1009;
inline constexpr int IDC_UNCOMPRESSED = 1010;
inline constexpr int IDC_RLE = 1011;
inline constexpr int IDC_ABOUT_OK = 1;
inline constexpr int IDC_ABOUT_TEXT = 1011;
