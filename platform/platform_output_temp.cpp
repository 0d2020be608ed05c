/*
 * Builds a temporary's path beside its target, and clears an output's record of that temporary.
 */
#include "platform/platform_output_temp.h"

#include <cstring>

namespace {

constexpr char TEMP_SUFFIX[] = ".tmp";

}  // namespace

bool PlatformTempNameBeside(const char* targetPath, size_t folderLength, const char* prefix,
                            const char* name, char* out, size_t capacity) {
  const size_t prefixLength = strlen(prefix);
  const size_t nameLength = strlen(name);
  // sizeof TEMP_SUFFIX is 5, counting the NUL: a 10-byte folder, 1-byte prefix and 8-byte name
  // need 24.
  if (folderLength + prefixLength + nameLength + sizeof TEMP_SUFFIX > capacity) return false;
  char* p = out;
  memcpy(p, targetPath, folderLength);
  p += folderLength;
  memcpy(p, prefix, prefixLength);
  p += prefixLength;
  memcpy(p, name, nameLength);
  p += nameLength;
  memcpy(p, TEMP_SUFFIX, sizeof TEMP_SUFFIX);
  return true;
}

void PlatformOutputForget(PlatformOutputFile* out) {
  PlatformCleanupForget(out->cleanupSlot);
  // With -1 stored, a repeated call cannot free a slot that another output has since claimed.
  out->cleanupSlot = -1;
  out->tempPath[0] = '\0';
}
