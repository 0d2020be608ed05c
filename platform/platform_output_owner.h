#pragma once

// An output written whole before it takes its target's name (see
// PlatformOutputFile), owned by a scope: begun when made, and abandoned on
// every way out that has not committed it, so no temporary outlives a
// failure. For the file writers above the platform (TGA, BMP); the platform
// itself keeps plain records.

#include "platform/platform_file.h"

class PlatformOutputOwner {
 public:
  // targetPath is kept, not copied: it must outlive the owner.
  explicit PlatformOutputOwner(const char* targetPath) : targetPath_(targetPath) {
    begun_ = PlatformOutputBegin(&output_, targetPath);
  }
  ~PlatformOutputOwner() {
    if (begun_) PlatformOutputAbandon(&output_);
  }
  PlatformOutputOwner(const PlatformOutputOwner&) = delete;
  PlatformOutputOwner& operator=(const PlatformOutputOwner&) = delete;

  // False when PlatformOutputBegin refused the target: nothing was made.
  bool Begun() const { return begun_; }

  // Where the contents go; PLATFORM_INVALID_FILE unless begun.
  PlatformFile File() const { return begun_ ? output_.file : PLATFORM_INVALID_FILE; }

  // Closes the file and puts it in the target's place (PlatformOutputCommit).
  // Closing may be the first report of a failed write, so false means the
  // output was not written; the target is unchanged then.
  bool Commit() {
    if (!begun_) return false;
    begun_ = false;
    return PlatformOutputCommit(&output_, targetPath_);
  }

 private:
  const char* targetPath_;
  PlatformOutputFile output_;
  bool begun_ = false;
};
