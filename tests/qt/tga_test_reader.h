#pragma once

// A small TGA reader of the tests' own, written from the format and sharing
// nothing with the writer under test: the 18-byte header, then raw pixels
// (type 2) or run-length packets (type 10).

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

struct TgaTestImage {
  uint8_t imageType = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t descriptor = 0;
  // width * height pixels of 4 bytes, in file order (bottom row first for
  // descriptor 0), each blue, green, red, alpha.
  std::vector<uint8_t> pixels;
};

// False, with the reason in *error, for anything but a complete 32-bit
// image of type 2 or 10 with exactly its pixels.
bool ReadTgaTestFile(const std::string& path, TgaTestImage* image, std::string* error);

}  // namespace quorvel::test
