/*
 * Sets up a single borrowed block whose first refill request ends the source.
 */
#include "png/inflate/png_inflate_source.h"

namespace {

void EndAfterOnePiece(PngInflateSource* source) {
  source->position = nullptr;
}

}  // namespace

void PngInflateSourceOfBytes(PngInflateSource* source, const uint8_t* bytes, uint32_t size) {
  source->position = bytes;
  // Null bytes force a zero count, so the reader never dereferences them.
  source->remaining = bytes ? size : 0;
  source->enterNext = EndAfterOnePiece;
  source->context = nullptr;
}
