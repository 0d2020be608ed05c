#include <cstddef>

#include "tga/tga_writer.h"

namespace {

// Room for the longest path the platform accepts plus the temporary's suffix.
constexpr size_t TGA_TEMP_PATH_CAPACITY = 4096 + 64;

}  // namespace

// The file is written under a temporary name in the target's folder and moved
// over the target only when every byte is out, so a failure never destroys an
// existing file or leaves an empty or partial one behind.
int SaveTga(const PixelImage* image, const char* path, int rle) {
  char tempPath[TGA_TEMP_PATH_CAPACITY];
  const PlatformFile file = PlatformCreateTempFileBeside(path, tempPath, sizeof tempPath);
  if (file == PLATFORM_INVALID_FILE) return TGA_ERROR_CREATE;

  int result =
      image ? WriteTga(rle, file, image->width, image->height, image->pixels) : TGA_ERROR_NO_PIXELS;
  // Closing may be the first report of a failed write (a full disk on a
  // network file system), so its result counts.
  if (!PlatformCloseFile(file) && result == TGA_OK) result = TGA_ERROR_WRITE;
  if (result == TGA_OK && !PlatformReplaceFile(tempPath, path)) result = TGA_ERROR_CREATE;
  if (result != TGA_OK) PlatformDeleteFile(tempPath);
  return result;
}
