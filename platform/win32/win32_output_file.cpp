// Outputs written whole before they take the target's name (see
// PlatformOutputFile): a short-named temporary in the target's folder,
// moved over the target when complete.

#include <windows.h>

#include "platform/platform_file.h"
#include "platform/platform_output_temp.h"

namespace {

// A fixed prefix and a random part, whatever the target is called.
constexpr char TEMP_PREFIX[] = "~quorvel-";
constexpr size_t TEMP_DIGITS = 8;

size_t FolderLength(const char* targetPath) {
  size_t folder = 0;
  for (size_t i = 0; targetPath[i] != '\0'; ++i) {
    if (targetPath[i] == '\\' || targetPath[i] == '/' || targetPath[i] == ':') folder = i + 1;
  }
  return folder;
}

// The folder part of targetPath followed by a fresh temporary name.
bool MakeTempName(const char* targetPath, char* out, size_t capacity) {
  static volatile LONG counter = 0;
  const DWORD number = (GetCurrentProcessId() * 2654435761u) ^ GetTickCount() ^
                       (static_cast<DWORD>(InterlockedIncrement(&counter)) * 40503u);
  char name[TEMP_DIGITS + 1];
  for (size_t i = 0; i < TEMP_DIGITS; ++i)
    name[i] = "0123456789abcdef"[(number >> (28 - 4 * i)) & 0xF];
  name[TEMP_DIGITS] = '\0';
  return PlatformTempNameBeside(targetPath, FolderLength(targetPath), TEMP_PREFIX, name, out,
                                capacity);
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

  return PlatformMakeNamedTemp(
      out,
      [targetPath](char* name, size_t capacity) {
        return MakeTempName(targetPath, name, capacity);
      },
      [out](const char* name) {
        const HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
          out->file = reinterpret_cast<PlatformFile>(handle);
          return PlatformTempMade::Made;
        }
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                   ? PlatformTempMade::NameTaken
                   : PlatformTempMade::Failed;
      });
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
  PlatformOutputForget(out);
  return placed;
}

void PlatformOutputAbandon(PlatformOutputFile* out) {
  if (out->file != PLATFORM_INVALID_FILE) CloseHandle(reinterpret_cast<HANDLE>(out->file));
  out->file = PLATFORM_INVALID_FILE;
  if (out->tempPath[0] != '\0') DeleteFileA(out->tempPath);
  PlatformOutputForget(out);
}
