#pragma once

// The shell's program-wide values. A front-end keeps one ShellState for the
// life of its window; the command-line tool keeps one per worker so files can
// be converted side by side.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_bitmap.h"

struct ConversionSettings {
  int32_t resample = 0;  // the "Resampling" check box
  // Last values read from the width and height fields. The command-line
  // tool may leave one of them 0: that side then follows the image's
  // aspect ratio (BatchKeepAspect).
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  int32_t resampleMethod = 0;  // 0 "Bilinear", 1 "Anisotropy HQ"
  int32_t rleOutput = 1;       // 1: type 10 (RLE), 0: type 2
  // Grey, RGB and palette images are converted to 32 bits too, instead of
  // being refused (the command-line tool's --all-types).
  bool acceptAllTypes = false;
};

inline constexpr int32_t RESAMPLE_BILINEAR = 0;
inline constexpr int32_t RESAMPLE_AREA_AVERAGE = 1;

// The ordered full paths picked in the open-file dialog.
using SelectedFileList = std::vector<std::string>;

struct ShellState {
  ConversionSettings settings;
  SelectedFileList selectedFiles;
  uint32_t selectedCount = 0;  // entries of selectedFiles as last counted
  int32_t busy = 0;            // 1 from the start of a batch until "Completed!" is dismissed
  PlatformBitmap currentBitmap = nullptr;  // the bitmap of the file being converted
};
