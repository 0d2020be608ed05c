#pragma once

// A PngBitReader over bytes given by a test: the bytes become the data of
// one IDAT chunk in a file of their own, read through the decoder's own
// byte stream. For tests of the bit reader, the Huffman tables and anything
// else that reads bits.

#include <string_view>

#include "png/png_idat_stream.h"
#include "tests/support/png_builder.h"

namespace quorvel::test {

class PngBitSource {
 public:
  explicit PngBitSource(const Bytes& bytes) : file_(PngChunk("IDAT", bytes)) {
    decoder_.fileData = file_.data();
    decoder_.fileSize = static_cast<uint32_t>(file_.size());
    decoder_.firstIdat = file_.data();
    PngBitReaderInit(&reader_, &decoder_);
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
  Bytes file_;
  PngDecoder decoder_{};
  PngBitReader reader_{};
};

}  // namespace quorvel::test
