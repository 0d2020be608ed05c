#include "png/png_idat_stream.h"

namespace {

constexpr uint32_t CHUNK_HEAD_BYTES = 8;
constexpr uint32_t CHUNK_FRAME_BYTES = 12;

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void EnterNextIdat(PngInflateSource* source) {
  PngIdatStream* stream = static_cast<PngIdatStream*>(source->context);
  while (source->remaining == 0) {
    // The same completeness rule as the chunk walk, on offsets so that a
    // huge length can never wrap to a position inside the file. The type
    // must be "IDAT" exactly: unlike the walk, "iDAT" ends the stream.
    const uint8_t* chunk = stream->nextChunk;
    uint64_t offset = static_cast<uint64_t>(chunk - stream->fileStart);
    uint64_t size = stream->fileSize;
    if (offset > size || size - offset < CHUNK_FRAME_BYTES) {
      source->position = nullptr;
      return;
    }
    uint32_t length = ReadBigEndian32(chunk);
    if (uint64_t{length} > size - offset - CHUNK_FRAME_BYTES || chunk[4] != 'I' ||
        chunk[5] != 'D' || chunk[6] != 'A' || chunk[7] != 'T') {
      source->position = nullptr;
      return;
    }
    source->position = chunk + CHUNK_HEAD_BYTES;
    source->remaining = length;
    stream->nextChunk = chunk + CHUNK_FRAME_BYTES + length;
  }
}

}  // namespace

void PngIdatStreamInit(PngIdatStream* stream, const PngDecoder* decoder) {
  stream->source.position = decoder->firstIdat;
  stream->source.remaining = 0;
  stream->source.enterNext = EnterNextIdat;
  stream->source.context = stream;
  stream->nextChunk = decoder->firstIdat;
  stream->fileStart = decoder->fileData;
  stream->fileSize = decoder->fileSize;
}
