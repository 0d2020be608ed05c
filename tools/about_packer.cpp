// about_packer <text> <source>: packs the About text file into the C++
// source of quorvel_about_block. Fails the build when the text does not fit
// the length byte.

#include <cstdio>
#include <vector>

#include "tools/about_pack.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>* bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t chunk[512];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool WriteWhole(const char* path, const std::vector<char>& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: about_packer <text> <source>\n");
    return 2;
  }
  std::vector<uint8_t> text;
  if (!ReadWhole(argv[1], &text)) {
    std::fprintf(stderr, "about_packer: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> block;
  if (AboutPack(text, &block) != ABOUT_PACK_OK) {
    std::fprintf(stderr, "about_packer: %s holds %zu bytes, at most %zu fit\n", argv[1],
                 text.size(), ABOUT_PACK_MAX_LENGTH);
    return 1;
  }
  // Only the file name goes into the generated source, so that it does not
  // change with the folder the program is built in.
  const char* name = argv[1];
  for (const char* c = argv[1]; *c != 0; ++c) {
    if (*c == '/' || *c == '\\') name = c + 1;
  }
  if (!WriteWhole(argv[2], AboutPackSource(block, name))) {
    std::fprintf(stderr, "about_packer: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
