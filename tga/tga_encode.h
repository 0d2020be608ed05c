#pragma once

// The bytes of a TGA file, apart from any file: the 18-byte header and the
// complete type 10 file in one buffer.

#include <cstddef>
#include <cstdint>

inline constexpr size_t TGA_HEADER_SIZE = 18;
inline constexpr uint8_t TGA_TYPE_UNCOMPRESSED = 2;
inline constexpr uint8_t TGA_TYPE_RLE = 10;

// Header of a 32-bit true-colour image: no image ID, no colour map, origin
// 0, 0, the sizes little-endian, depth 32 and descriptor 0 (no attribute bits
// declared, origin at the lower left, so row 0 of the file is the bottom).
void TgaFillHeader(uint8_t* header, uint8_t imageType, int16_t width, int16_t height);

// A whole type 10 file in memory: one platform-heap block sized for the worst
// case before the single packetizing pass.
struct TgaEncoded {
  uint8_t* data;  // owned; free with TgaEncodedRelease
  size_t size;    // bytes produced, header included
};

// TGA_OK with `encoded` filled, TGA_ERROR_NO_PIXELS for no pixels or a size
// below 1, TGA_ERROR_OUT_OF_MEMORY when the buffer is not obtained.
int TgaEncodeRle(int16_t width, int16_t height, const uint32_t* pixels, TgaEncoded* encoded);

void TgaEncodedRelease(TgaEncoded* encoded);
