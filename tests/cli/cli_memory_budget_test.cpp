// The jobs' shared memory budget: a job waits while the images in flight
// leave no room for its own, goes at once when nothing is in flight however
// large its image, and goes on as soon as enough is given back.

#include "app/cli/cli_memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Acquire on another thread; `done` tells when it has returned.
struct Waiter {
  std::atomic<bool> done{false};
  std::thread thread;
  Waiter(CliMemoryBudget* budget, uint64_t bytes)
      : thread([this, budget, bytes] {
          budget->Acquire(bytes);
          done = true;
        }) {}
  ~Waiter() { thread.join(); }
};

TEST(CliMemoryBudget, AJobWaitsForRoomAndGoesWhenItIsGivenBack) {
  CliMemoryBudget budget(100);
  budget.Acquire(60);
  {
    Waiter second(&budget, 50);
    // However long it is given, the second job must not go: 60 + 50 > 100.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second.done);
    EXPECT_EQ(budget.inFlight(), 60u);
    budget.Release(60);
  }
  EXPECT_EQ(budget.inFlight(), 50u);
  budget.Acquire(50);  // fits beside it
  EXPECT_EQ(budget.inFlight(), 100u);
  budget.Release(50);
  budget.Release(50);
  EXPECT_EQ(budget.inFlight(), 0u);
}

TEST(CliMemoryBudget, AnImageLargerThanTheBudgetGoesAloneAndHoldsTheOthers) {
  CliMemoryBudget budget(100);
  budget.Acquire(1000);  // nothing in flight: goes at once
  {
    Waiter small(&budget, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(small.done);
    budget.Release(1000);
  }
  EXPECT_EQ(budget.inFlight(), 1u);
}

}  // namespace
