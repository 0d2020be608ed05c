#include "image/resize_paths.h"

#include "image/pixel_lanes.h"

bool ResizePathAvailable(ResizePath path) {
  switch (path) {
    case ResizePath::Portable:
      return true;
    case ResizePath::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case ResizePath::Avx:
#if PIXEL_LANES_AVX
      // Also false when the operating system does not save the AVX registers.
      return __builtin_cpu_supports("avx");
#else
      return false;
#endif
  }
  return false;
}

ResizePath ResizeChosenPath() {
  if (ResizePathAvailable(ResizePath::Avx)) return ResizePath::Avx;
  if (ResizePathAvailable(ResizePath::Sse2)) return ResizePath::Sse2;
  return ResizePath::Portable;
}
