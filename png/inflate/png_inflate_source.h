#pragma once

// The compressed bytes as the inflate takes them: a run of pieces that the
// container hands over one after the other, nothing joined or copied. The
// inflate reads the current piece straight from where it lies and asks for
// the next one only when it is used up; a piece may be empty.

#include <cstdint>

struct PngInflateSource {
  const uint8_t* position;  // next byte of the current piece; null once exhausted
  uint32_t remaining;       // bytes left in the current piece
  // Called with `remaining` 0 and `position` not null: makes the next piece
  // that holds bytes current, or sets `position` to null when none is left.
  // A source may be copied, so the container's own state is reached through
  // `context`, never through the source's address.
  void (*enterNext)(PngInflateSource* source);
  void* context;
};

// A source of one piece: `size` bytes at `bytes`, then nothing.
void PngInflateSourceOfBytes(PngInflateSource* source, const uint8_t* bytes, uint32_t size);

// The next byte, or 0 once the source is exhausted (and on every call after
// that).
inline uint8_t PngInflateNextByte(PngInflateSource* source) {
  if (source->remaining == 0) {
    if (!source->position) return 0;
    source->enterNext(source);
    if (!source->position) return 0;
  }
  --source->remaining;
  return *source->position++;
}
