#pragma once

// The processor's instruction-set extensions, asked once for the whole
// program. The kernel tables of the hot routines take a CpuFeatures and keep
// the kernels it allows; nothing else asks the processor.
//
// QUORVEL_CPU_FEATURES_DISABLE, a comma-separated list of names ("sse2",
// "ssse3", "sse4.1", "avx", "avx2", "bmi2", "neon"), switches features off
// for the whole run, for example to time or check a slower kernel in the
// product itself. Unknown names are ignored.

#include <cstdint>
#include <string>
#include <vector>

using CpuFeatures = uint32_t;

inline constexpr CpuFeatures CPU_FEATURE_SSE2 = 1u << 0;
inline constexpr CpuFeatures CPU_FEATURE_SSSE3 = 1u << 1;
inline constexpr CpuFeatures CPU_FEATURE_SSE41 = 1u << 2;
inline constexpr CpuFeatures CPU_FEATURE_AVX = 1u << 3;
inline constexpr CpuFeatures CPU_FEATURE_AVX2 = 1u << 4;
inline constexpr CpuFeatures CPU_FEATURE_BMI2 = 1u << 5;
inline constexpr CpuFeatures CPU_FEATURE_NEON = 1u << 6;

// The features this processor and operating system can run (AVX and AVX2
// only where the system saves the wide registers), less the environment's
// mask. Probed on the first call; later calls return the same set.
CpuFeatures CpuFeaturesProbed();

// The features named in a comma-separated list; 0 for a null or empty list.
CpuFeatures CpuFeaturesNamed(const char* list);

// The name of one feature bit ("sse4.1"), or "" for a bit without a name.
const char* CpuFeatureName(CpuFeatures feature);

// The feature sets worth running each kernel table under on this machine,
// for tests, fuzz targets and benchmarks: the probed set, then that set cut
// down step by step (BMI2 first, then AVX2, AVX, SSE4.1, SSSE3, SSE2) to
// none at all, and BMI2 alone where it is present. Each set is a subset of
// CpuFeaturesProbed() and appears once; every kernel a table holds for this
// machine is first under at least one of them.
std::vector<CpuFeatures> CpuFeatureMasksRunnable();

// "sse2,ssse3", or "none": a set's names for test and benchmark labels.
std::string CpuFeaturesLabel(CpuFeatures features);
