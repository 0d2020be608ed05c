#pragma once

// A decoder record owned by a scope: cleared on entry, released on every way
// out, whatever state the record reached. For callers above the decoder (the
// batch road, fuzz targets, tests); the decoder itself keeps plain records.

#include "png/png_decoder.h"

class PngDecoderOwner {
 public:
  PngDecoderOwner() { PngInit(&decoder_); }
  ~PngDecoderOwner() { PngRelease(&decoder_); }
  PngDecoderOwner(const PngDecoderOwner&) = delete;
  PngDecoderOwner& operator=(const PngDecoderOwner&) = delete;

  PngDecoder* get() { return &decoder_; }
  PngDecoder* operator->() { return &decoder_; }

 private:
  PngDecoder decoder_{};
};
