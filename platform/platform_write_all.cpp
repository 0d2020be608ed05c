#include <algorithm>

#include "platform/platform_file.h"

namespace {

// One request at most. A type 10 TGA of the largest sizes is a little above
// 4 GiB, so big outputs go out in pieces; 1 GiB is also below the most that
// one write() on Linux transfers, so each piece is one system call.
constexpr uint64_t PLATFORM_WRITE_PIECE = uint64_t{1} << 30;

}  // namespace

bool PlatformWriteAll(PlatformFile file, const void* data, uint64_t bytes) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const auto piece = static_cast<uint32_t>(std::min(bytes, PLATFORM_WRITE_PIECE));
    uint32_t written = 0;
    // PlatformWriteFile succeeds only when every byte of the request went out.
    if (!PlatformWriteFile(file, at, piece, &written)) return false;
    at += piece;
    bytes -= piece;
  }
  return true;
}
