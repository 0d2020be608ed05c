#pragma once

// A PngDecoder for tests: initialised on construction, released on every way
// out of the test.
//
// PngDecoder is packed, so most of its fields are misaligned. GoogleTest's
// EXPECT_EQ binds its arguments to references, and a reference to a
// misaligned field is undefined behaviour (UBSan reports it): pass fields as
// values, EXPECT_EQ(+decoder->width, 2u).

#include "png/png_decoder.h"

namespace quorvel::test {

class PngDecoderGuard {
 public:
  PngDecoderGuard() { PngInit(&decoder_); }
  ~PngDecoderGuard() { PngRelease(&decoder_); }
  PngDecoderGuard(const PngDecoderGuard&) = delete;
  PngDecoderGuard& operator=(const PngDecoderGuard&) = delete;

  PngDecoder* get() { return &decoder_; }
  PngDecoder* operator->() { return &decoder_; }

 private:
  PngDecoder decoder_{};
};

}  // namespace quorvel::test
