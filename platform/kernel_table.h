#pragma once

// The shape every hot routine's choice of kernel takes. A routine lists all
// the kernels this build has, best first and its portable reference last,
// each with the features it needs; <Routine>KernelsFor(features) keeps those
// the set allows, in the same order. The product runs Best() of the probed
// set (CpuFeaturesProbed). Tests and fuzz targets reach every kernel this
// machine can run through the sets of CpuFeatureMasksRunnable: Best() of
// each set, and every entry of a table where a kernel is never first (a
// reference beneath a portable fast form).

#include <cstddef>

#include "platform/cpu_features.h"

template <typename Kernel>
struct KernelEntry {
  const char* name;   // "avx2", "sse2", "fast", "reference", ...
  CpuFeatures needs;  // all of these must be in the set
  Kernel kernel;
};

template <typename Kernel, size_t N>
struct KernelTable {
  KernelEntry<Kernel> entries[N];
  size_t count;

  KernelEntry<Kernel> Best() const { return entries[0]; }
  KernelEntry<Kernel> Fallback() const { return entries[count - 1]; }
  const KernelEntry<Kernel>* begin() const { return entries; }
  const KernelEntry<Kernel>* end() const { return entries + count; }
};

// The entries of `all` whose needs `features` meets, in their order, in a
// table of Capacity entries (the most any build lists, so that the table's
// type is the same in every build). The last entry of `all`, the
// reference, should need nothing, so that every table keeps it.
template <size_t Capacity, typename Kernel, size_t N>
requires(N <= Capacity) constexpr KernelTable<Kernel, Capacity> KernelsAllowed(
    const KernelEntry<Kernel> (&all)[N], CpuFeatures features) {
  KernelTable<Kernel, Capacity> table{};
  for (const KernelEntry<Kernel>& entry : all)
    if ((entry.needs & features) == entry.needs) table.entries[table.count++] = entry;
  return table;
}
