#pragma once

// Files as the converter uses them: an existing file opened for reading (other
// readers allowed), its size, one read of the whole file; a file created or
// truncated for writing, written, its end set, closed. Each backend maps these
// onto its own calls; no caller sees an OS handle type.

#include <cstddef>
#include <cstdint>

using PlatformFile = intptr_t;
inline constexpr PlatformFile PLATFORM_INVALID_FILE = -1;

// Opens an existing regular file for reading; others may read it at the same
// time. Anything else (a folder, a FIFO, a device, a socket) is refused at
// once, without waiting for a writer or a device.
PlatformFile PlatformOpenFileForRead(const char* path);

// The file's size in bytes; only the low 32 bits are reported.
bool PlatformGetFileSize(PlatformFile file, uint32_t* size);

// One read request of `count` bytes; `bytesRead` receives how many arrived.
bool PlatformReadFile(PlatformFile file, void* buffer, uint32_t count, uint32_t* bytesRead);

// Creates the file, or truncates an existing one, for writing.
PlatformFile PlatformCreateFileForWrite(const char* path);

bool PlatformWriteFile(PlatformFile file, const void* data, uint32_t count, uint32_t* written);

// Writes all `bytes` bytes, in as many PlatformWriteFile requests as their
// 32-bit counts need; false as soon as one fails.
bool PlatformWriteAll(PlatformFile file, const void* data, uint64_t bytes);

// Ends the file at the current write position.
bool PlatformSetEndOfFile(PlatformFile file);

bool PlatformCloseFile(PlatformFile file);

// Room for a temporary's path: the target's folder and a short name.
inline constexpr size_t PLATFORM_TEMP_PATH_CAPACITY = 4096 + 64;

// An output written whole before it takes the target's name, so that a
// failure or an interruption never leaves a damaged or partial target. The
// contents go to an unnamed file where the file system has them (not even a
// killed process leaves one behind), else to a short-named temporary in the
// target's folder that the signal cleanup removes (see
// platform_signal_cleanup.h). A replaced target's permission bits, and its
// owner and group where the process may set them, pass to the new file; a
// new target gets the usual mode for a created file.
struct PlatformOutputFile {
  PlatformFile file = PLATFORM_INVALID_FILE;  // write the contents here
  uint32_t replaces = 0;                      // 1: the target existed when the output began
  uint32_t mode = 0;                          // the replaced target's permission bits
  uint32_t owner = 0;                         // and its owner and group
  uint32_t group = 0;
  int32_t cleanupSlot = -1;                         // the temporary's cleanup entry, or -1
  char tempPath[PLATFORM_TEMP_PATH_CAPACITY] = {};  // the named temporary, or empty
};

// Starts an output for targetPath. False, with nothing created, when the
// target exists but is no regular file or is one the user could not open
// for writing (read-only, or no write right), or when no temporary can be
// made beside it.
bool PlatformOutputBegin(PlatformOutputFile* out, const char* targetPath);

// Closes the written file and puts it in the target's place. False when
// closing reports a failed write or the file cannot take the name; the
// temporary is gone and an existing target unchanged.
bool PlatformOutputCommit(PlatformOutputFile* out, const char* targetPath);

// Closes and removes an output that is not wanted; the target is untouched.
void PlatformOutputAbandon(PlatformOutputFile* out);

// True when the two paths name the same file as this platform compares names
// (byte for byte on Linux, without regard to ASCII case on Windows).
bool PlatformSamePath(const char* a, const char* b);

// True when both paths exist and lead to one file, whatever their names:
// a symbolic or hard link, or another spelling of the name. Compares the
// file's identity: device and inode on POSIX, volume serial number and
// file index on Windows.
bool PlatformSameFile(const char* a, const char* b);
