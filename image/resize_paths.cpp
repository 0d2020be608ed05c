/*
 * Routes a resize request to one of several interchangeable forms and installs what it produces. A
 * path selects a function pointer from the resampler's table, and ResizeWithForm allocates the
 * target, runs the form and swaps the buffers. The on-path calls refuse an unavailable path before
 * touching the image, while the reference calls go straight to ResizeWithForm without table or
 * check.
 */
#include "image/resize_paths.h"

#include "image/image_resize.h"
#include "image/resize_forms.h"

void ResizeWithForm(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizeForm form) {
  if (!image->pixels || newWidth < 2 || newHeight < 2) return;
  PixelImage resized{};
  if (!PixelImageAllocate(&resized, newWidth, newHeight)) return;
  form(*image, &resized);
  // The old pixels are the form's input, so they are released only after it returns. The struct
  // copy then passes the new buffer to the image, so resized must not be released here.
  PixelImageRelease(image);
  *image = resized;
}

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
    case ResizePath::Avx2:
#if QUORVEL_IMAGE_AVX2
      // Also false when the operating system does not save the AVX registers.
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

ResizePath ResizeChosenPath() {
  // Widest first: an SSE2 build always reports Sse2 as available, so testing that first would hide
  // AVX2.
  if (ResizePathAvailable(ResizePath::Avx2)) return ResizePath::Avx2;
  if (ResizePathAvailable(ResizePath::Sse2)) return ResizePath::Sse2;
  return ResizePath::Portable;
}

namespace {

struct ResizeFormsOfPaths {
  ResizeForm reference;
  ResizeForm sse2;
  ResizeForm avx2;
};

// Initialised by position, so the order must follow the struct's fields; null marks a form this
// build lacks.
constexpr ResizeFormsOfPaths BILINEAR_FORMS = {
    ResizeBilinearReferenceForm,
#if defined(__SSE2__)
    ResizeBilinearSse2,
#else
    nullptr,
#endif
#if QUORVEL_IMAGE_AVX2
    ResizeBilinearAvx2,
#else
    nullptr,
#endif
};

constexpr ResizeFormsOfPaths AREA_AVERAGE_FORMS = {
    ResizeAreaAverageReferenceForm,
#if defined(__SSE2__)
    ResizeAreaAverageSse2,
#else
    nullptr,
#endif
#if QUORVEL_IMAGE_AVX2
    ResizeAreaAverageAvx2,
#else
    nullptr,
#endif
};

ResizeForm FormOnPath(const ResizeFormsOfPaths& forms, ResizePath path) {
  switch (path) {
    case ResizePath::Sse2:
      return forms.sse2;
    case ResizePath::Avx2:
      return forms.avx2;
    // Portable lands here, as would a value outside the enum, which ResizeOnPath still rejects
    // because ResizePathAvailable returns false for it.
    default:
      return forms.reference;
  }
}

bool ResizeOnPath(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizePath path,
                  const ResizeFormsOfPaths& forms) {
  const ResizeForm form = FormOnPath(forms, path);
  if (!ResizePathAvailable(path) || !form) return false;
  ResizeWithForm(image, newWidth, newHeight, form);
  // True says only that the path could run: a size below 2 or a refused allocation also ends here,
  // with the image unchanged.
  return true;
}

}  // namespace

bool ResizeBilinearOnPath(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizePath path) {
  return ResizeOnPath(image, newWidth, newHeight, path, BILINEAR_FORMS);
}

bool ResizeAreaAverageOnPath(PixelImage* image, int16_t newWidth, int16_t newHeight,
                             ResizePath path) {
  return ResizeOnPath(image, newWidth, newHeight, path, AREA_AVERAGE_FORMS);
}

void ResizeBilinear(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeBilinearOnPath(image, newWidth, newHeight, ResizeChosenPath());
}

void ResizeAreaAverage(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeAreaAverageOnPath(image, newWidth, newHeight, ResizeChosenPath());
}

void ResizeBilinearReference(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeWithForm(image, newWidth, newHeight, ResizeBilinearReferenceForm);
}

void ResizeAreaAverageReference(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeWithForm(image, newWidth, newHeight, ResizeAreaAverageReferenceForm);
}
