/*
 * Ties each built-in inflate kernel to the processor features it needs and sends calls to the best
 * one allowed.
 */
#include "png/inflate/png_inflate.h"

#include "png/inflate/png_inflate_kernels.h"

namespace {

// Best first; the last two rows need no feature, so every processor has a kernel.
constexpr KernelEntry<PngInflateKernel> INFLATE_KERNELS[] = {
#if defined(QUORVEL_PNG_INFLATE_BMI2) && defined(QUORVEL_PNG_INFLATE_AVX2)
    {"avx2", CPU_FEATURE_BMI2 | CPU_FEATURE_AVX2, PngInflateKernelAvx2},
#endif
#if defined(QUORVEL_PNG_INFLATE_BMI2)
    {"bmi2", CPU_FEATURE_BMI2, PngInflateKernelBmi2},
#endif
    {"fast", 0, PngInflateKernelFast},
    {"reference", 0, PngInflate},
};

}  // namespace

PngInflateKernels PngInflateKernelsFor(CpuFeatures features) {
  return KernelsAllowed<4>(INFLATE_KERNELS, features);
}

int PngInflateFast(PngInflateSource* source, PngInflateOutput* output) {
  // Chosen once, on the first call; later calls reuse the pointer without probing again.
  static const PngInflateKernel best = PngInflateKernelsFor(CpuFeaturesProbed()).Best().kernel;
  return best(source, output);
}
