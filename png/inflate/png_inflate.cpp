#include "png/inflate/png_inflate.h"

#include "png/inflate/png_inflate_kernels.h"

namespace {

constexpr KernelEntry<PngInflateKernel> INFLATE_KERNELS[] = {
#if defined(QUORVEL_PNG_INFLATE_BMI2)
    {"bmi2", CPU_FEATURE_BMI2, PngInflateKernelBmi2},
#endif
    {"fast", 0, PngInflateKernelFast},
    {"reference", 0, PngInflate},
};

}  // namespace

PngInflateKernels PngInflateKernelsFor(CpuFeatures features) {
  return KernelsAllowed<3>(INFLATE_KERNELS, features);
}

int PngInflateFast(PngInflateSource* source, PngInflateOutput* output) {
  static const PngInflateKernel best = PngInflateKernelsFor(CpuFeaturesProbed()).Best().kernel;
  return best(source, output);
}
