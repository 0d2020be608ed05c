#pragma once

// The compressed image data as the container hands it to the inflate: the
// run of consecutive IDAT chunks inside fileData, one chunk's data as one
// piece of a PngInflateSource. Nothing is copied; the chunks are entered one
// after the other.

#include <cstdint>

#include "png/inflate/png_inflate_source.h"
#include "png/png_decoder.h"

struct PngIdatStream {
  PngInflateSource source;   // what the inflate reads; its context is this stream
  const uint8_t* nextChunk;  // start (length field) of the chunk to enter next
  const uint8_t* fileStart;  // fileData
  uint32_t fileSize;         // bytes of fileData
};

// Before the chunk at firstIdat; exhausted from the start without one. The
// source continues only into a complete chunk typed exactly "IDAT"; chunks
// of length 0 are passed through. The stream must stay where it is while its
// source, or a copy of it, is read.
void PngIdatStreamInit(PngIdatStream* stream, const PngDecoder* decoder);
