/*
 * Chooses a resampling kernel for the processor and replaces an image with its resized copy.
 * ResizeBilinear and ResizeAreaAverage each filter their table by CPU features and hand the best
 * kernel to ResizeWithKernel; the reference variants skip the tables and hand it a fixed one.
 */
#include "image/resize/resize_kernels.h"

#include "image/image_resize.h"
#include "image/resize/resize_forms.h"

namespace {

// The reference entry sits outside the #if blocks and needs no feature bits, so a build without
// SIMD still has a kernel.
constexpr KernelEntry<ResizeKernel> BILINEAR_KERNELS[] = {
#if QUORVEL_IMAGE_AVX2
    {"avx2", CPU_FEATURE_AVX2, ResizeBilinearAvx2},
#endif
#if defined(__SSE2__)
    {"sse2", CPU_FEATURE_SSE2, ResizeBilinearSse2},
#endif
    {"reference", 0, ResizeBilinearReferenceKernel},
};

constexpr KernelEntry<ResizeKernel> AREA_AVERAGE_KERNELS[] = {
#if QUORVEL_IMAGE_AVX2
    {"avx2", CPU_FEATURE_AVX2, ResizeAreaAverageAvx2},
#endif
#if defined(__SSE2__)
    {"sse2", CPU_FEATURE_SSE2, ResizeAreaAverageSse2},
#endif
    {"reference", 0, ResizeAreaAverageReferenceKernel},
};

}  // namespace

void ResizeWithKernel(PixelImage* image, int16_t newWidth, int16_t newHeight, ResizeKernel kernel) {
  if (!image->pixels || newWidth < 2 || newHeight < 2) return;
  PixelImage resized{};
  if (!PixelImageAllocate(&resized, newWidth, newHeight)) return;
  kernel(*image, &resized);
  // Must follow the kernel, which reads the old pixels, and precede the assignment, after which
  // this would release the new buffer.
  PixelImageRelease(image);
  *image = resized;
}

ResizeKernels ResizeBilinearKernelsFor(CpuFeatures features) {
  return KernelsAllowed<3>(BILINEAR_KERNELS, features);
}

ResizeKernels ResizeAreaAverageKernelsFor(CpuFeatures features) {
  return KernelsAllowed<3>(AREA_AVERAGE_KERNELS, features);
}

void ResizeBilinear(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  static const ResizeKernel best = ResizeBilinearKernelsFor(CpuFeaturesProbed()).Best().kernel;
  ResizeWithKernel(image, newWidth, newHeight, best);
}

void ResizeAreaAverage(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  // Set on the first call and reused afterwards, so later resizes skip the table; initialisation
  // of a local static is thread-safe.
  static const ResizeKernel best = ResizeAreaAverageKernelsFor(CpuFeaturesProbed()).Best().kernel;
  ResizeWithKernel(image, newWidth, newHeight, best);
}

void ResizeBilinearReference(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeWithKernel(image, newWidth, newHeight, ResizeBilinearReferenceKernel);
}

void ResizeAreaAverageReference(PixelImage* image, int16_t newWidth, int16_t newHeight) {
  ResizeWithKernel(image, newWidth, newHeight, ResizeAreaAverageReferenceKernel);
}
