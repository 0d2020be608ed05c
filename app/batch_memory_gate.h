#pragma once

// Memory shared by the files converted side by side. Before a file's image
// is inflated the road asks for the bytes its header says it will need, and
// gives them back when the file's road ends; an implementation may make the
// asking thread wait until others have given back enough.

#include <cstdint>

class BatchMemoryGate {
 public:
  virtual ~BatchMemoryGate() = default;
  // Returns once `bytes` may be used.
  virtual void Acquire(uint64_t bytes) = 0;
  virtual void Release(uint64_t bytes) = 0;
};
