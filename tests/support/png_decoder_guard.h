#pragma once

// A PngDecoder for tests: initialised on construction, released on every way
// out of the test.
//
// PngDecoder is packed, so most of its fields are misaligned. GoogleTest's
// EXPECT_EQ binds its arguments to references, and a reference to a
// misaligned field is undefined behaviour (UBSan reports it): pass fields as
// values, EXPECT_EQ(+decoder->width, 2u).

#include "png/png_decoder_owner.h"

namespace quorvel::test {

using PngDecoderGuard = ::PngDecoderOwner;

}  // namespace quorvel::test
