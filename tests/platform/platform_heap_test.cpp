// The heap's promises, whatever it keeps for reuse: zeroed blocks read zero,
// a block is writable to exactly its size, freed blocks are not live, the
// failure hook refuses every request, and blocks freed on another thread are
// given back when it ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/platform_heap.h"

namespace {

// Sizes around the ones a batch asks for, small to large, with odd ends.
constexpr size_t SIZES[] = {1, 4096, 70001, 262144, 1 << 20, (3 << 20) + 5, 33554432};

TEST(PlatformHeap, ZeroedBlocksReadZeroAfterDirtyOnesOfTheSameSizeWereFreed) {
  for (size_t size : SIZES) {
    for (int round = 0; round < 3; ++round) {
      auto* dirty = static_cast<uint8_t*>(PlatformHeapAlloc(size));
      ASSERT_NE(dirty, nullptr) << size;
      memset(dirty, 0xFF, size);
      PlatformHeapFree(dirty);
      auto* zeroed = static_cast<uint8_t*>(PlatformHeapAllocZeroed(size));
      ASSERT_NE(zeroed, nullptr) << size;
      for (size_t i = 0; i < size; ++i) ASSERT_EQ(zeroed[i], 0) << size << " at " << i;
      PlatformHeapFree(zeroed);
    }
  }
}

TEST(PlatformHeap, SmallerRequestAfterALargeFreeIsWritableToItsLastByte) {
  void* large = PlatformHeapAlloc(8 << 20);
  ASSERT_NE(large, nullptr);
  PlatformHeapFree(large);
  for (size_t size : {size_t{5 << 20}, size_t{70001}, size_t{4 << 20}}) {
    auto* block = static_cast<uint8_t*>(PlatformHeapAlloc(size));
    ASSERT_NE(block, nullptr);
    memset(block, 0x3C, size);
    EXPECT_EQ(block[size - 1], 0x3C);
    PlatformHeapFree(block);
  }
}

TEST(PlatformHeap, BlocksHandedOutTogetherAreDistinct) {
  std::vector<void*> blocks;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6; ++i) {
      auto* block = static_cast<uint8_t*>(PlatformHeapAlloc(size_t{1} << 20));
      ASSERT_NE(block, nullptr);
      memset(block, i, size_t{1} << 20);
      blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(static_cast<uint8_t*>(blocks[i])[12345], i) << "block " << i << " was shared";
    }
    for (void* block : blocks) PlatformHeapFree(block);
    blocks.clear();
  }
}

TEST(PlatformHeap, FreedBlocksAreNotLive) {
  const long before = PlatformHeapLiveBlocks();
  void* a = PlatformHeapAlloc(2 << 20);
  void* b = PlatformHeapAllocZeroed(100);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before + 2);
  PlatformHeapFree(a);
  PlatformHeapFree(b);
  PlatformHeapFree(nullptr);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
  void* again = PlatformHeapAlloc(2 << 20);  // may be the block just freed
  EXPECT_EQ(PlatformHeapLiveBlocks(), before + 1);
  PlatformHeapFree(again);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
}

TEST(PlatformHeap, FailureHookRefusesRequestsAFreedBlockWouldServe) {
  void* block = PlatformHeapAlloc(2 << 20);
  ASSERT_NE(block, nullptr);
  PlatformHeapFree(block);
  const long before = PlatformHeapLiveBlocks();
  PlatformHeapFailAfter(1);
  void* first = PlatformHeapAlloc(2 << 20);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(PlatformHeapAlloc(2 << 20), nullptr);
  EXPECT_EQ(PlatformHeapAllocZeroed(2 << 20), nullptr);
  EXPECT_EQ(PlatformHeapAlloc(16), nullptr);
  PlatformHeapFailAfter(-1);
  PlatformHeapFree(first);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
  void* later = PlatformHeapAlloc(2 << 20);
  EXPECT_NE(later, nullptr);
  PlatformHeapFree(later);
}

TEST(PlatformHeap, ThreadsFreeWhatTheyAllocatedAndWhatOthersDid) {
  // A block from this thread freed on another one, and blocks that other
  // thread keeps when it ends: the leak checker of the sanitizer build sees
  // them all go back.
  auto* handed = static_cast<uint8_t*>(PlatformHeapAlloc(3 << 20));
  ASSERT_NE(handed, nullptr);
  handed[0] = 1;
  long liveThere = -1;
  std::thread worker([&] {
    for (int round = 0; round < 3; ++round) {
      void* a = PlatformHeapAlloc(1 << 20);
      void* b = PlatformHeapAllocZeroed(5 << 20);
      PlatformHeapFree(a);
      PlatformHeapFree(b);
    }
    PlatformHeapFree(handed);
    liveThere = PlatformHeapLiveBlocks();
  });
  worker.join();
  EXPECT_EQ(liveThere, -1);  // one block freed there that was counted here
}

}  // namespace
