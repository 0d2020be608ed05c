#pragma once

// The batch loop behind the Convert command, and the road of one file that
// it walks for every selected path: decode to a bitmap, import into the
// working image, resize when asked, write the TGA file beside the input.
// The window is reached only through ConversionUi, and everything a file
// needs lives in the caller's ShellState and PixelImage, so the command-line
// tool runs the same road on several threads with one state and image each.

#include <cstddef>
#include <cstdint>

#include "app/converter_ui.h"
#include "app/shell_state.h"
#include "image/pixel_image.h"

// Text buffers of the loop, terminating zero included. A message that would
// not fit is cut and ends in "..." (see BatchFormatPathMessage).
inline constexpr size_t BATCH_MESSAGE_CAPACITY = 3260;
inline constexpr size_t BATCH_STATUS_CAPACITY = 128;

// The status line between batches, and its format while one runs (the
// zero-based index of the file, then the number of files).
inline constexpr const char* BATCH_IDLE_STATUS = "- - n o  p r o c e s s e s - -";
inline constexpr const char* BATCH_STATUS_FORMAT = "Processing %u/%u";

inline constexpr const char* BATCH_SIZE_ERROR_MESSAGE = "Size error, set correct size.";
inline constexpr const char* BATCH_COMPLETED_MESSAGE = "Completed!";

// Messages about one file; each has one "%s", the path it is about.
inline constexpr const char* BATCH_LOAD_FAILED_FORMAT = "Error: couldn't load PNG file '%s'";
inline constexpr const char* BATCH_DECODE_FAILED_FORMAT = "Error: couldn't decode PNG file '%s'";
inline constexpr const char* BATCH_BITMAP_FAILED_FORMAT = "Error: couldn't create bitmap '%s'";
inline constexpr const char* BATCH_OUT_OF_MEMORY_FORMAT = "Error: not enough memory for '%s'";
inline constexpr const char* BATCH_WRITE_TGA_FAILED_FORMAT = "Error: couldn't write TGA file '%s'";
inline constexpr const char* BATCH_OVERWRITES_INPUT_FORMAT =
    "Error: output would overwrite the input file '%s'";
inline constexpr const char* BATCH_TOO_LARGE_FORMAT =
    "Error: PNG file '%s' is wider or higher than 32767 pixels";
inline constexpr const char* BATCH_PIXEL_LIMIT_FORMAT =
    "Error: PNG file '%s' has more pixels than the limit";
inline constexpr const char* BATCH_SAME_OUTPUT_FORMAT =
    "Error: '%s' has the same output file as an earlier file of this batch";

// What became of one file. Every result but BATCH_FILE_CONVERTED has shown
// a message by the time it is returned (BATCH_FILE_NOT_IMPORTED through the
// import's own message box).
inline constexpr int BATCH_FILE_CONVERTED = 0;
inline constexpr int BATCH_FILE_NOT_LOADED = 1;        // load, decode or bitmap failed
inline constexpr int BATCH_FILE_NOT_IMPORTED = 2;      // not 32 bits per pixel (told by the header)
inline constexpr int BATCH_FILE_OUT_OF_MEMORY = 3;     // no pixel grid for the import or resize
inline constexpr int BATCH_FILE_PATH_TOO_SHORT = 4;    // no name to derive the output from
inline constexpr int BATCH_FILE_PATH_TOO_LONG = 5;     // the output path does not fit its buffer
inline constexpr int BATCH_FILE_OVERWRITES_INPUT = 6;  // the output path names the input
inline constexpr int BATCH_FILE_WRITE_FAILED = 7;      // the output file was not written
inline constexpr int BATCH_FILE_TOO_LARGE = 8;         // beyond the pixel grid or the pixel limit
inline constexpr int BATCH_FILE_SAME_OUTPUT = 9;       // an earlier file has the same output

// The step of the decoder that failed, for BATCH_FILE_NOT_LOADED.
inline constexpr int BATCH_STEP_NONE = 0;
inline constexpr int BATCH_STEP_LOAD = 1;
inline constexpr int BATCH_STEP_DECODE = 2;
inline constexpr int BATCH_STEP_BITMAP = 3;

// Why a file ended as it did, for a front-end that words its own messages
// (the window programs show the texts above and need none of it).
struct BatchFileOutcome {
  int result = BATCH_FILE_CONVERTED;
  int failedStep = BATCH_STEP_NONE;  // with BATCH_FILE_NOT_LOADED
  uint32_t decoderError = 0;         // the decoder's error code after the failed step
  int systemError = 0;               // the platform's code for a failed read or write, or 0
  int bitCount = 0;                  // of a bitmap the import refused
  bool beyondPixelLimit = false;     // BATCH_FILE_TOO_LARGE by the limit, not the grid
  int32_t width = 0;                 // of the image written
  int32_t height = 0;
};

// Formats a message with path for its one "%s" into buffer (capacity
// bytes, at least 4). A message too long for the buffer is cut so that it
// ends in "..."; the result is always zero-terminated.
void BatchFormatPathMessage(char* buffer, size_t capacity, const char* format, const char* path);

// Runs the decoder on path and stores the new bitmap in state->currentBitmap
// (the caller deletes it through ui->DeleteBitmap). On failure shows the
// message of the first step that failed, leaves currentBitmap null and
// returns false. The decoder record is released on every path.
// With state->settings.acceptAllTypes every PNG type becomes a 32-bit
// bitmap.
bool LoadPngAsBitmap(ConversionUi* ui, ShellState* state, const char* path);

// The road of one file: the header is read first, and an image that will
// not be 32-bit (unless settings.acceptAllTypes), one wider or higher than
// the pixel grid holds and one above settings.maxPixels are refused before
// anything is inflated; with state->memoryGate the file holds its share of
// memory from there to its end. path is file number index (zero-based) of
// state->selectedCount. Uses state->settings as they are (the caller has
// validated the sizes), reports through ui and deletes the bitmap before it
// returns. image is the working image; it keeps its buffer for the next file.
int BatchConvertFile(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                     uint32_t index);

// The same road to an output path the caller chose (it is still refused when
// it leads to the input). outcome, when not null, receives why the file
// ended as it did; its result is the one returned.
int BatchConvertFileTo(ConversionUi* ui, ShellState* state, PixelImage* image, const char* path,
                       const char* outputPath, uint32_t index, BatchFileOutcome* outcome);

// A target size with one side 0 takes that side from the other one and the
// image's aspect ratio, rounded to the nearest pixel and kept within
// SIZE_FIELD_MIN .. SIZE_FIELD_MAX; a size with both or neither side given
// stays as it is.
void BatchKeepAspect(int32_t width, int32_t height, int32_t* targetWidth, int32_t* targetHeight);

// Writes a decoded bitmap to outputPath; 0 on success.
using BatchBitmapWriter = int (*)(PlatformBitmap bitmap, const char* outputPath);

// The same road for a tool that keeps the decoded bitmap itself (the
// command-line tool's --bmp): decode, show the progress, write the bitmap
// to outputPath with writer, and show writeFailedFormat (one "%s", the
// output path) when writing fails.
int BatchExportBitmap(ConversionUi* ui, ShellState* state, const char* path, const char* outputPath,
                      uint32_t index, BatchBitmapWriter writer, const char* writeFailedFormat,
                      BatchFileOutcome* outcome);

// The Convert command: validates the size fields when resampling is on,
// then converts state->selectedFiles[0 .. selectedCount - 1] in order,
// shows the idle status and "Completed!". A file whose output path an
// earlier file of the list has too is refused with BATCH_SAME_OUTPUT_FORMAT. state->busy is 1 from
// the start of the loop until "Completed!" has been dismissed. Nothing happens when no file is
// selected.
void ConvertSelectedFiles(ConvertCommandUi* ui, ShellState* state);
