#pragma once

// A PngBitReader over bytes given by a test, as one piece of an inflate
// source. For tests of the bit reader, the Huffman tables and anything else
// that reads bits.

#include <string_view>

#include "png/inflate/png_inflate_bits.h"
#include "tests/support/png_builder.h"

namespace quorvel::test {

class PngBitSource {
 public:
  explicit PngBitSource(const Bytes& bytes) : bytes_(bytes) {
    PngInflateSource source;
    PngInflateSourceOfBytes(&source, bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    PngBitReaderInit(&reader_, source);
  }
  // Huffman codes written as text, most significant bit first: "0110 1".
  // Spaces are ignored.
  static PngBitSource FromCodeBits(std::string_view bits) {
    DeflateBitWriter writer;
    for (char c : bits) {
      if (c == '0' || c == '1') writer.Bits(c == '1' ? 1 : 0, 1);
    }
    return PngBitSource(writer.Finish());
  }
  PngBitSource(const PngBitSource&) = delete;
  PngBitSource& operator=(const PngBitSource&) = delete;

  PngBitReader* reader() { return &reader_; }

 private:
  Bytes bytes_;
  PngBitReader reader_{};
};

}  // namespace quorvel::test
