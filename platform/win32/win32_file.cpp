#include <windows.h>

#include <cstring>

#include "platform/platform_file.h"

// PlatformFile holds the HANDLE itself; INVALID_HANDLE_VALUE is -1, the same
// value as PLATFORM_INVALID_FILE.
static_assert(sizeof(PlatformFile) == sizeof(HANDLE));

namespace {

HANDLE ToHandle(PlatformFile file) {
  return reinterpret_cast<HANDLE>(file);
}

PlatformFile FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? PLATFORM_INVALID_FILE
                                        : reinterpret_cast<PlatformFile>(handle);
}

char AsciiLowerSlash(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  // Both separators name the same folder to the file system.
  if (c == '/') return '\\';
  return c;
}

}  // namespace

PlatformFile PlatformOpenFileForRead(const char* path) {
  // A folder does not open here: without FILE_FLAG_BACKUP_SEMANTICS
  // CreateFileA refuses directories. A pipe, console or device opens, but
  // is no file on a disk, and reading it could wait for ever.
  const HANDLE handle =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return PLATFORM_INVALID_FILE;
  }
  return FromHandle(handle);
}

bool PlatformGetFileSize(PlatformFile file, uint32_t* size) {
  // 0xFFFFFFFF is also the low half of some real sizes; only the error code
  // tells the two apart.
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(ToHandle(file), nullptr);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *size = low;
  return true;
}

bool PlatformReadFile(PlatformFile file, void* buffer, uint32_t count, uint32_t* bytesRead) {
  DWORD got = 0;
  const BOOL ok = ReadFile(ToHandle(file), buffer, count, &got, nullptr);
  *bytesRead = got;
  return ok != FALSE;
}

PlatformFile PlatformCreateFileForWrite(const char* path) {
  return FromHandle(CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool PlatformWriteFile(PlatformFile file, const void* data, uint32_t count, uint32_t* written) {
  DWORD done = 0;
  const BOOL ok = WriteFile(ToHandle(file), data, count, &done, nullptr);
  *written = done;
  return ok != FALSE && done == count;
}

bool PlatformSetEndOfFile(PlatformFile file) {
  return SetEndOfFile(ToHandle(file)) != FALSE;
}

bool PlatformCloseFile(PlatformFile file) {
  return CloseHandle(ToHandle(file)) != FALSE;
}

bool PlatformSamePath(const char* a, const char* b) {
  // File names on Windows do not depend on case; ASCII letters are folded,
  // other bytes (code-page characters) compared as they are.
  for (;; ++a, ++b) {
    if (AsciiLowerSlash(*a) != AsciiLowerSlash(*b)) return false;
    if (*a == '\0') return true;
  }
}

bool PlatformSameFile(const char* a, const char* b) {
  // Attributes only, every sharing mode: opening for identity disturbs no
  // reader or writer. Folders open too, with backup semantics.
  auto identify = [](const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, info) != FALSE;
    CloseHandle(handle);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!identify(a, &first) || !identify(b, &second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}
