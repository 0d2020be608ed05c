#pragma once

// Kernel-table tests run once for every kernel this machine can run:
// INSTANTIATE_TEST_SUITE_P(Masks, Suite,
//     ::testing::ValuesIn(CpuMasksOfDistinctKernels(RoutineKernelsFor)), CpuMaskTestName).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu_features.h"

// "sse2_ssse3_sse4_1", "none": a mask's label as a test name.
inline std::string CpuMaskTestName(const ::testing::TestParamInfo<CpuFeatures>& info) {
  std::string name = CpuFeaturesLabel(info.param);
  for (char& c : name)
    if (c == ',' || c == '.') c = '_';
  return name;
}

// The runnable masks, less those whose best kernel an earlier mask already
// picks: each kernel this machine runs once, under the first mask that
// picks it.
template <typename Table>
std::vector<CpuFeatures> CpuMasksOfDistinctKernels(Table (*kernelsFor)(CpuFeatures)) {
  std::vector<CpuFeatures> masks;
  std::vector<decltype(kernelsFor(0).Best().kernel)> seen;
  for (CpuFeatures mask : CpuFeatureMasksRunnable()) {
    const auto kernel = kernelsFor(mask).Best().kernel;
    bool again = false;
    for (const auto& earlier : seen) again = again || earlier == kernel;
    if (again) continue;
    seen.push_back(kernel);
    masks.push_back(mask);
  }
  return masks;
}

// Every kernel the tables of the runnable masks hold, each once, in the
// order first met: also the fallbacks, which no mask picks as its best when
// an earlier entry needs nothing either.
template <typename Table>
auto KernelsOfRunnableMasks(Table (*kernelsFor)(CpuFeatures)) {
  std::vector<decltype(kernelsFor(0).Best())> kernels;
  for (CpuFeatures mask : CpuFeatureMasksRunnable()) {
    for (const auto& entry : kernelsFor(mask)) {
      bool again = false;
      for (const auto& earlier : kernels) again = again || earlier.kernel == entry.kernel;
      if (!again) kernels.push_back(entry);
    }
  }
  return kernels;
}
