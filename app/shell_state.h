#pragma once

// The shell's program-wide values. A front-end keeps one ShellState for the
// life of its window; the command-line tool keeps one per worker so files can
// be converted side by side.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_bitmap.h"

class BatchMemoryGate;

struct ConversionSettings {
  int32_t resample = 0;  // the "Resampling" check box
  // Last values read from the width and height fields. The command-line
  // tool may leave one of them 0: that side then follows the image's
  // aspect ratio (BatchKeepAspect).
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  int32_t resampleMethod = 0;  // 0 "Bilinear", 1 "Anisotropy HQ"
  int32_t rleOutput = 1;       // 1: type 10 (RLE), 0: type 2
  // The TGA road refuses an image that will not be 32-bit from its header,
  // before inflating it, as the import would refuse its bitmap; set (the
  // command-line tool's --all-types), every type is decoded into a 32-bit
  // bitmap (PngCreateBitmap32) and goes on to the import.
  bool acceptAllTypes = false;
  // Images of more pixels than this are refused from their header; 0: no
  // limit beyond the pixel grid's.
  uint64_t maxPixels = 0;
  // The TGA road without a bitmap: the decoder writes the rows straight into
  // the pixel grid, bottom-up, with the same checks, messages and bytes
  // (the command-line tool). Unset, the rows go into a bitmap that is then
  // imported into the grid, as the window programs do it.
  bool rowsIntoGrid = false;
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
  // Shared by the states that convert side by side; null: nothing shared.
  BatchMemoryGate* memoryGate = nullptr;
};
