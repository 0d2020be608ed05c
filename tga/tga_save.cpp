#include "platform/platform_output_owner.h"
#include "tga/tga_writer.h"

// The file is written whole before it takes the target's name (see
// PlatformOutputFile), so a failure never destroys an existing file or
// leaves an empty or partial one behind, and an existing target that the
// user could not write is refused untouched.
int SaveTga(const PixelImage* image, const char* path, int rle) {
  PlatformOutputOwner output(path);
  if (!output.Begun()) return TGA_ERROR_CREATE;

  const int result = image
                         ? WriteTga(rle, output.File(), image->width, image->height, image->pixels)
                         : TGA_ERROR_NO_PIXELS;
  if (result != TGA_OK) return result;
  return output.Commit() ? TGA_OK : TGA_ERROR_WRITE;
}
