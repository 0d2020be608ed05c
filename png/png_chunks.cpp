// The chunk walk: signature, IHDR first, the first PLTE and IDAT noted, every
// unknown critical chunk refused, then the header's pairs and methods.

#include "png/png_chunks.h"
#include "png/png_supported_types.h"

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Length (4), type (4) before the data; CRC (4) after it.
constexpr uint32_t CHUNK_HEAD_BYTES = 8;
constexpr uint32_t CHUNK_FRAME_BYTES = 12;
constexpr uint32_t IHDR_BYTES = 13;
// The signature and one chunk frame: the least a file with a chunk can hold.
constexpr uint32_t MIN_FILE_BYTES = 16;

// IHDR field offsets from the start of its data.
constexpr uint32_t IHDR_WIDTH = 0;
constexpr uint32_t IHDR_HEIGHT = 4;
constexpr uint32_t IHDR_BIT_DEPTH = 8;
constexpr uint32_t IHDR_COLOR_TYPE = 9;
constexpr uint32_t IHDR_COMPRESSION = 10;
constexpr uint32_t IHDR_FILTER = 11;
constexpr uint32_t IHDR_INTERLACE = 12;

// Bit 5 of a type byte is its case: set for lower case.
constexpr uint8_t CHUNK_CASE_BIT = 0x20;

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool TypeIs(const uint8_t* type, uint8_t first, const char* rest) {
  return static_cast<uint8_t>(type[0] & ~CHUNK_CASE_BIT) == first && type[1] == rest[0] &&
         type[2] == rest[1] && type[3] == rest[2];
}

// Only the first letter's case is set aside: "iHDR" is a header, "IhDR" is
// an unknown chunk.
uint32_t ChunkKind(const uint8_t* type) {
  if (TypeIs(type, 'I', "HDR")) return PNG_CHUNK_IHDR;
  if (TypeIs(type, 'I', "DAT")) return PNG_CHUNK_IDAT;
  if (TypeIs(type, 'P', "LTE")) return PNG_CHUNK_PLTE;
  if (TypeIs(type, 'I', "END")) return PNG_CHUNK_IEND;
  return (type[0] & CHUNK_CASE_BIT) ? PNG_CHUNK_ANCILLARY : PNG_CHUNK_OTHER_CRITICAL;
}

bool IsTransparencyChunk(const uint8_t* type) {
  return type[0] == 't' && type[1] == 'R' && type[2] == 'N' && type[3] == 'S';
}

int Fail(PngDecoder* decoder, uint32_t error) {
  decoder->error = error;
  return 0;
}

bool PairSupported(uint8_t bitDepth, uint8_t colorType) {
  uint16_t pair = static_cast<uint16_t>(bitDepth << 8 | colorType);
  for (const uint16_t* entry = PngSupportedTypes; *entry != PNG_SUPPORTED_TYPES_END; ++entry) {
    if (*entry == pair) return true;
  }
  return false;
}

}  // namespace

int PngReadChunk(const PngDecoder* decoder, PngChunkInfo* info) {
  const uint8_t* start = decoder->fileData;
  const uint8_t* p = decoder->cursor;
  if (!start || !p || p < start) return 0;
  // Work with offsets: the position and the length are both below 2^32, so
  // their sum in 64 bits can neither wrap nor point back into the file.
  uint64_t offset = static_cast<uint64_t>(p - start);
  uint64_t size = decoder->fileSize;
  if (offset > size || size - offset < CHUNK_FRAME_BYTES) return 0;
  uint32_t length = ReadBigEndian32(p);
  if (uint64_t{length} > size - offset - CHUNK_FRAME_BYTES) return 0;
  info->kind = ChunkKind(p + 4);
  info->length = length;
  info->crc = ReadBigEndian32(p + CHUNK_HEAD_BYTES + length);
  return 1;
}

void PngForgetChunks(PngDecoder* decoder) {
  decoder->cursor = nullptr;
  decoder->header = nullptr;
  decoder->firstIdat = nullptr;
  decoder->palette = nullptr;
  decoder->transparency = nullptr;
  decoder->transparencyLength = 0;
}

int PngParseChunks(PngDecoder* decoder) {
  PngForgetChunks(decoder);
  decoder->error = 0;

  if (decoder->fileSize < MIN_FILE_BYTES) return Fail(decoder, PNG_ERROR_CORRUPT);
  const uint8_t* file = decoder->fileData;
  for (uint32_t i = 0; i < sizeof(PNG_SIGNATURE); ++i) {
    if (file[i] != PNG_SIGNATURE[i]) return Fail(decoder, PNG_ERROR_CORRUPT);
  }

  decoder->cursor = file + sizeof(PNG_SIGNATURE);
  PngChunkInfo chunk{};
  if (!PngReadChunk(decoder, &chunk) || chunk.kind != PNG_CHUNK_IHDR) {
    return Fail(decoder, PNG_ERROR_CORRUPT);
  }
  // The header is read as 13 bytes whatever IHDR's length says, so those
  // bytes must exist even when the chunk claims fewer.
  const uint8_t* header = decoder->cursor + CHUNK_HEAD_BYTES;
  decoder->header = header;
  if (uint64_t{decoder->fileSize} < sizeof(PNG_SIGNATURE) + CHUNK_HEAD_BYTES + IHDR_BYTES) {
    return Fail(decoder, PNG_ERROR_CORRUPT);
  }
  decoder->width = ReadBigEndian32(header + IHDR_WIDTH);
  if (decoder->width == 0) return Fail(decoder, PNG_ERROR_CORRUPT);
  decoder->height = ReadBigEndian32(header + IHDR_HEIGHT);
  if (decoder->height == 0) return Fail(decoder, PNG_ERROR_CORRUPT);

  // Every step moves forward by a whole complete chunk (at least 12 bytes
  // that lie inside the file), so the walk ends after at most fileSize / 12
  // steps.
  for (;;) {
    decoder->cursor += chunk.length + CHUNK_FRAME_BYTES;
    if (!PngReadChunk(decoder, &chunk)) break;
    if (chunk.kind == PNG_CHUNK_OTHER_CRITICAL) return Fail(decoder, PNG_ERROR_UNSUPPORTED);
    if (chunk.kind == PNG_CHUNK_PLTE && !decoder->palette) {
      decoder->palette = decoder->cursor + CHUNK_HEAD_BYTES;
      decoder->paletteCount = chunk.length / 3;
    } else if (chunk.kind == PNG_CHUNK_IDAT && !decoder->firstIdat) {
      decoder->firstIdat = decoder->cursor;
    } else if (chunk.kind == PNG_CHUNK_ANCILLARY && !decoder->transparency && !decoder->firstIdat &&
               IsTransparencyChunk(decoder->cursor + 4)) {
      // A tRNS after the image data comes too late to apply to it.
      decoder->transparency = decoder->cursor + CHUNK_HEAD_BYTES;
      decoder->transparencyLength = chunk.length;
    }
  }

  decoder->interlace = header[IHDR_INTERLACE];
  decoder->colorType = header[IHDR_COLOR_TYPE];
  decoder->bitDepth = header[IHDR_BIT_DEPTH];
  if (!PairSupported(decoder->bitDepth, decoder->colorType)) {
    return Fail(decoder, PNG_ERROR_UNSUPPORTED);
  }
  if (header[IHDR_FILTER] != 0 || header[IHDR_COMPRESSION] != 0 || header[IHDR_INTERLACE] > 1) {
    return Fail(decoder, PNG_ERROR_UNSUPPORTED);
  }
  return 1;
}
