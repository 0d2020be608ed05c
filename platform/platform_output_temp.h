#pragma once

// What both backends' outputs (see PlatformOutputFile) share: the
// temporary's name beside the target, and its making under the signal
// cleanup. Each backend supplies its own folder rule, name characters and
// create call.

#include <cstddef>

#include "platform/platform_file.h"
#include "platform/platform_signal_cleanup.h"

// Fresh names tried before the output gives up.
inline constexpr int PLATFORM_TEMP_ATTEMPTS = 64;

// The first folderLength bytes of targetPath (its folder, separator
// included), then prefix, name and ".tmp", NUL-terminated, into out of
// capacity bytes. False, writing nothing, when that would not fit.
bool PlatformTempNameBeside(const char* targetPath, size_t folderLength, const char* prefix,
                            const char* name, char* out, size_t capacity);

// Forgets the temporary's cleanup entry and its name, once the file is gone
// or has taken its final name.
void PlatformOutputForget(PlatformOutputFile* out);

// How one attempt to create a file under a fresh name ended.
enum class PlatformTempMade { Made, NameTaken, Failed };

// Makes a file under a fresh name in out->tempPath: name(buffer, capacity)
// writes a new name (false: none fits), make(path) creates the file there.
// Each name is registered for the signal cleanup before the file exists, so
// no moment leaves it unlisted; a name that is taken is followed by another,
// up to PLATFORM_TEMP_ATTEMPTS. True with the name and its cleanup entry
// kept; false with neither.
template <typename Name, typename Make>
bool PlatformMakeNamedTemp(PlatformOutputFile* out, Name name, Make make) {
  for (int attempt = 0; attempt < PLATFORM_TEMP_ATTEMPTS; ++attempt) {
    if (!name(out->tempPath, sizeof out->tempPath)) break;
    if (!PlatformCleanupBeginMaking()) break;
    out->cleanupSlot = PlatformCleanupRegister(out->tempPath);
    const PlatformTempMade made = make(static_cast<const char*>(out->tempPath));
    PlatformCleanupEndMaking();
    if (made == PlatformTempMade::Made) return true;
    PlatformOutputForget(out);
    if (made == PlatformTempMade::Failed) break;
  }
  out->tempPath[0] = '\0';
  return false;
}
