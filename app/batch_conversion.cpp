#include "app/batch_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/batch_memory_gate.h"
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
#include "png/png_image_facts.h"
#include "png/png_rows32.h"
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

// The pixel grid keeps its sizes in signed 16 bits.
constexpr uint32_t GRID_MAX_SIDE = 32767;

// The roads a decoded image can take: as a bitmap into the pixel grid and a
// TGA file; straight into the grid (no bitmap) and a TGA file; or as a
// bitmap (the command-line tool's --bmp) into a file of its own.
enum class Road { Tga, Grid, Bitmap };

// The share of a shared memory budget that one file holds from its header
// to the end of its road.
class MemoryHold {
 public:
  explicit MemoryHold(BatchMemoryGate* gate) : gate_(gate) {}
  ~MemoryHold() {
    if (gate_ != nullptr && bytes_ != 0) gate_->Release(bytes_);
  }
  MemoryHold(const MemoryHold&) = delete;
  MemoryHold& operator=(const MemoryHold&) = delete;

  void Acquire(uint64_t bytes) {
    if (gate_ == nullptr || bytes == 0) return;
    gate_->Acquire(bytes);
    bytes_ = bytes;
  }

 private:
  BatchMemoryGate* gate_;
  uint64_t bytes_ = 0;
};

// What the file will hold at once, by its header: the inflated data and the
// bitmap, the grid road no bitmap; on the TGA roads also the pixel grid and
// the encoded file, and a resized grid with its encoding.
uint64_t RoadBytes(const PngImageFacts& facts, Road road, const ConversionSettings& settings) {
  uint64_t bytes = facts.rawBytes;
  if (road != Road::Grid) bytes += facts.bitmapBytes;
  if (road != Road::Bitmap) {
    const uint64_t pixels = uint64_t{facts.width} * facts.height;
    bytes += 2 * pixels * 4;
    // Every type as 32 bits: rows of up to 6 bytes a pixel unfiltered, and
    // on the TGA road a 32-bit bitmap beside them.
    if (settings.acceptAllTypes) bytes += pixels * (road == Road::Tga ? 4 + 6 : 6);
    if (settings.resample) {
      int32_t width = settings.targetWidth;
      int32_t height = settings.targetHeight;
      BatchKeepAspect(static_cast<int32_t>(facts.width), static_cast<int32_t>(facts.height), &width,
                      &height);
      bytes += 2 * uint64_t(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height) * 4;
    }
  }
  return bytes;
}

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
// decoded, where the loop has always judged it: none derived (`derived`,
// OutputPathFor's result: a path with no name to extend, or one too long
// for the buffer, which is never cut to a name that may belong to another
// file) and one that leads to the input itself, by its name or through a
// link, which the write would destroy.
int CheckOutputPath(ConversionUi* ui, const char* path, const char* outputPath, int derived,
                    const char* writeFailedFormat) {
  switch (derived) {
    case OUTPUT_PATH_OK:
      break;
    case OUTPUT_PATH_TOO_SHORT:
      ShowPathMessage(ui, writeFailedFormat, path);
      return BATCH_FILE_PATH_TOO_SHORT;
    default:
      ShowPathMessage(ui, writeFailedFormat, path);
      return BATCH_FILE_PATH_TOO_LONG;
  }
  if (PlatformSamePath(path, outputPath) || PlatformSameFile(path, outputPath)) {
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

namespace {

// What the header decides before anything is inflated: on the TGA road an
// image that will not be 32-bit gets the import's own message and one too
// large for the pixel grid a message naming the limit; on every road an
// image above the pixel limit is refused. Otherwise the file's share of the
// memory budget is taken. BATCH_FILE_CONVERTED when the road goes on.
int AdmitFromHeader(ConversionUi* ui, const ShellState* state, const PngDecoder* decoder,
                    const char* path, Road road, MemoryHold* hold, BatchFileOutcome* outcome) {
  PngImageFacts facts{};
  if (!PngDescribeLoaded(decoder, &facts)) return BATCH_FILE_CONVERTED;
  const ConversionSettings& settings = state->settings;
  const bool intoGrid = road != Road::Bitmap;
  if (intoGrid && !settings.acceptAllTypes && facts.bitmapBitsPerPixel != 32) {
    ImportRefuseBitCount(static_cast<int>(facts.bitmapBitsPerPixel));
    if (outcome != nullptr) outcome->bitCount = static_cast<int>(facts.bitmapBitsPerPixel);
    return BATCH_FILE_NOT_IMPORTED;
  }
  // Only the TGA roads put the image into the pixel grid.
  const bool beyondGrid = intoGrid && (facts.width > GRID_MAX_SIDE || facts.height > GRID_MAX_SIDE);
  const bool beyondLimit =
      settings.maxPixels != 0 && uint64_t{facts.width} * facts.height > settings.maxPixels;
  if (beyondGrid || beyondLimit) {
    if (outcome != nullptr) outcome->beyondPixelLimit = !beyondGrid;
    ShowPathMessage(ui, beyondGrid ? BATCH_TOO_LARGE_FORMAT : BATCH_PIXEL_LIMIT_FORMAT, path);
    return BATCH_FILE_TOO_LARGE;
  }
  hold->Acquire(RoadBytes(facts, road, settings));
  return BATCH_FILE_CONVERTED;
}

// The decode and then the bitmap's creation, by `make` (true on success):
// BATCH_STEP_NONE, or the step that failed.
template <typename Make>
int DecodeThen(PngDecoder* decoder, Make make) {
  if (!PngDecode(decoder)) return BATCH_STEP_DECODE;
  return make(decoder) ? BATCH_STEP_NONE : BATCH_STEP_BITMAP;
}

// LoadPngAsBitmap with the header's checks for the road between the load
// and the decode, and `decode` in place of the decode and the bitmap's
// creation: BATCH_STEP_NONE, or the step that failed.
template <typename Decode>
int LoadFor(ConversionUi* ui, ShellState* state, const char* path, Road road, MemoryHold* hold,
            BatchFileOutcome* outcome, Decode decode) {
  PngDecoderOwner decoder;
  const char* failure = nullptr;
  int step = BATCH_STEP_NONE;
  PlatformClearLastError();
  if (!PngLoadFile(decoder.get(), path)) {
    failure = BATCH_LOAD_FAILED_FORMAT;
    step = BATCH_STEP_LOAD;
  } else if (const int admitted =
                 AdmitFromHeader(ui, state, decoder.get(), path, road, hold, outcome);
             admitted != BATCH_FILE_CONVERTED) {
    return admitted;
  } else if ((step = decode(decoder.get())) != BATCH_STEP_NONE) {
    failure = step == BATCH_STEP_DECODE ? BATCH_DECODE_FAILED_FORMAT : BATCH_BITMAP_FAILED_FORMAT;
  }
  if (failure != nullptr) {
    if (outcome != nullptr) {
      outcome->failedStep = step;
      outcome->decoderError = decoder.get()->error;
      outcome->systemError = decoder.get()->error == PNG_ERROR_FILE_IO ? PlatformLastError() : 0;
    }
    ShowPathMessage(ui, failure, path);
    return BATCH_FILE_NOT_LOADED;
  }
  return BATCH_FILE_CONVERTED;
}

int LoadBitmapFor(ConversionUi* ui, ShellState* state, const char* path, Road road,
                  MemoryHold* hold, BatchFileOutcome* outcome) {
  state->currentBitmap = nullptr;
  return LoadFor(ui, state, path, road, hold, outcome, [&](PngDecoder* decoder) {
    return DecodeThen(decoder, [&](PngDecoder* decoded) {
      state->currentBitmap = road == Road::Tga && state->settings.acceptAllTypes
                                 ? PngCreateBitmap32(decoded, ui->Window())
                                 : PngCreateBitmap(decoded, ui->Window(), PNG_FORMAT_DEFAULT, 0);
      return state->currentBitmap != nullptr;
    });
  });
}

// The pixel grid as the decoder's target. The grid is bottom-up: the top row
// of the picture is its last row, and each row below lies one row earlier.
uint8_t* GridRows(void* context, uint32_t width, uint32_t height, ptrdiff_t* pitch) {
  auto* image = static_cast<PixelImage*>(context);
  if (width > GRID_MAX_SIDE || height > GRID_MAX_SIDE) return nullptr;
  if (!PixelImageAllocate(image, static_cast<int16_t>(width), static_cast<int16_t>(height)))
    return nullptr;
  *pitch = -static_cast<ptrdiff_t>(width) * 4;
  return reinterpret_cast<uint8_t*>(image->pixels + size_t{height - 1} * width);
}

// The decoded image into the working image, by the road the settings name:
// as a bitmap that the import copies, or straight into the grid. The grid
// takes the bitmap's place in the sequence, so that a grid that cannot be
// had is told as a bitmap that cannot be made.
int LoadIntoImage(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                  MemoryHold* hold, BatchFileOutcome* outcome) {
  if (state->settings.rowsIntoGrid) {
    state->currentBitmap = nullptr;
    // The decode and the rows in one step, a band at a time where it can.
    return LoadFor(ui, state, path, Road::Grid, hold, outcome, [&](PngDecoder* decoder) {
      if (PngDecodeIntoRows32(decoder, {GridRows, image}, state->settings.acceptAllTypes))
        return BATCH_STEP_NONE;
      return decoder->state == PNG_STATE_DECODED ? BATCH_STEP_BITMAP : BATCH_STEP_DECODE;
    });
  }
  const int loaded = LoadBitmapFor(ui, state, path, Road::Tga, hold, outcome);
  if (loaded != BATCH_FILE_CONVERTED) return loaded;

  const int imported = ImportBitmap(image, state->currentBitmap);
  if (imported == IMPORT_ERROR_BIT_COUNT) {
    if (outcome != nullptr) {
      PlatformBitmapDescription description{};
      PlatformDescribeBitmap(state->currentBitmap, &description);
      outcome->bitCount = description.bmBitsPixel;
    }
    return BATCH_FILE_NOT_IMPORTED;
  }
  if (imported != IMPORT_OK) {
    ShowPathMessage(ui, BATCH_OUT_OF_MEMORY_FORMAT, path);
    return BATCH_FILE_OUT_OF_MEMORY;
  }
  return BATCH_FILE_CONVERTED;
}

// The road of one file to outputPath, whose derivation gave `derived`.
int ConvertTo(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
              const char* outputPath, int derived, uint32_t index, BatchFileOutcome* outcome) {
  MemoryHold hold(state->memoryGate);
  // The bitmap, where the road made one, is deleted when the road ends.
  const CurrentBitmap bitmap(ui, state);
  const int loaded = LoadIntoImage(ui, state, image, path, &hold, outcome);
  if (loaded != BATCH_FILE_CONVERTED) return Ended(outcome, loaded);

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

}  // namespace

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

bool LoadPngAsBitmap(ConversionUi* ui, ShellState* state, const char* path) {
  MemoryHold hold(nullptr);
  return LoadBitmapFor(ui, state, path, Road::Bitmap, &hold, nullptr) == BATCH_FILE_CONVERTED;
}

int BatchConvertFile(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                     uint32_t index) {
  char outputPath[OUTPUT_PATH_CAPACITY];
  const int derived = OutputPathFor(path, OUTPUT_EXTENSION_TGA, outputPath, sizeof outputPath);
  return ConvertTo(ui, state, image, path, outputPath, derived, index, nullptr);
}

int BatchConvertFileTo(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                       const char* outputPath, uint32_t index, BatchFileOutcome* outcome) {
  return ConvertTo(ui, state, image, path, outputPath,
                   outputPath != nullptr ? OUTPUT_PATH_OK : OUTPUT_PATH_TOO_SHORT, index, outcome);
}

int BatchExportBitmap(ConversionUi* ui, ShellState* state, const char* path, const char* outputPath,
                      uint32_t index, BatchBitmapWriter writer, const char* writeFailedFormat,
                      BatchFileOutcome* outcome) {
  MemoryHold hold(state->memoryGate);
  const int loaded = LoadBitmapFor(ui, state, path, Road::Bitmap, &hold, outcome);
  if (loaded != BATCH_FILE_CONVERTED) return Ended(outcome, loaded);
  const CurrentBitmap bitmap(ui, state);

  ShowProgress(ui, index, state->selectedCount);

  const int checked = CheckOutputPath(
      ui, path, outputPath, outputPath != nullptr ? OUTPUT_PATH_OK : OUTPUT_PATH_TOO_SHORT,
      writeFailedFormat);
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

void ConvertSelectedFiles(ConvertCommandUi* ui, ShellState* state) {
  PixelImageOwner image;
  if (state->selectedCount == 0) return;

  ConversionSettings& settings = state->settings;
  if (settings.resample) {
    // Both fields are read, and marked when invalid, before any message.
    settings.targetWidth = SizeFieldRead(ui, IDC_WIDTH);
    settings.targetHeight = SizeFieldRead(ui, IDC_HEIGHT);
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
