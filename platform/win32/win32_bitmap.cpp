#include <windows.h>

#include <cstring>

#include "platform/platform_bitmap.h"
#include "platform/platform_heap_accounting.h"

// The bitmap service is GDI's DIB section: a PlatformBitmap is the HBITMAP
// itself, and GDI keeps the header, the colour table and the pixel memory.

static_assert(sizeof(PlatformBitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(sizeof(PlatformRgbQuad) == sizeof(RGBQUAD));

namespace {

HBITMAP ToHandle(PlatformBitmap bitmap) {
  return reinterpret_cast<HBITMAP>(bitmap);
}

// The table returned by PlatformBitmapColorTable: GDI hands the colours out
// only by copy, so the copy lives here, one per thread.
thread_local PlatformRgbQuad colorTableCopy[PLATFORM_COLOR_TABLE_SIZE];

// GDI holds a bitmap in two pieces, its record and its pixel memory; the
// heap's test hooks see them as two requests and two live blocks, as the
// portable backend's own two blocks are, so a refused request reaches the
// same failure paths on every platform.
constexpr int BITMAP_HEAP_REQUESTS = 2;

}  // namespace

PlatformBitmap PlatformCreateDibSection(PlatformWindow window, const PlatformBitmapInfo* info,
                                        void** bits) {
  *bits = nullptr;
  // GDI would take more (16-bit rows, bit fields, compressed forms); the
  // service makes only what every backend makes.
  uint32_t stride = 0;
  uint32_t rows = 0;
  if (!PlatformBitmapHeaderAccepted(info->bmiHeader, &stride, &rows)) return nullptr;
  for (int i = 0; i < BITMAP_HEAP_REQUESTS; ++i) {
    if (!PlatformHeapRequestAllowed()) return nullptr;
  }
  // A DIB section in RGB colours takes nothing from the device context but
  // its existence, so an owner that is no window (a test's stand-in, or
  // none) uses the screen's.
  HWND owner = static_cast<HWND>(window);
  if (owner && !IsWindow(owner)) owner = nullptr;
  HDC dc = GetDC(owner);
  if (!dc) return nullptr;
  void* pixels = nullptr;
  // PlatformBitmapInfo has BITMAPINFO's layout with the full 256-entry table.
  HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS,
                                    &pixels, nullptr, 0);
  ReleaseDC(owner, dc);
  if (!bitmap || !pixels) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  // The memory is a fresh section of its own, which Windows always hands
  // out cleared, so it is not written here.
  for (int i = 0; i < BITMAP_HEAP_REQUESTS; ++i) PlatformHeapCountAllocated(bitmap);
  *bits = pixels;
  return reinterpret_cast<PlatformBitmap>(bitmap);
}

bool PlatformDescribeBitmap(PlatformBitmap bitmap, PlatformBitmapDescription* description) {
  if (!bitmap) return false;
  BITMAP b{};
  if (GetObjectA(ToHandle(bitmap), sizeof(b), &b) == 0) return false;
  description->bmWidth = b.bmWidth;
  description->bmHeight = b.bmHeight < 0 ? -b.bmHeight : b.bmHeight;
  description->bmWidthBytes = b.bmWidthBytes;
  description->bmBitsPixel = b.bmBitsPixel;
  description->bmBits = b.bmBits;
  return true;
}

const PlatformRgbQuad* PlatformBitmapColorTable(PlatformBitmap bitmap) {
  if (!bitmap) return nullptr;
  memset(colorTableCopy, 0, sizeof(colorTableCopy));
  // GetDIBColorTable reads the table of the bitmap selected into a memory
  // DC; a bitmap above 8 bits per pixel has none, and the copy stays zero.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return colorTableCopy;
  HGDIOBJ previous = SelectObject(dc, ToHandle(bitmap));
  if (previous && previous != HGDI_ERROR) {
    GetDIBColorTable(dc, 0, PLATFORM_COLOR_TABLE_SIZE, reinterpret_cast<RGBQUAD*>(colorTableCopy));
    SelectObject(dc, previous);
  }
  DeleteDC(dc);
  return colorTableCopy;
}

void PlatformDeleteBitmap(PlatformBitmap bitmap) {
  if (!bitmap) return;
  for (int i = 0; i < BITMAP_HEAP_REQUESTS; ++i) PlatformHeapCountFreed(bitmap);
  DeleteObject(ToHandle(bitmap));
}
