/*
 * Works out the row layout of an uncompressed bitmap and refuses headers whose total pixel size
 * does not fit in 32 bits.
 */
#include "platform/platform_bitmap.h"

uint32_t PlatformBitmapStride(int32_t width, uint16_t bitCount) {
  if (width <= 0) return 0;
  uint64_t bits = static_cast<uint64_t>(width) * bitCount + 31;
  // Rows are padded to whole 32-bit words: 3 pixels at 24 bits give 72 + 31 = 103, and 103 / 32 *
  // 4 = 12 bytes.
  uint64_t stride = bits / 32 * 4;
  return stride > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(stride);
}

bool PlatformBitmapHeaderAccepted(const PlatformBitmapInfoHeader& h, uint32_t* stride,
                                  uint32_t* rows) {
  const uint16_t bpp = h.biBitCount;
  if (h.biSize != sizeof(PlatformBitmapInfoHeader) || h.biCompression != 0 || h.biHeight == 0 ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
    return false;
  const uint32_t rowBytes = PlatformBitmapStride(h.biWidth, bpp);
  if (rowBytes == 0) return false;
  // biHeight may be INT32_MIN; its magnitude is taken in 64 bits.
  const uint64_t rowCount = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // The outputs are set only past this check, so a refused header leaves both untouched.
  if (rowCount * rowBytes > 0xFFFFFFFFu) return false;
  *stride = rowBytes;
  *rows = static_cast<uint32_t>(rowCount);
  return true;
}
