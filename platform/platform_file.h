#pragma once

// Files as the converter uses them: an existing file opened for reading (other
// readers allowed), its size, one read of the whole file; a file created or
// truncated for writing, written, its end set, closed. Each backend maps these
// onto its own calls; no caller sees an OS handle type.

#include <cstddef>
#include <cstdint>

using PlatformFile = intptr_t;
inline constexpr PlatformFile PLATFORM_INVALID_FILE = -1;

// Opens an existing file for reading; others may read it at the same time.
PlatformFile PlatformOpenFileForRead(const char* path);

// The file's size in bytes; only the low 32 bits are reported.
bool PlatformGetFileSize(PlatformFile file, uint32_t* size);

// One read request of `count` bytes; `bytesRead` receives how many arrived.
bool PlatformReadFile(PlatformFile file, void* buffer, uint32_t count, uint32_t* bytesRead);

// Creates the file, or truncates an existing one, for writing.
PlatformFile PlatformCreateFileForWrite(const char* path);

bool PlatformWriteFile(PlatformFile file, const void* data, uint32_t count, uint32_t* written);

// Ends the file at the current write position.
bool PlatformSetEndOfFile(PlatformFile file);

bool PlatformCloseFile(PlatformFile file);

// Creates a new, empty file in the folder of `targetPath` whose name no other
// file has, for writing; its path goes to `tempPath` (NUL-terminated, at most
// `capacity` bytes). Used to write a file completely before it replaces the
// target, so a failure never leaves a damaged or empty target behind.
PlatformFile PlatformCreateTempFileBeside(const char* targetPath, char* tempPath, size_t capacity);

// Moves `from` over `to`, replacing `to` if it exists.
bool PlatformReplaceFile(const char* from, const char* to);

bool PlatformDeleteFile(const char* path);

// True when the two paths name the same file as this platform compares names
// (byte for byte on Linux, without regard to ASCII case on Windows).
bool PlatformSamePath(const char* a, const char* b);
