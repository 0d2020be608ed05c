#pragma once

// Pixel formats: how one reconstructed PNG row becomes one bitmap row.
//
// A PngPixelFormat code is 32 bits:
//   bits 24..31  PNG colour type
//   bits 16..23  PNG bit depth
//   bits  8..15  always 1
//   bits  0..7   index into PngConverterTable
// The bitmap header (its bit count) and the unfiltering (its stride and
// scatter routine) both read outputBitsPerPixel from PNG_PIXEL_FORMATS.

#include <cstdint>

using PngPixelFormat = uint32_t;

// A row converter writes the converted row from the start of `destination`
// and returns the bytes written. `count` is the source row's length in bytes:
// whole pixels for the multi-byte layouts, padding bits included for 1-, 2-
// and 4-bit rows. Converters read `count` bytes and write at most `count` x 2.
using PngRowConverter = uint32_t (*)(const uint8_t* source, uint32_t count, uint8_t* destination);

uint32_t RowCopy(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowExpand2To4(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowFirstOfTwo(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowFirstOfFour(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgbToBgr(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgb16ToBgr(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgbaToBgra(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgba16ToBgra(const uint8_t* source, uint32_t count, uint8_t* destination);

inline constexpr uint8_t PNG_CONVERTER_COPY = 0;
inline constexpr uint8_t PNG_CONVERTER_FIRST_OF_TWO = 6;
inline constexpr uint8_t PNG_CONVERTER_RGB16_TO_BGR = 7;
inline constexpr uint8_t PNG_CONVERTER_RGBA16_TO_BGRA = 9;
inline constexpr uint8_t PNG_CONVERTER_FIRST_OF_FOUR = 10;
inline constexpr uint8_t PNG_CONVERTER_EXPAND_2_TO_4 = 11;
inline constexpr uint8_t PNG_CONVERTER_RGB_TO_BGR = 12;
inline constexpr uint8_t PNG_CONVERTER_RGBA_TO_BGRA = 14;

inline constexpr int PNG_CONVERTER_COUNT = 15;

// Slots 1..5, 8 and 13 are selected by no code and stay empty.
inline constexpr PngRowConverter PngConverterTable[PNG_CONVERTER_COUNT] = {
    RowCopy,        nullptr,       nullptr,       nullptr, nullptr,
    nullptr,        RowFirstOfTwo, RowRgb16ToBgr, nullptr, RowRgba16ToBgra,
    RowFirstOfFour, RowExpand2To4, RowRgbToBgr,   nullptr, RowRgbaToBgra,
};

// One entry of PngDefaultFormatTable. The two key bytes read as a 16-bit
// little-endian word are bitDepth * 256 + colorType; 0xFFFF ends the table.
struct PngDefaultFormatEntry {
  uint8_t colorType;
  uint8_t bitDepth;
  uint8_t converter;
};
static_assert(sizeof(PngDefaultFormatEntry) == 3);

// Pairs without an entry take converter 0 (RowCopy).
inline constexpr PngDefaultFormatEntry PngDefaultFormatTable[] = {
    {0, 2, PNG_CONVERTER_EXPAND_2_TO_4},   {0, 16, PNG_CONVERTER_FIRST_OF_TWO},
    {2, 8, PNG_CONVERTER_RGB_TO_BGR},      {2, 16, PNG_CONVERTER_RGB16_TO_BGR},
    {3, 2, PNG_CONVERTER_EXPAND_2_TO_4},   {4, 8, PNG_CONVERTER_FIRST_OF_TWO},
    {4, 16, PNG_CONVERTER_FIRST_OF_FOUR},  {6, 8, PNG_CONVERTER_RGBA_TO_BGRA},
    {6, 16, PNG_CONVERTER_RGBA16_TO_BGRA}, {0xFF, 0xFF, 0},
};

struct PngPixelFormatInfo {
  PngPixelFormat code;
  uint8_t outputBitsPerPixel;  // 1, 4, 8, 24 or 32: the bitmap's bit count
};

inline constexpr int PNG_PIXEL_FORMAT_COUNT = 15;

// The default code of each of the fifteen admitted (colour type, bit depth)
// pairs, in the order of the supported-pair list.
inline constexpr PngPixelFormatInfo PNG_PIXEL_FORMATS[PNG_PIXEL_FORMAT_COUNT] = {
    {0x00010100, 1},   // grey 1: copied, 1-bit indexed
    {0x0002010B, 4},   // grey 2: each pixel widened to a nibble
    {0x00040100, 4},   // grey 4: copied
    {0x00080100, 8},   // grey 8: copied
    {0x00100106, 8},   // grey 16: high byte of each sample
    {0x0208010C, 24},  // RGB 8: to blue, green, red
    {0x02100107, 24},  // RGB 16: high bytes, to blue, green, red
    {0x03010100, 1},   // palette 1: copied
    {0x0302010B, 4},   // palette 2: each index widened to a nibble
    {0x03040100, 4},   // palette 4: copied
    {0x03080100, 8},   // palette 8: copied
    {0x04080106, 8},   // grey+alpha 8: grey kept, alpha dropped
    {0x0410010A, 8},   // grey+alpha 16: high grey byte kept, alpha dropped
    {0x0608010E, 32},  // RGBA 8: to blue, green, red, alpha
    {0x06100109, 32},  // RGBA 16: high bytes, to blue, green, red, alpha
};

// The rows as PNG stores them, copied whole (converter 0), for the pairs
// whose default rows drop something that a 32-bit expansion needs: the
// alpha of grey+alpha, the low bytes a 16-bit colour key is compared with.
// They feed PngCreateBitmap32 and are no bitmap's format.
inline constexpr PngPixelFormatInfo PNG_STORED_ROW_FORMATS[] = {
    {0x00100100, 16},  // grey 16
    {0x02100100, 48},  // RGB 16
    {0x04080100, 16},  // grey+alpha 8
    {0x04100100, 32},  // grey+alpha 16
};

// The stored-row code of a pair listed above, or 0.
PngPixelFormat PngStoredRowFormat(uint8_t colorType, uint8_t bitDepth);

// Bits per pixel of the rows PngUnfilterRows writes for a code: one of the
// fifteen or a stored-row code; 0 for any other value.
uint32_t PngRowBitsPerPixel(PngPixelFormat format);

// Colour type << 24 | bit depth << 16 | 0x100 | the pair's converter index.
PngPixelFormat PngDefaultFormat(uint8_t colorType, uint8_t bitDepth);

// Bits per pixel of the bitmap rows a code produces; 0 for a value that is
// not one of the fifteen codes.
uint32_t PngOutputBitsPerPixel(PngPixelFormat format);

// The converter a code selects, or null for a value that is not a code.
PngRowConverter PngFormatConverter(PngPixelFormat format);
