#include <signal.h>
#include <unistd.h>

#include "platform/platform_backend.h"
#include "platform/platform_signal_cleanup.h"

namespace {

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Removes the temporaries, then lets the signal do what it would have done:
// with the default action back, the signal raised again ends the program
// (as soon as this handler returns and unblocks it) with the status a
// caller expects from it.
void RemoveTemporariesAndReraise(int signalNumber) {
  PlatformCleanupRunAll();
  struct sigaction original {};
  original.sa_handler = SIG_DFL;
  sigemptyset(&original.sa_mask);
  sigaction(signalNumber, &original, nullptr);
  raise(signalNumber);
}

}  // namespace

void PlatformRemoveFileForCleanup(const char* path) {
  unlink(path);
}

void PlatformRemoveTemporariesOnSignals() {
  for (const int signalNumber : CLEANUP_SIGNALS) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0) continue;
    // Started with the signal ignored (nohup, a shell's trap '' PIPE): it
    // stays ignored, and nothing ends the program through it.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndReraise;
    sigemptyset(&action.sa_mask);
    for (const int other : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
  }
}
