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
  // CreateFileA refuses directories.
  return FromHandle(
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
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

PlatformFile PlatformCreateTempFileBeside(const char* targetPath, char* tempPath, size_t capacity) {
  // target + ".XXXXXXXX.tmp": the temporary lives in the target's folder so
  // that the final move is a rename within one volume. CREATE_NEW never
  // opens a file that already exists; a taken name is tried again with
  // another number.
  static const char kSuffix[] = ".tmp";
  constexpr size_t kDigits = 8;
  const size_t length = strlen(targetPath);
  if (capacity == 0 || length + 1 + kDigits + sizeof(kSuffix) > capacity) {
    if (capacity != 0) tempPath[0] = '\0';
    return PLATFORM_INVALID_FILE;
  }
  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < 64; ++attempt) {
    const DWORD number = (GetCurrentProcessId() * 2654435761u) ^ GetTickCount() ^
                         (static_cast<DWORD>(InterlockedIncrement(&counter)) * 40503u);
    memcpy(tempPath, targetPath, length);
    char* p = tempPath + length;
    *p++ = '.';
    for (size_t i = 0; i < kDigits; ++i) {
      *p++ = "0123456789abcdef"[(number >> (28 - 4 * i)) & 0xF];
    }
    memcpy(p, kSuffix, sizeof(kSuffix));
    HANDLE handle = CreateFileA(tempPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return FromHandle(handle);
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  tempPath[0] = '\0';
  return PLATFORM_INVALID_FILE;
}

bool PlatformReplaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool PlatformDeleteFile(const char* path) {
  return DeleteFileA(path) != FALSE;
}

bool PlatformSamePath(const char* a, const char* b) {
  // File names on Windows do not depend on case; ASCII letters are folded,
  // other bytes (code-page characters) compared as they are.
  for (;; ++a, ++b) {
    if (AsciiLowerSlash(*a) != AsciiLowerSlash(*b)) return false;
    if (*a == '\0') return true;
  }
}
