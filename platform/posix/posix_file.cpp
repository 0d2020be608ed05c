#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_file.h"

PlatformFile PlatformOpenFileForRead(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PLATFORM_INVALID_FILE;
  struct stat st;
  // A folder opens for reading on Linux but is no file to read.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return PLATFORM_INVALID_FILE;
  }
  return fd;
}

bool PlatformGetFileSize(PlatformFile file, uint32_t* size) {
  struct stat st;
  if (fstat(static_cast<int>(file), &st) != 0) return false;
  *size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
  return true;
}

bool PlatformReadFile(PlatformFile file, void* buffer, uint32_t count, uint32_t* bytesRead) {
  // read() may return fewer bytes than asked for on a regular file only at
  // its end; keep asking so one request reads as much as the file holds.
  uint32_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = read(static_cast<int>(file), out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *bytesRead = done;
      return false;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  *bytesRead = done;
  return true;
}

PlatformFile PlatformCreateFileForWrite(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? PLATFORM_INVALID_FILE : fd;
}

bool PlatformWriteFile(PlatformFile file, const void* data, uint32_t count, uint32_t* written) {
  uint32_t done = 0;
  const auto* in = static_cast<const char*>(data);
  while (done < count) {
    ssize_t n = write(static_cast<int>(file), in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  *written = done;
  return done == count;
}

bool PlatformSetEndOfFile(PlatformFile file) {
  int fd = static_cast<int>(file);
  off_t end = lseek(fd, 0, SEEK_CUR);
  return end >= 0 && ftruncate(fd, end) == 0;
}

bool PlatformCloseFile(PlatformFile file) {
  return close(static_cast<int>(file)) == 0;
}

PlatformFile PlatformCreateTempFileBeside(const char* targetPath, char* tempPath, size_t capacity) {
  // The temporary lives in the target's folder so that the final rename is
  // an atomic replace within one file system.
  static const char kSuffix[] = ".XXXXXX.tmp";
  size_t length = strlen(targetPath);
  if (capacity == 0 || length + sizeof(kSuffix) > capacity) return PLATFORM_INVALID_FILE;
  memcpy(tempPath, targetPath, length);
  memcpy(tempPath + length, kSuffix, sizeof(kSuffix));
  int fd = mkstemps(tempPath, 4);
  if (fd < 0) {
    tempPath[0] = '\0';
    return PLATFORM_INVALID_FILE;
  }
  // mkstemp creates the file 0600; give it the mode a plain create would.
  // umask can only be read by setting it, which is not safe while other
  // threads create files (two readers at once can leave the mask at 0), so
  // it is read once, the first caller blocking the others.
  static const mode_t mask = [] {
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  fchmod(fd, 0666 & ~mask);
  return fd;
}

bool PlatformReplaceFile(const char* from, const char* to) {
  return rename(from, to) == 0;
}

bool PlatformDeleteFile(const char* path) {
  return unlink(path) == 0;
}

bool PlatformSamePath(const char* a, const char* b) {
  return strcmp(a, b) == 0;
}
