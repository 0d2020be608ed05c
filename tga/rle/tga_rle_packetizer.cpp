/*
 * Bounds the packets' size and sends each packetizing call to one kernel, picked by CPU features.
 */
#include "tga/rle/tga_rle_packetizer.h"

#include "tga/rle/tga_rle_packetizer_kernels.h"

namespace {

constexpr KernelEntry<TgaRlePacketizerKernel> TGA_RLE_PACKETIZER_KERNELS[] = {
#if defined(QUORVEL_TGA_RLE_AVX2)
    {"avx2", CPU_FEATURE_AVX2, TgaRlePacketizerAvx2},
#endif
#if defined(__SSE2__)
    {"sse2", CPU_FEATURE_SSE2, TgaRlePacketizerSse2},
#endif
    {"fast", 0, TgaRlePacketizerFast},
    {"reference", 0, TgaRlePacketizerReference},
};

}  // namespace

uint64_t TgaRleWorstCaseBytes(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  // Widened first so 4 * width cannot overflow 32 bits; width 129 gives 516 + 1 + 2 = 519, its two
  // raw packets take 518.
  const uint64_t row = 4u * static_cast<uint64_t>(width) + static_cast<uint64_t>(width) / 128u + 2u;
  return row * static_cast<uint64_t>(height);
}

TgaRlePacketizerKernels TgaRlePacketizerKernelsFor(CpuFeatures features) {
  // 4 is the entry count with both conditional kernels built in.
  return KernelsAllowed<4>(TGA_RLE_PACKETIZER_KERNELS, features);
}

size_t TgaRlePacketizer(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out,
                        size_t capacity) {
  // Set once, on the first call, even when threads race; later calls skip the probe.
  static const TgaRlePacketizerKernel best =
      TgaRlePacketizerKernelsFor(CpuFeaturesProbed()).Best().kernel;
  return best(pixels, width, height, out, capacity);
}
