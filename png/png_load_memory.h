#pragma once

// Loading a PNG that is already in memory (png_record.cpp).

#include <cstdint>

#include "png/png_decoder.h"

// PngLoadFile without the file: copies `size` bytes of an in-memory file into
// a block of the record's own and runs the chunk walk, with the same states,
// results and errors. For fuzz targets, benchmarks and tests.
int PngLoadMemory(PngDecoder* decoder, const uint8_t* data, uint32_t size);
