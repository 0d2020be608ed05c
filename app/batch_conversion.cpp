#include "app/batch_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/batch_same_output.h"
#include "app/dialog_ids.h"
#include "app/output_path.h"
#include "app/size_field.h"
#include "image/image_resize.h"
#include "image/pixel_image_owner.h"
#include "platform/platform_error.h"
#include "platform/platform_file.h"
#include "png/png_decoder.h"
#include "png/png_decoder_owner.h"
#include "tga/tga_writer.h"

namespace {

// The file's bitmap lives from a successful load to the end of its road; it
// is deleted on every way out, and never carried to the next file.
class CurrentBitmap {
 public:
  CurrentBitmap(ConversionUi* ui, ShellState* state) : ui_(ui), state_(state) {}
  ~CurrentBitmap() {
    ui_->DeleteBitmap(state_->currentBitmap);
    state_->currentBitmap = nullptr;
  }
  CurrentBitmap(const CurrentBitmap&) = delete;
  CurrentBitmap& operator=(const CurrentBitmap&) = delete;

 private:
  ConversionUi* ui_;
  ShellState* state_;
};

void ShowPathMessage(ConversionUi* ui, const char* format, const char* path) {
  char text[BATCH_MESSAGE_CAPACITY];
  BatchFormatPathMessage(text, sizeof text, format, path);
  ui->ShowMessage(text, PlatformMessageIcon::Error);
}

void ShowProgress(ConversionUi* ui, uint32_t index, uint32_t count) {
  char status[BATCH_STATUS_CAPACITY];
  snprintf(status, sizeof status, BATCH_STATUS_FORMAT, index, count);
  ui->SetControlText(IDC_STATUS, status);
}

// Refuses an output path that cannot be used, once the file has been
// decoded and imported, where the loop has always judged it: none derived
// (a path of four characters or fewer is passed over silently), one too
// long for the buffer (never cut to a name that may belong to another
// file), and one that names the input itself, which the write would
// destroy.
int CheckOutputPath(ConversionUi* ui, const char* path, const char* outputPath, int derived,
                    const char* writeFailedFormat) {
  if (derived == OUTPUT_PATH_TOO_SHORT) return BATCH_FILE_PATH_TOO_SHORT;
  if (derived != OUTPUT_PATH_OK || outputPath == nullptr) {
    ShowPathMessage(ui, writeFailedFormat, path);
    return BATCH_FILE_PATH_TOO_LONG;
  }
  if (PlatformSamePath(path, outputPath)) {
    ShowPathMessage(ui, BATCH_OVERWRITES_INPUT_FORMAT, path);
    return BATCH_FILE_OVERWRITES_INPUT;
  }
  return BATCH_FILE_CONVERTED;
}

int Ended(BatchFileOutcome* outcome, int result) {
  if (outcome != nullptr) outcome->result = result;
  return result;
}

// Runs the resampler the settings name. False when it ran on sizes it
// accepts and still left the image at its old size: the only way that
// happens is a new pixel grid that could not be allocated.
bool ResizeAsSet(PixelImage* image, const ConversionSettings& settings) {
  int32_t targetWidth = settings.targetWidth;
  int32_t targetHeight = settings.targetHeight;
  BatchKeepAspect(image->width, image->height, &targetWidth, &targetHeight);
  const auto width = static_cast<int16_t>(targetWidth);
  const auto height = static_cast<int16_t>(targetHeight);
  switch (settings.resampleMethod) {
    case RESAMPLE_BILINEAR:
      ResizeBilinear(image, width, height);
      break;
    case RESAMPLE_AREA_AVERAGE:
      ResizeAreaAverage(image, width, height);
      break;
    default:
      return true;
  }
  if (!SizeFieldIsValid(targetWidth) || !SizeFieldIsValid(targetHeight)) return true;
  return image->width == width && image->height == height;
}

int32_t ReadSizeField(ConversionUi* ui, int id) {
  char text[SIZE_FIELD_TEXT_CAPACITY] = {};
  ui->GetControlText(id, text, static_cast<int>(sizeof text));
  text[sizeof text - 1] = '\0';
  const int32_t value = ParseSizeField(text);
  if (!SizeFieldIsValid(value)) ui->SetControlText(id, SIZE_FIELD_ERROR_TEXT);
  return value;
}

}  // namespace

void BatchFormatPathMessage(char* buffer, size_t capacity, const char* format, const char* path) {
  if (buffer == nullptr || capacity == 0) return;
  buffer[0] = '\0';
  if (format == nullptr) return;
  const int length = snprintf(buffer, capacity, format, path != nullptr ? path : "");
  if (length < 0) {
    buffer[0] = '\0';
    return;
  }
  // snprintf has cut the text at capacity - 1 bytes; make the cut visible.
  constexpr char ELLIPSIS[] = "...";
  constexpr size_t ELLIPSIS_LENGTH = sizeof ELLIPSIS - 1;
  if (static_cast<size_t>(length) >= capacity && capacity > ELLIPSIS_LENGTH) {
    memcpy(buffer + capacity - 1 - ELLIPSIS_LENGTH, ELLIPSIS, ELLIPSIS_LENGTH);
  }
}

void BatchKeepAspect(int32_t width, int32_t height, int32_t* targetWidth, int32_t* targetHeight) {
  if ((*targetWidth == 0) == (*targetHeight == 0) || width < 1 || height < 1) return;
  // The free side is the given one scaled by the image's ratio, rounded to
  // the nearest pixel, in 64 bits so no product wraps.
  const bool widthGiven = *targetWidth != 0;
  const int64_t given = widthGiven ? *targetWidth : *targetHeight;
  const int64_t along = widthGiven ? width : height;
  const int64_t across = widthGiven ? height : width;
  int64_t side = (2 * given * across + along) / (2 * along);
  if (side < SIZE_FIELD_MIN) side = SIZE_FIELD_MIN;
  if (side > SIZE_FIELD_MAX) side = SIZE_FIELD_MAX;
  (widthGiven ? *targetHeight : *targetWidth) = static_cast<int32_t>(side);
}

bool LoadPngAsBitmap(ConversionUi* ui, ShellState* state, const char* path,
                     BatchFileOutcome* outcome) {
  state->currentBitmap = nullptr;
  PngDecoderOwner decoder;
  const char* failure = nullptr;
  int step = BATCH_STEP_NONE;
  PlatformClearLastError();
  if (!PngLoadFile(decoder.get(), path)) {
    failure = BATCH_LOAD_FAILED_FORMAT;
    step = BATCH_STEP_LOAD;
  } else if (!PngDecode(decoder.get())) {
    failure = BATCH_DECODE_FAILED_FORMAT;
    step = BATCH_STEP_DECODE;
  } else {
    state->currentBitmap =
        state->settings.acceptAllTypes
            ? PngCreateBitmap32(decoder.get(), ui->Window())
            : PngCreateBitmap(decoder.get(), ui->Window(), PNG_FORMAT_DEFAULT, 0);
    if (state->currentBitmap == nullptr) {
      failure = BATCH_BITMAP_FAILED_FORMAT;
      step = BATCH_STEP_BITMAP;
    }
  }
  if (failure != nullptr) {
    if (outcome != nullptr) {
      outcome->failedStep = step;
      outcome->decoderError = decoder.get()->error;
      outcome->systemError = decoder.get()->error == PNG_ERROR_FILE_IO ? PlatformLastError() : 0;
    }
    ShowPathMessage(ui, failure, path);
    return false;
  }
  return true;
}

// The road of one file to outputPath, whose derivation gave `derived`.
static int ConvertTo(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                     const char* outputPath, int derived, uint32_t index,
                     BatchFileOutcome* outcome) {
  if (!LoadPngAsBitmap(ui, state, path, outcome)) return Ended(outcome, BATCH_FILE_NOT_LOADED);
  const CurrentBitmap bitmap(ui, state);

  const int imported = ImportBitmap(image, state->currentBitmap);
  if (imported == IMPORT_ERROR_BIT_COUNT) {
    if (outcome != nullptr) {
      PlatformBitmapDescription description{};
      PlatformDescribeBitmap(state->currentBitmap, &description);
      outcome->bitCount = description.bmBitsPixel;
    }
    return Ended(outcome, BATCH_FILE_NOT_IMPORTED);
  }
  if (imported != IMPORT_OK) {
    ShowPathMessage(ui, BATCH_OUT_OF_MEMORY_FORMAT, path);
    return Ended(outcome, BATCH_FILE_OUT_OF_MEMORY);
  }

  ShowProgress(ui, index, state->selectedCount);

  const int checked = CheckOutputPath(ui, path, outputPath, derived, BATCH_WRITE_TGA_FAILED_FORMAT);
  if (checked != BATCH_FILE_CONVERTED) return Ended(outcome, checked);

  const ConversionSettings& settings = state->settings;
  if (settings.resample && !ResizeAsSet(image, settings)) {
    ShowPathMessage(ui, BATCH_OUT_OF_MEMORY_FORMAT, path);
    return Ended(outcome, BATCH_FILE_OUT_OF_MEMORY);
  }

  PlatformClearLastError();
  if (SaveTga(image, outputPath, settings.rleOutput) != TGA_OK) {
    if (outcome != nullptr) outcome->systemError = PlatformLastError();
    ShowPathMessage(ui, BATCH_WRITE_TGA_FAILED_FORMAT, outputPath);
    return Ended(outcome, BATCH_FILE_WRITE_FAILED);
  }
  if (outcome != nullptr) {
    outcome->width = image->width;
    outcome->height = image->height;
  }
  return Ended(outcome, BATCH_FILE_CONVERTED);
}

int BatchConvertFile(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                     uint32_t index) {
  char outputPath[OUTPUT_PATH_CAPACITY];
  const int derived = OutputPathFor(path, OUTPUT_EXTENSION_TGA, outputPath, sizeof outputPath);
  return ConvertTo(ui, state, image, path, outputPath, derived, index, nullptr);
}

int BatchConvertFileTo(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                       const char* outputPath, uint32_t index, BatchFileOutcome* outcome) {
  return ConvertTo(ui, state, image, path, outputPath, OUTPUT_PATH_OK, index, outcome);
}

int BatchExportBitmap(ConversionUi* ui, ShellState* state, const char* path, const char* outputPath,
                      uint32_t index, BatchBitmapWriter writer, const char* writeFailedFormat,
                      BatchFileOutcome* outcome) {
  if (!LoadPngAsBitmap(ui, state, path, outcome)) return Ended(outcome, BATCH_FILE_NOT_LOADED);
  const CurrentBitmap bitmap(ui, state);

  ShowProgress(ui, index, state->selectedCount);

  const int checked = CheckOutputPath(ui, path, outputPath, OUTPUT_PATH_OK, writeFailedFormat);
  if (checked != BATCH_FILE_CONVERTED) return Ended(outcome, checked);

  PlatformClearLastError();
  if (writer == nullptr || writer(state->currentBitmap, outputPath) != 0) {
    if (outcome != nullptr) outcome->systemError = PlatformLastError();
    ShowPathMessage(ui, writeFailedFormat, outputPath);
    return Ended(outcome, BATCH_FILE_WRITE_FAILED);
  }
  if (outcome != nullptr) {
    PlatformBitmapDescription description{};
    PlatformDescribeBitmap(state->currentBitmap, &description);
    outcome->width = description.bmWidth;
    outcome->height = description.bmHeight;
  }
  return Ended(outcome, BATCH_FILE_CONVERTED);
}

void ConvertSelectedFiles(ConversionUi* ui, ShellState* state) {
  PixelImageOwner image;
  if (state->selectedCount == 0) return;

  ConversionSettings& settings = state->settings;
  if (settings.resample) {
    // Both fields are read, and marked when invalid, before any message.
    settings.targetWidth = ReadSizeField(ui, IDC_WIDTH);
    settings.targetHeight = ReadSizeField(ui, IDC_HEIGHT);
    if (!SizeFieldIsValid(settings.targetWidth) || !SizeFieldIsValid(settings.targetHeight)) {
      ui->ShowMessage(BATCH_SIZE_ERROR_MESSAGE, PlatformMessageIcon::Error);
      return;
    }
    settings.resampleMethod = ui->GetMethodRow();
  }

  state->busy = 1;
  // The count is what the dialog last counted; the list bounds the walk too,
  // so a count that ran ahead of the list never reads past its end.
  const uint32_t count =
      static_cast<uint32_t>(std::min<size_t>(state->selectedCount, state->selectedFiles.size()));
  const std::vector<uint32_t> earlier = BatchEarlierSameOutputs(state->selectedFiles, count);
  for (uint32_t i = 0; i < count; ++i) {
    const char* path = state->selectedFiles[i].c_str();
    if (earlier[i] != BATCH_NO_EARLIER_FILE) {
      ShowPathMessage(ui, BATCH_SAME_OUTPUT_FORMAT, path);
      continue;
    }
    BatchConvertFile(ui, state, image.get(), path, i);
  }
  ui->SetControlText(IDC_STATUS, BATCH_IDLE_STATUS);
  ui->ShowMessage(BATCH_COMPLETED_MESSAGE, PlatformMessageIcon::Information);
  state->busy = 0;
}
