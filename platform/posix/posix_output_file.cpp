// Outputs written whole before they take the target's name (see
// PlatformOutputFile): an O_TMPFILE inode linked in when complete, or a
// short-named temporary renamed over the target.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform_file.h"
#include "platform/platform_output_temp.h"

namespace {

// The temporary's name: a fixed prefix and a random part, whatever the
// target is called, so that every name the target may legally have leaves
// room for it.
constexpr char TEMP_PREFIX[] = ".quorvel-";
constexpr size_t TEMP_RANDOM_CHARS = 12;

// Bytes of targetPath up to and including its last '/', 0 without one.
size_t FolderLength(const char* targetPath) {
  const char* slash = strrchr(targetPath, '/');
  return slash ? static_cast<size_t>(slash - targetPath) + 1 : 0;
}

uint64_t NextRandom() {
  static std::atomic<uint64_t> counter{0};
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t z = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30)) +
               (static_cast<uint64_t>(getpid()) << 40) +
               0x9E3779B97F4A7C15u * (counter.fetch_add(1) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The folder part of targetPath followed by a fresh temporary name.
bool MakeTempName(const char* targetPath, char* out, size_t capacity) {
  char name[TEMP_RANDOM_CHARS + 1];
  uint64_t bits = NextRandom();
  for (size_t i = 0; i < TEMP_RANDOM_CHARS; ++i, bits >>= 5) {
    name[i] = "abcdefghijklmnopqrstuvwxyz012345"[bits & 31];
  }
  name[TEMP_RANDOM_CHARS] = '\0';
  return PlatformTempNameBeside(targetPath, FolderLength(targetPath), TEMP_PREFIX, name, out,
                                capacity);
}

// Fresh temporary names beside targetPath, for PlatformMakeNamedTemp.
auto NamesBeside(const char* targetPath) {
  return [targetPath](char* name, size_t capacity) {
    return MakeTempName(targetPath, name, capacity);
  };
}

// A name that exists already is followed by another; any other failure
// ends the attempts.
PlatformTempMade Outcome(bool made, int error) {
  if (made) return PlatformTempMade::Made;
  return error == EEXIST ? PlatformTempMade::NameTaken : PlatformTempMade::Failed;
}

// Creates the named temporary.
int CreateNamedTemp(PlatformOutputFile* out, const char* targetPath) {
  int fd = -1;
  PlatformMakeNamedTemp(out, NamesBeside(targetPath), [&fd](const char* name) {
    // 0666 through the umask: the mode any created file gets.
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return Outcome(fd >= 0, errno);
  });
  return fd;
}

#ifdef O_TMPFILE
// An unnamed file gets its name from /proc/self/fd, which needs no
// privilege; without /proc only a process with CAP_DAC_READ_SEARCH could
// link it, so there the named temporary is used from the start.
bool UnnamedFilesCanBeLinked() {
  static const bool usable = access("/proc/self/fd", X_OK) == 0;
  return usable;
}

int CreateUnnamedTemp(const char* targetPath) {
  if (!UnnamedFilesCanBeLinked()) return -1;
  char folder[PLATFORM_TEMP_PATH_CAPACITY];
  const size_t length = FolderLength(targetPath);
  if (length + 2 > sizeof folder) return -1;
  if (length == 0) {
    memcpy(folder, ".", 2);
  } else {
    memcpy(folder, targetPath, length);
    folder[length] = '\0';
  }
  // File systems without O_TMPFILE refuse it (EOPNOTSUPP, EISDIR on old
  // kernels); the named temporary serves there.
  return open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

bool LinkUnnamed(int fd, const char* name) {
  char self[32];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}
#endif

// The replaced file's owner and group first (changing them clears set-ID
// bits), then its permission bits. Owner and group pass where the process
// may set them, the group alone where only that is allowed; otherwise the
// file stays the process's own.
void KeepPermissions(const PlatformOutputFile* out) {
  const int fd = static_cast<int>(out->file);
  if (fchown(fd, out->owner, out->group) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), out->group) != 0) {
    // Neither was allowed: the file stays the process's own.
  }
  fchmod(fd, static_cast<mode_t>(out->mode));
}

}  // namespace

bool PlatformOutputBegin(PlatformOutputFile* out, const char* targetPath) {
  *out = PlatformOutputFile{};

  struct stat target {};
  if (stat(targetPath, &target) == 0) {
    // A folder, FIFO or device in the target's place is not replaced, and
    // neither is a file the user could not open for writing: the shell's
    // '>' would refuse it too.
    if (!S_ISREG(target.st_mode)) return false;
    if (faccessat(AT_FDCWD, targetPath, W_OK, AT_EACCESS) != 0) return false;
    out->replaces = 1;
    // The permission bits; set-ID and sticky bits are not carried to a file
    // this process creates.
    out->mode = target.st_mode & 0777;
    out->owner = target.st_uid;
    out->group = target.st_gid;
  } else if (errno != ENOENT) {
    return false;
  }

  int fd = -1;
#ifdef O_TMPFILE
  fd = CreateUnnamedTemp(targetPath);
#endif
  if (fd < 0) fd = CreateNamedTemp(out, targetPath);
  if (fd < 0) return false;
  out->file = fd;
  return true;
}

bool PlatformOutputCommit(PlatformOutputFile* out, const char* targetPath) {
  if (out->file == PLATFORM_INVALID_FILE) return false;
  const int fd = static_cast<int>(out->file);
  if (out->replaces) KeepPermissions(out);

  bool placed = false;
#ifdef O_TMPFILE
  if (out->tempPath[0] == '\0') {
    // A new target takes the unnamed file's inode directly (a link never
    // replaces a name that appeared meanwhile); an existing one is replaced
    // through a short-lived name, registered like any temporary.
    if (!out->replaces && LinkUnnamed(fd, targetPath)) {
      placed = true;
      if (close(fd) != 0) {
        unlink(targetPath);
        placed = false;
      }
      out->file = PLATFORM_INVALID_FILE;
      return placed;
    }
    const bool named = PlatformMakeNamedTemp(out, NamesBeside(targetPath), [fd](const char* name) {
      const bool linked = LinkUnnamed(fd, name);
      return Outcome(linked, errno);
    });
    if (!named) {
      close(fd);
      out->file = PLATFORM_INVALID_FILE;
      return false;
    }
  }
#endif
  // Closing may be the first report of a failed write (a full disk on a
  // network file system), so its result counts.
  const bool closed = close(fd) == 0;
  out->file = PLATFORM_INVALID_FILE;
  placed = closed && rename(out->tempPath, targetPath) == 0;
  if (!placed) unlink(out->tempPath);
  PlatformOutputForget(out);
  return placed;
}

void PlatformOutputAbandon(PlatformOutputFile* out) {
  if (out->file != PLATFORM_INVALID_FILE) close(static_cast<int>(out->file));
  out->file = PLATFORM_INVALID_FILE;
  if (out->tempPath[0] != '\0') unlink(out->tempPath);
  PlatformOutputForget(out);
}
