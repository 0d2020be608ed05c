#pragma once

// The memory the command-line tool's jobs share: a byte budget for the
// images in flight. A job waits for room before it inflates an image, but
// never while the budget is empty, so an image larger than the whole budget
// still goes, alone. With the default job count (one per processor) a batch
// of images that are small on disk and huge in memory then runs a few at a
// time instead of exhausting the machine.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "app/batch_memory_gate.h"

// Half the physical memory, or this when the machine does not say.
inline constexpr uint64_t CLI_MEMORY_BUDGET_FALLBACK = uint64_t{2} << 30;

class CliMemoryBudget : public BatchMemoryGate {
 public:
  explicit CliMemoryBudget(uint64_t budget) : budget_(budget) {}

  void Acquire(uint64_t bytes) override;
  void Release(uint64_t bytes) override;

  uint64_t inFlight() const;

 private:
  const uint64_t budget_;
  uint64_t inFlight_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
};

// The budget for this machine.
uint64_t CliDefaultMemoryBudget();
