/*
 * Combines the processor's answers with an environment list into one feature set, and converts
 * sets to and from names. Parsing, labels and the shrinking test masks all walk the same name
 * table, so a new feature needs a row there as well as a probe.
 */
#include "platform/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace {

struct NamedFeature {
  const char* name;
  CpuFeatures bit;
};

// In the order the masks are cut down: the last one first.
constexpr NamedFeature NAMED_FEATURES[] = {
    {"sse2", CPU_FEATURE_SSE2}, {"ssse3", CPU_FEATURE_SSSE3}, {"sse4.1", CPU_FEATURE_SSE41},
    {"avx", CPU_FEATURE_AVX},   {"avx2", CPU_FEATURE_AVX2},   {"bmi2", CPU_FEATURE_BMI2},
    {"neon", CPU_FEATURE_NEON},
};

CpuFeatures AskTheProcessor() {
  CpuFeatures features = 0;
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  // The AVX answers also check that the operating system saves the AVX
  // registers (OSXSAVE and XCR0).
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) features |= CPU_FEATURE_SSE2;
  if (__builtin_cpu_supports("ssse3")) features |= CPU_FEATURE_SSSE3;
  if (__builtin_cpu_supports("sse4.1")) features |= CPU_FEATURE_SSE41;
  if (__builtin_cpu_supports("avx")) features |= CPU_FEATURE_AVX;
  if (__builtin_cpu_supports("avx2")) features |= CPU_FEATURE_AVX2;
  if (__builtin_cpu_supports("bmi2")) features |= CPU_FEATURE_BMI2;
#elif defined(__aarch64__) || defined(__ARM_NEON)
  // Settled by the build target, with no question to the processor at run time.
  features |= CPU_FEATURE_NEON;
#endif
  return features;
}

}  // namespace

CpuFeatures CpuFeaturesNamed(const char* list) {
  CpuFeatures features = 0;
  if (!list) return features;
  const char* at = list;
  while (*at) {
    const char* end = at;
    while (*end && *end != ',') ++end;
    // Spaces around a name are allowed: "avx2, bmi2".
    const char* first = at;
    const char* last = end;
    while (first < last && *first == ' ') ++first;
    while (last > first && last[-1] == ' ') --last;
    const size_t length = static_cast<size_t>(last - first);
    for (const NamedFeature& named : NAMED_FEATURES) {
      // Comparing lengths first keeps "avx" from matching the start of "avx2" and keeps memcmp
      // inside both strings. An empty piece, as in "avx,,bmi2", matches nothing.
      if (strlen(named.name) == length && memcmp(named.name, first, length) == 0)
        features |= named.bit;
    }
    // Skips the comma but stays on the terminator, so the loop ends there instead of reading
    // beyond it.
    at = *end ? end + 1 : end;
  }
  return features;
}

const char* CpuFeatureName(CpuFeatures feature) {
  for (const NamedFeature& named : NAMED_FEATURES)
    if (named.bit == feature) return named.name;
  return "";
}

CpuFeatures CpuFeaturesProbed() {
  // Initialised once, so later changes to the environment have no effect. Only the listed bits are
  // cleared: naming avx leaves avx2 set.
  static const CpuFeatures probed =
      AskTheProcessor() & ~CpuFeaturesNamed(std::getenv("QUORVEL_CPU_FEATURES_DISABLE"));
  return probed;
}

std::vector<CpuFeatures> CpuFeatureMasksRunnable() {
  std::vector<CpuFeatures> masks;
  const auto add = [&masks](CpuFeatures mask) {
    for (CpuFeatures seen : masks)
      if (seen == mask) return;
    masks.push_back(mask);
  };
  CpuFeatures mask = CpuFeaturesProbed();
  add(mask);
  // Clearing an absent bit repeats the previous mask, which add drops: a probed sse2,ssse3 yields
  // that set, then sse2, then the empty set.
  for (size_t i = sizeof NAMED_FEATURES / sizeof NAMED_FEATURES[0]; i-- > 0;) {
    mask &= ~NAMED_FEATURES[i].bit;
    add(mask);
  }
  // The loop clears BMI2 before the x86 vector bits, so a set with BMI2 alone has to be added
  // separately.
  if (CpuFeaturesProbed() & CPU_FEATURE_BMI2) add(CPU_FEATURE_BMI2);
  return masks;
}

std::string CpuFeaturesLabel(CpuFeatures features) {
  std::string label;
  for (const NamedFeature& named : NAMED_FEATURES) {
    if (!(features & named.bit)) continue;
    if (!label.empty()) label += ',';
    label += named.name;
  }
  // Names come in table order, and CpuFeaturesNamed reads the label back to the same named bits;
  // "none" matches no name and gives 0.
  return label.empty() ? "none" : label;
}
