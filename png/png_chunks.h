#pragma once

// The chunk walk over a loaded file (png_chunks.cpp).

#include <cstdint>

#include "png/png_decoder.h"

inline constexpr uint32_t PNG_CHUNK_ANCILLARY = 0;
inline constexpr uint32_t PNG_CHUNK_IHDR = 1;
inline constexpr uint32_t PNG_CHUNK_PLTE = 2;
inline constexpr uint32_t PNG_CHUNK_IDAT = 3;
inline constexpr uint32_t PNG_CHUNK_IEND = 4;
inline constexpr uint32_t PNG_CHUNK_OTHER_CRITICAL = 5;

struct PngChunkInfo {
  uint32_t kind;
  uint32_t length;
  uint32_t crc;  // read, never compared
};

// 1 when the chunk at `cursor` lies wholly inside the file, with `info` filled.
int PngReadChunk(const PngDecoder* decoder, PngChunkInfo* info);
int PngParseChunks(PngDecoder* decoder);

// Clears every pointer the chunk walk keeps into the file (cursor, header,
// first IDAT, palette, tRNS), as before a walk or once the file is gone.
void PngForgetChunks(PngDecoder* decoder);
