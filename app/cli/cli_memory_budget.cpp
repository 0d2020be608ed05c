/*
 * Counts the bytes in flight under one mutex and makes askers wait until their bytes fit, so each
 * Acquire needs a Release of the same size.
 */
#include "app/cli/cli_memory_budget.h"

#include "platform/platform_memory_size.h"

void CliMemoryBudget::Acquire(uint64_t bytes) {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [&] {
    // The first comparison keeps the unsigned subtraction from wrapping while an image larger than
    // the budget is in flight.
    return inFlight_ == 0 || (inFlight_ <= budget_ && bytes <= budget_ - inFlight_);
  });
  // An image beyond the budget goes alone; the others wait until it is done.
  inFlight_ += bytes;
}

void CliMemoryBudget::Release(uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    inFlight_ -= bytes < inFlight_ ? bytes : inFlight_;
  }
  released_.notify_all();
}

uint64_t CliMemoryBudget::inFlight() const {
  const std::lock_guard lock(mutex_);
  return inFlight_;
}

uint64_t CliDefaultMemoryBudget() {
  const uint64_t physical = PlatformPhysicalMemoryBytes();
  return physical != 0 ? physical / 2 : CLI_MEMORY_BUDGET_FALLBACK;
}
