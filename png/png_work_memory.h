#pragma once

// The decoder's heap blocks (png_record.cpp).

#include <cstddef>
#include <cstdint>

void* PngAlloc(size_t bytes);
void PngFree(void* block);

// A heap block of the decoder that goes back on every path.
struct PngWorkBlock {
  uint8_t* bytes = nullptr;
  explicit PngWorkBlock(size_t size) : bytes(static_cast<uint8_t*>(PngAlloc(size))) {}
  ~PngWorkBlock() { PngFree(bytes); }
  PngWorkBlock(const PngWorkBlock&) = delete;
  PngWorkBlock& operator=(const PngWorkBlock&) = delete;
};
// Frees the file's bytes ahead of PngRelease, with every pointer into them
// (fileLoaded 0; cursor, header, palette, first IDAT and tRNS null).
struct PngDecoder;
void PngGiveBackFile(PngDecoder* decoder);
// Clears `count` bytes.
void PngZeroFill(void* start, size_t count);
