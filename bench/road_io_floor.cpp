// The least a PNG-to-TGA converter does on the road, with no decode: read
// each PNG file whole, then write a TGA file of the size quorvel-cli's
// uncompressed output has (an 18-byte header and 4 bytes a pixel) beside it,
// through the same write-whole-then-replace steps (PlatformOutputBegin,
// PlatformWriteAll, PlatformOutputCommit). The bytes come from one buffer
// that is reused, so what is timed is the system's side: the reads, the
// writes into the file system and the renames.
//
// Usage: road_io_floor [--jobs N] [--] FILE.png...
// Exits 1 when a file could not be read or written.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_file.h"
#include "platform/platform_output_owner.h"

namespace {

constexpr uint64_t TGA_HEADER_BYTES = 18;
// The width and height of IHDR, the first chunk after the signature.
constexpr uint32_t IHDR_WIDTH_AT = 16;
constexpr uint32_t IHDR_END = 24;

uint32_t Big32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// The file's bytes into `input` (grown as needed); the TGA file's size, or
// 0 when the file could not be read or is too short for a header.
uint64_t ReadPng(const char* path, std::vector<uint8_t>* input) {
  const PlatformFile file = PlatformOpenFileForRead(path);
  if (file == PLATFORM_INVALID_FILE) return 0;
  uint32_t size = 0;
  uint32_t got = 0;
  bool read = PlatformGetFileSize(file, &size) && size >= IHDR_END;
  if (read) {
    if (input->size() < size) input->resize(size);
    read = PlatformReadFile(file, input->data(), size, &got) && got == size;
  }
  PlatformCloseFile(file);
  if (!read) return 0;
  const uint64_t pixels =
      uint64_t{Big32(input->data() + IHDR_WIDTH_AT)} * Big32(input->data() + IHDR_WIDTH_AT + 4);
  return TGA_HEADER_BYTES + pixels * 4;
}

std::string OutputFor(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  const bool extended = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (extended ? path.substr(0, dot) : path) + ".tga";
}

class Floor {
 public:
  explicit Floor(const std::vector<std::string>& files) : files_(files) {}

  // Takes the next file until none is left.
  void Work() {
    std::vector<uint8_t> input;
    std::vector<uint8_t> output;
    for (size_t i = next_++; i < files_.size(); i = next_++) {
      const uint64_t bytes = ReadPng(files_[i].c_str(), &input);
      if (bytes == 0 || bytes > SIZE_MAX) {
        failed_ = true;
        continue;
      }
      // Filled once, as a converter's picture would be: the pages are the
      // process's own before the first write.
      if (output.size() < bytes) output.resize(static_cast<size_t>(bytes), 0x80);
      const std::string target = OutputFor(files_[i]);
      PlatformOutputOwner out(target.c_str());
      if (!out.Begun() || !PlatformWriteAll(out.File(), output.data(), bytes) || !out.Commit())
        failed_ = true;
    }
  }

  bool failed() const { return failed_; }

 private:
  const std::vector<std::string>& files_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
};

}  // namespace

int main(int argc, char** argv) {
  unsigned jobs = 1;
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && strcmp(arg, "--jobs") == 0 && i + 1 < argc) {
      jobs = static_cast<unsigned>(std::max(1, atoi(argv[++i])));
    } else {
      files.emplace_back(arg);
    }
  }
  Floor floor(files);
  std::vector<std::thread> workers;
  for (unsigned j = 1; j < jobs && j < files.size(); ++j)
    workers.emplace_back([&] { floor.Work(); });
  floor.Work();
  for (std::thread& worker : workers) worker.join();
  if (floor.failed()) fprintf(stderr, "road_io_floor: a file could not be read or written\n");
  return floor.failed() ? 1 : 0;
}
