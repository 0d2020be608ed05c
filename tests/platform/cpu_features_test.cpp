/*
 * Checks the path from feature names to kernel choice: lists of names are parsed into bit sets,
 * bit sets are turned back into labels, the processor is probed, and a kernel table is cut down to
 * what a set allows. The probed set is the upper bound for the runnable masks.
 * QUORVEL_CPU_FEATURES_DISABLE takes features out of both, so the tests that depend on the
 * processor read that variable too.
 */
#include "platform/cpu_features.h"

#include "platform/kernel_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct NamedCase {
  const char* list;
  CpuFeatures features;
};

class CpuFeaturesNamedTest : public ::testing::TestWithParam<NamedCase> {};

TEST_P(CpuFeaturesNamedTest, ReadsTheListOfNames) {
  EXPECT_EQ(CpuFeaturesNamed(GetParam().list), GetParam().features) << GetParam().list;
}

// Blanks around a name are dropped, and empty items and unknown names are skipped without ending
// the parse: "avx2x,,neon" still yields NEON. The list of all seven names fills the seven low
// bits, 0x7F.
INSTANTIATE_TEST_SUITE_P(
    Lists, CpuFeaturesNamedTest,
    ::testing::Values(NamedCase{"", 0}, NamedCase{"avx2", CPU_FEATURE_AVX2},
                      NamedCase{"sse4.1,bmi2", CPU_FEATURE_SSE41 | CPU_FEATURE_BMI2},
                      NamedCase{" avx , ssse3 ", CPU_FEATURE_AVX | CPU_FEATURE_SSSE3},
                      // "avx" is no prefix match of "avx2", nor "sse" of "sse2".
                      NamedCase{"avx,sse", CPU_FEATURE_AVX},
                      NamedCase{"avx2x,,neon", CPU_FEATURE_NEON},
                      NamedCase{"sse2,ssse3,sse4.1,avx,avx2,bmi2,neon", 0x7F}, NamedCase{",", 0}));

TEST(CpuFeatures, NullListNamesNothing) {
  EXPECT_EQ(CpuFeaturesNamed(nullptr), 0u);
}

TEST(CpuFeatures, LabelsNameEachBitOnce) {
  EXPECT_EQ(CpuFeaturesLabel(0), "none");
  EXPECT_EQ(CpuFeaturesLabel(CPU_FEATURE_SSE2 | CPU_FEATURE_SSE41 | CPU_FEATURE_BMI2),
            "sse2,sse4.1,bmi2");
  // Each single bit goes to its label and back, so the label and the parser must agree on the
  // spelling of every name up to NEON, the last bit visited.
  for (CpuFeatures bit = 1; bit <= CPU_FEATURE_NEON; bit <<= 1)
    EXPECT_EQ(CpuFeaturesNamed(CpuFeaturesLabel(bit).c_str()), bit);
}

TEST(CpuFeatures, ProbesTheSameSetEveryTime) {
  EXPECT_EQ(CpuFeaturesProbed(), CpuFeaturesProbed());
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2, unless the environment switched it off.
  if (!(CpuFeaturesNamed(std::getenv("QUORVEL_CPU_FEATURES_DISABLE")) & CPU_FEATURE_SSE2)) {
    EXPECT_TRUE(CpuFeaturesProbed() & CPU_FEATURE_SSE2);
  }
#endif
}

TEST(CpuFeatures, RunnableMasksStepDownFromTheProbedSetToNone) {
  // The order matters at the front only, where the full probed set must stand; the empty set may
  // be anywhere in the list.
  const std::vector<CpuFeatures> masks = CpuFeatureMasksRunnable();
  ASSERT_FALSE(masks.empty());
  EXPECT_EQ(masks.front(), CpuFeaturesProbed());
  bool none = false;
  for (size_t i = 0; i < masks.size(); ++i) {
    EXPECT_EQ(masks[i] & ~CpuFeaturesProbed(), 0u) << CpuFeaturesLabel(masks[i]);
    none = none || masks[i] == 0;
    // Comparing with the earlier masks alone is enough to find a duplicate.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(masks[i], masks[j]);
  }
  EXPECT_TRUE(none);
  // Each feature present is dropped by one mask and kept by the one before.
  for (CpuFeatures bit = 1; bit <= CPU_FEATURE_NEON; bit <<= 1) {
    if (!(CpuFeaturesProbed() & bit)) continue;
    bool kept = false;
    bool dropped = false;
    // Both operands are bool variables, so the conditional is itself assignable and sets one of
    // the two flags for each mask.
    for (CpuFeatures mask : masks) (mask & bit ? kept : dropped) = true;
    EXPECT_TRUE(kept && dropped) << CpuFeatureName(bit);
  }
}

// Run by CTest a second time with QUORVEL_CPU_FEATURES_DISABLE set.
TEST(CpuFeatures, EnvironmentSwitchesFeaturesOff) {
  const CpuFeatures off = CpuFeaturesNamed(std::getenv("QUORVEL_CPU_FEATURES_DISABLE"));
  // An unset variable arrives as a null pointer, which parses to 0, and so does a list without a
  // known name; both skip the test.
  if (!off) GTEST_SKIP() << "QUORVEL_CPU_FEATURES_DISABLE is not set";
  EXPECT_EQ(CpuFeaturesProbed() & off, 0u);
  for (CpuFeatures mask : CpuFeatureMasksRunnable()) EXPECT_EQ(mask & off, 0u);
}

using Kernel = int (*)();
int Avx2() {
  return 3;
}
int Sse2() {
  return 2;
}
int Reference() {
  return 1;
}
// Best first. An entry is allowed only when the set holds all of its bits, and the last one needs
// none, so a table is never empty.
constexpr KernelEntry<Kernel> ALL_KERNELS[] = {{"avx2", CPU_FEATURE_AVX2 | CPU_FEATURE_SSE2, Avx2},
                                               {"sse2", CPU_FEATURE_SSE2, Sse2},
                                               {"reference", 0, Reference}};

TEST(KernelTable, KeepsTheKernelsTheSetAllowsInOrder) {
  const struct {
    CpuFeatures features;
    const char* names;
  } cases[] = {
      {0, "reference"},
      {CPU_FEATURE_SSE2, "sse2 reference"},
      {CPU_FEATURE_AVX2, "reference"},  // AVX2 alone does not meet the first one's needs
      {CPU_FEATURE_AVX2 | CPU_FEATURE_SSE2 | CPU_FEATURE_BMI2, "avx2 sse2 reference"},
  };
  for (const auto& c : cases) {
    const auto table = KernelsAllowed<4>(ALL_KERNELS, c.features);
    std::string names;
    for (const auto& entry : table) {
      if (!names.empty()) names += ' ';
      names += entry.name;
    }
    EXPECT_EQ(names, c.names) << CpuFeaturesLabel(c.features);
    // With features 0 the reference is the only entry, so Best and Fallback are then the same one.
    EXPECT_EQ(table.Fallback().kernel, Reference);
    EXPECT_STREQ(table.Best().name, table.entries[0].name);
  }
}

}  // namespace
