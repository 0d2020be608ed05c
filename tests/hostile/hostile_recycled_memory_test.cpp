// The heap hands freed large blocks out again. Under valgrind such a block
// must read as uninitialised, as a fresh one does, or stale contents of the
// previous file could reach an output without memcheck noticing: the
// valgrind stage runs this test to show that its check still sees them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/platform_heap.h"

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUORVEL_HAVE_MEMCHECK 1
#endif
#endif

namespace {

TEST(HostileRecycledMemory, AReusedBlockIsUninitialisedToMemcheck) {
#ifndef QUORVEL_HAVE_MEMCHECK
  GTEST_SKIP() << "no valgrind headers";
#else
  if (!RUNNING_ON_VALGRIND) GTEST_SKIP() << "only memcheck tells defined bytes from undefined ones";
  constexpr size_t BYTES = size_t{1} << 20;
  auto* first = static_cast<uint8_t*>(PlatformHeapAlloc(BYTES));
  ASSERT_NE(first, nullptr);
  std::memset(first, 0xAB, BYTES);
  PlatformHeapFree(first);

  auto* second = static_cast<uint8_t*>(PlatformHeapAlloc(BYTES));
  ASSERT_NE(second, nullptr);
  // One V bit per data bit: 0xFF is a byte wholly undefined. Reading them
  // reports nothing.
  uint8_t vbits[64];
  for (size_t at : {size_t{0}, BYTES / 2, BYTES - sizeof vbits}) {
    ASSERT_EQ(VALGRIND_GET_VBITS(second + at, vbits, sizeof vbits), 1);
    for (uint8_t v : vbits) EXPECT_EQ(v, 0xFF) << "offset " << at;
  }
  PlatformHeapFree(second);
#endif
}

}  // namespace
