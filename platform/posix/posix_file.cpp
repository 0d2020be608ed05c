#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_file.h"

PlatformFile PlatformOpenFileForRead(const char* path) {
  // Without O_NONBLOCK a FIFO's open waits for a writer, for ever if none
  // comes; with it the open returns at once and the type decides. O_NOCTTY
  // keeps a terminal device from becoming the controlling one.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return PLATFORM_INVALID_FILE;
  struct stat st;
  // Only a regular file is read: a folder, FIFO, device or socket is not.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return PLATFORM_INVALID_FILE;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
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

bool PlatformSamePath(const char* a, const char* b) {
  return strcmp(a, b) == 0;
}

bool PlatformSameFile(const char* a, const char* b) {
  struct stat first;
  struct stat second;
  if (stat(a, &first) != 0 || stat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
