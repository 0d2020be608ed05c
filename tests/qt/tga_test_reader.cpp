#include "tests/qt/tga_test_reader.h"

#include <fstream>
#include <iterator>

namespace quorvel::test {

namespace {

uint16_t Little16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

bool ReadTgaTestFile(const std::string& path, TgaTestImage* image, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 18) {
    *error = "shorter than the header";
    return false;
  }
  // Header: id length, colour map type, image type, colour map fields (5),
  // x and y origin, width, height, bits per pixel, descriptor.
  const size_t idLength = bytes[0];
  image->imageType = bytes[2];
  image->width = Little16(bytes, 12);
  image->height = Little16(bytes, 14);
  image->bitsPerPixel = bytes[16];
  image->descriptor = bytes[17];
  if (bytes[1] != 0 || (image->imageType != 2 && image->imageType != 10) ||
      image->bitsPerPixel != 32) {
    *error = "not a 32-bit true-colour TGA";
    return false;
  }

  const size_t wanted = size_t{image->width} * image->height * 4;
  image->pixels.clear();
  size_t at = 18 + idLength;
  auto take = [&](size_t count) {
    if (at + count > bytes.size()) return false;
    image->pixels.insert(image->pixels.end(), bytes.begin() + at, bytes.begin() + at + count);
    at += count;
    return true;
  };
  while (image->pixels.size() < wanted) {
    if (image->imageType == 2) {
      if (!take(wanted)) break;
      continue;
    }
    // A packet: bit 7 set is one pixel repeated, clear is literal pixels;
    // the low 7 bits are the pixel count less one.
    if (at >= bytes.size()) break;
    const uint8_t packet = bytes[at++];
    const size_t count = (packet & 0x7F) + 1u;
    if (packet & 0x80) {
      if (at + 4 > bytes.size()) break;
      for (size_t i = 0; i < count; ++i) {
        image->pixels.insert(image->pixels.end(), bytes.begin() + at, bytes.begin() + at + 4);
      }
      at += 4;
    } else if (!take(count * 4)) {
      break;
    }
  }
  if (image->pixels.size() != wanted) {
    *error = "the pixel data ends early or runs past the image";
    return false;
  }
  return true;
}

}  // namespace quorvel::test
