#include <cstdio>
#include <cstring>

#include "image/pixel_image.h"
#include "platform/platform_message.h"

namespace {

constexpr size_t IMPORT_MESSAGE_CAPACITY = 255;

// The image keeps its sizes in signed 16 bits. A dimension of 32,768 to
// 65,535 narrows to a negative number, which the allocation refuses; one
// above 65,535 would narrow to its low 16 bits and import a slice of the
// picture, so it is refused here before narrowing.
constexpr int32_t IMPORT_MAX_NARROWABLE = 0xFFFF;

}  // namespace

int ImportRefuseBitCount(int bitsPerPixel) {
  char text[IMPORT_MESSAGE_CAPACITY];
  snprintf(text, sizeof text, "Error: %d bit file instead of 32 bit.", bitsPerPixel);
  PlatformMessageBox(nullptr, text, QUORVEL_MESSAGE_CAPTION, PlatformMessageIcon::Error);
  return IMPORT_ERROR_BIT_COUNT;
}

int ImportBitmap(PixelImage* image, PlatformBitmap bitmap) {
  // A handle that describes nothing reads as a 0-bit bitmap and is refused
  // with the bit-count message, as an unfilled record would be.
  PlatformBitmapDescription description{};
  PlatformDescribeBitmap(bitmap, &description);

  if (description.bmBitsPixel != 32) {
    return ImportRefuseBitCount(static_cast<int>(description.bmBitsPixel));
  }

  if (description.bmWidth < 0 || description.bmWidth > IMPORT_MAX_NARROWABLE ||
      description.bmHeight < 0 || description.bmHeight > IMPORT_MAX_NARROWABLE ||
      description.bmBits == nullptr)
    return IMPORT_ERROR_OUT_OF_MEMORY;
  auto width = static_cast<int16_t>(static_cast<uint16_t>(description.bmWidth));
  auto height = static_cast<int16_t>(static_cast<uint16_t>(description.bmHeight));
  // A 32-bit row is width * 4 bytes with no padding; a description that
  // claims less could not hold the rows read below.
  if (width > 0 && description.bmWidthBytes < static_cast<int32_t>(width) * 4)
    return IMPORT_ERROR_OUT_OF_MEMORY;
  if (!PixelImageAllocate(image, width, height)) return IMPORT_ERROR_OUT_OF_MEMORY;

  // Bitmap rows are top-down, image rows bottom-up: source row s (from the
  // top) becomes image row height - 1 - s.
  const auto* source = static_cast<const unsigned char*>(description.bmBits);
  const size_t rowBytes = static_cast<size_t>(width) * 4u;
  const size_t stride = static_cast<size_t>(description.bmWidthBytes);
  for (int32_t s = 0; s < height; ++s) {
    uint32_t* destination = image->pixels + static_cast<size_t>(height - 1 - s) * width;
    memcpy(destination, source + static_cast<size_t>(s) * stride, rowBytes);
  }
  return IMPORT_OK;
}
