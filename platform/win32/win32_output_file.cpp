// Outputs written whole before they take the target's name (see
// PlatformOutputFile): a short-named temporary in the target's folder,
// moved over the target when complete.

#include <windows.h>

#include <cstring>

#include "platform/platform_file.h"
#include "platform/platform_signal_cleanup.h"

namespace {

// A fixed prefix and a random part, whatever the target is called.
constexpr char TEMP_PREFIX[] = "~quorvel-";
constexpr char TEMP_SUFFIX[] = ".tmp";
constexpr size_t TEMP_DIGITS = 8;
constexpr int TEMP_ATTEMPTS = 64;

size_t FolderLength(const char* targetPath) {
  size_t folder = 0;
  for (size_t i = 0; targetPath[i] != '\0'; ++i) {
    if (targetPath[i] == '\\' || targetPath[i] == '/' || targetPath[i] == ':') folder = i + 1;
  }
  return folder;
}

bool MakeTempName(const char* targetPath, DWORD number, char* out, size_t capacity) {
  const size_t folder = FolderLength(targetPath);
  if (folder + sizeof TEMP_PREFIX - 1 + TEMP_DIGITS + sizeof TEMP_SUFFIX > capacity) return false;
  memcpy(out, targetPath, folder);
  char* p = out + folder;
  memcpy(p, TEMP_PREFIX, sizeof TEMP_PREFIX - 1);
  p += sizeof TEMP_PREFIX - 1;
  for (size_t i = 0; i < TEMP_DIGITS; ++i)
    *p++ = "0123456789abcdef"[(number >> (28 - 4 * i)) & 0xF];
  memcpy(p, TEMP_SUFFIX, sizeof TEMP_SUFFIX);
  return true;
}

// An existing target that this user could not open for writing: the
// read-only attribute, or no write right in its security.
bool RefusesWriting(const char* targetPath, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) return true;
  const HANDLE probe =
      CreateFileA(targetPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
  CloseHandle(probe);
  return false;
}

void Forget(PlatformOutputFile* out) {
  PlatformCleanupForget(out->cleanupSlot);
  out->cleanupSlot = -1;
  out->tempPath[0] = '\0';
}

}  // namespace

bool PlatformOutputBegin(PlatformOutputFile* out, const char* targetPath) {
  *out = PlatformOutputFile{};

  const DWORD attributes = GetFileAttributesA(targetPath);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (RefusesWriting(targetPath, attributes)) return false;
    out->replaces = 1;
    out->mode = attributes;
  }

  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
    const DWORD number = (GetCurrentProcessId() * 2654435761u) ^ GetTickCount() ^
                         (static_cast<DWORD>(InterlockedIncrement(&counter)) * 40503u);
    if (!MakeTempName(targetPath, number, out->tempPath, sizeof out->tempPath)) break;
    if (!PlatformCleanupBeginMaking()) break;
    out->cleanupSlot = PlatformCleanupRegister(out->tempPath);
    const HANDLE handle = CreateFileA(out->tempPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    PlatformCleanupEndMaking();
    if (handle != INVALID_HANDLE_VALUE) {
      out->file = reinterpret_cast<PlatformFile>(handle);
      return true;
    }
    Forget(out);
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  out->tempPath[0] = '\0';
  return false;
}

bool PlatformOutputCommit(PlatformOutputFile* out, const char* targetPath) {
  if (out->file == PLATFORM_INVALID_FILE) return false;
  const bool closed = CloseHandle(reinterpret_cast<HANDLE>(out->file)) != FALSE;
  out->file = PLATFORM_INVALID_FILE;
  const bool placed =
      closed && MoveFileExA(out->tempPath, targetPath, MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!placed) DeleteFileA(out->tempPath);
  // The replaced file's attributes (hidden, archive, ...) pass to the new one.
  if (placed && out->replaces) SetFileAttributesA(targetPath, out->mode);
  Forget(out);
  return placed;
}

void PlatformOutputAbandon(PlatformOutputFile* out) {
  if (out->file != PLATFORM_INVALID_FILE) CloseHandle(reinterpret_cast<HANDLE>(out->file));
  out->file = PLATFORM_INVALID_FILE;
  if (out->tempPath[0] != '\0') DeleteFileA(out->tempPath);
  Forget(out);
}
