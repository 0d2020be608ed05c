#include <cstring>

#include "platform/platform_bitmap.h"
#include "platform/platform_heap.h"

// One block: this header, then the pixel memory. The info (header and whole
// colour table) is kept as given so the bitmap can be described and written
// out again without the decoder.
struct PlatformBitmapObject {
  PlatformBitmapInfo info;
  uint32_t stride;
  uint32_t rows;
  unsigned char* pixels;
};

namespace {

PlatformBitmap CreateBitmap(const PlatformBitmapInfo* info, void** bits, bool cleared) {
  *bits = nullptr;
  const PlatformBitmapInfoHeader& h = info->bmiHeader;
  uint16_t bpp = h.biBitCount;
  uint32_t stride = 0;
  uint32_t rows = 0;
  if (!PlatformBitmapHeaderAccepted(h, &stride, &rows)) return nullptr;
  uint64_t size = uint64_t{rows} * stride;

  auto* object =
      static_cast<PlatformBitmapObject*>(PlatformHeapAlloc(sizeof(PlatformBitmapObject)));
  if (!object) return nullptr;
  const auto bytes = static_cast<size_t>(size);
  auto* pixels = static_cast<unsigned char*>(cleared ? PlatformHeapAllocZeroed(bytes)
                                                     : PlatformHeapAlloc(bytes));
  if (!pixels) {
    PlatformHeapFree(object);
    return nullptr;
  }
  // A table entry the caller did not set reads as zero; only as many entries
  // as the bit count can address are taken from the caller.
  memset(&object->info, 0, sizeof(object->info));
  object->info.bmiHeader = h;
  if (bpp <= 8) {
    size_t entries = size_t{1} << bpp;
    if (h.biClrUsed != 0 && h.biClrUsed < entries) entries = h.biClrUsed;
    memcpy(object->info.bmiColors, info->bmiColors, entries * sizeof(PlatformRgbQuad));
  }
  object->stride = stride;
  object->rows = rows;
  object->pixels = pixels;
  *bits = pixels;
  return object;
}

}  // namespace

PlatformBitmap PlatformCreateDibSection(PlatformWindow, const PlatformBitmapInfo* info,
                                        void** bits) {
  return CreateBitmap(info, bits, true);
}

PlatformBitmap PlatformCreateDibSectionUncleared(PlatformWindow, const PlatformBitmapInfo* info,
                                                 void** bits) {
  return CreateBitmap(info, bits, false);
}

bool PlatformDescribeBitmap(PlatformBitmap bitmap, PlatformBitmapDescription* description) {
  if (!bitmap) return false;
  description->bmWidth = bitmap->info.bmiHeader.biWidth;
  description->bmHeight = static_cast<int32_t>(bitmap->rows);
  description->bmWidthBytes = static_cast<int32_t>(bitmap->stride);
  description->bmBitsPixel = bitmap->info.bmiHeader.biBitCount;
  description->bmBits = bitmap->pixels;
  return true;
}

const PlatformRgbQuad* PlatformBitmapColorTable(PlatformBitmap bitmap) {
  return bitmap ? bitmap->info.bmiColors : nullptr;
}

void PlatformDeleteBitmap(PlatformBitmap bitmap) {
  if (!bitmap) return;
  PlatformHeapFree(bitmap->pixels);
  PlatformHeapFree(bitmap);
}
