#include "platform/platform_bitmap.h"

// GDI hands out every DIB section cleared, whatever the caller needs; there
// is no cheaper uncleared kind, so this is the ordinary section.
PlatformBitmap PlatformCreateDibSectionUncleared(PlatformWindow window,
                                                 const PlatformBitmapInfo* info, void** bits) {
  return PlatformCreateDibSection(window, info, bits);
}
