#include "platform/platform_signal_cleanup.h"

#include <atomic>
#include <cstring>

#include "platform/platform_backend.h"
#include "platform/platform_file.h"

namespace {

// One slot per output in flight: the command-line tool writes at most one
// file per job, and it runs at most 256 jobs.
constexpr int32_t CLEANUP_SLOTS = 320;

constexpr int SLOT_FREE = 0;
constexpr int SLOT_FILLING = 1;  // claimed, path not yet complete
constexpr int SLOT_READY = 2;    // path complete: the handler removes it

struct CleanupSlot {
  std::atomic<int> state{SLOT_FREE};
  char path[PLATFORM_TEMP_PATH_CAPACITY];
};

// Static storage: nothing is allocated, and a handler can walk it at any
// moment. The pages of unused slots are never touched.
CleanupSlot slots[CLEANUP_SLOTS];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

// Files being registered and created, on every thread, and on this one (a
// signal handled on a thread inside its own bracket must not wait for it:
// the thread never returns to close it).
std::atomic<int> making{0};
thread_local int makingHere = 0;
std::atomic<bool> ending{false};

// How long the handler waits for other threads' files to exist: far longer
// than one open, far shorter than a user's patience.
constexpr long MAKING_WAIT_ROUNDS = 50'000'000;

}  // namespace

int32_t PlatformCleanupRegister(const char* path) {
  const size_t length = strlen(path);
  if (length >= PLATFORM_TEMP_PATH_CAPACITY) return -1;
  for (int32_t i = 0; i < CLEANUP_SLOTS; ++i) {
    int expected = SLOT_FREE;
    if (!slots[i].state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
    memcpy(slots[i].path, path, length + 1);
    slots[i].state.store(SLOT_READY, std::memory_order_release);
    return i;
  }
  return -1;
}

void PlatformCleanupForget(int32_t slot) {
  if (slot < 0 || slot >= CLEANUP_SLOTS) return;
  slots[slot].state.store(SLOT_FREE, std::memory_order_release);
}

bool PlatformCleanupBeginMaking() {
  // With the handler's store and load below, in one total order: either
  // this sees `ending`, or the handler sees this bracket open and waits.
  making.fetch_add(1);
  ++makingHere;
  if (ending.load()) {
    PlatformCleanupEndMaking();
    return false;
  }
  return true;
}

void PlatformCleanupEndMaking() {
  --makingHere;
  making.fetch_sub(1);
}

void PlatformCleanupRunAll() {
  ending.store(true);
  for (long round = 0; round < MAKING_WAIT_ROUNDS && making.load() > makingHere; ++round) {
  }
  for (CleanupSlot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == SLOT_READY) {
      PlatformRemoveFileForCleanup(slot.path);
    }
  }
}
