#include "png/png_idat_stream.h"

namespace {

constexpr uint32_t CHUNK_HEAD_BYTES = 8;
constexpr uint32_t CHUNK_FRAME_BYTES = 12;

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

void PngIdatStreamInit(PngIdatStream* stream, const PngDecoder* decoder) {
  stream->position = decoder->firstIdat;
  stream->remaining = 0;
  stream->nextChunk = decoder->firstIdat;
  stream->fileStart = decoder->fileData;
  stream->fileSize = decoder->fileSize;
}

uint8_t PngNextIdatByte(PngIdatStream* stream) {
  if (!stream->position) return 0;
  while (stream->remaining == 0) {
    // The same completeness rule as the chunk walk, on offsets so that a
    // huge length can never wrap to a position inside the file. The type
    // must be "IDAT" exactly: unlike the walk, "iDAT" ends the stream.
    const uint8_t* chunk = stream->nextChunk;
    uint64_t offset = static_cast<uint64_t>(chunk - stream->fileStart);
    uint64_t size = stream->fileSize;
    if (offset > size || size - offset < CHUNK_FRAME_BYTES) {
      stream->position = nullptr;
      return 0;
    }
    uint32_t length = ReadBigEndian32(chunk);
    if (uint64_t{length} > size - offset - CHUNK_FRAME_BYTES || chunk[4] != 'I' ||
        chunk[5] != 'D' || chunk[6] != 'A' || chunk[7] != 'T') {
      stream->position = nullptr;
      return 0;
    }
    stream->position = chunk + CHUNK_HEAD_BYTES;
    stream->remaining = length;
    stream->nextChunk = chunk + CHUNK_FRAME_BYTES + length;
  }
  --stream->remaining;
  return *stream->position++;
}

void PngBitReaderInit(PngBitReader* reader, const PngDecoder* decoder) {
  PngIdatStreamInit(&reader->stream, decoder);
  reader->bitBuffer = 0;
  reader->bitCount = 0;
}
