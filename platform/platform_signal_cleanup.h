#pragma once

// Temporaries that an interruption must not leave behind. A program calls
// PlatformRemoveTemporariesOnSignals once at its start; from then on SIGINT,
// SIGTERM, SIGHUP and SIGPIPE (on Windows the console's control events)
// remove every temporary registered here before the program ends as that
// signal would have ended it. A signal the program was started with ignored
// stays ignored.

#include <cstdint>

void PlatformRemoveTemporariesOnSignals();

// Registers a path (NUL-terminated) for removal; returns its slot, or -1
// when every slot is taken (the caller still removes its file itself).
int32_t PlatformCleanupRegister(const char* path);

// Brackets the registering and creating of a file under a name. A signal
// that arrives meanwhile on another thread waits for the bracket to close,
// so the file it then removes exists by then; once a signal has begun
// ending the program, Begin returns false and nothing is to be made.
bool PlatformCleanupBeginMaking();
void PlatformCleanupEndMaking();

// Forgets the slot once its file is gone or has taken its final name.
void PlatformCleanupForget(int32_t slot);

// Removes every registered file, after the files being made on other
// threads exist; from then on no new one is begun. Safe inside a signal
// handler. The backend calls it.
void PlatformCleanupRunAll();
