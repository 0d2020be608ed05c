#pragma once

// The PNG decoder: one file in, one device-independent bitmap out.
//
// A caller owns one PngDecoder per file and takes it through
//   PngInit -> PngLoadFile -> PngDecode -> PngCreateBitmap -> PngRelease,
// with PngRelease last on every path. Operations return 1 on success and 0
// on failure, leaving the reason in `error`. Nothing here is global: records
// on different threads never meet.

#include <cstdint>

#include "platform/platform_bitmap.h"

// Decoder error codes, kept in PngDecoder::error.
inline constexpr uint32_t PNG_ERROR_FILE_IO = 0x1000;  // open, size or read failed
inline constexpr uint32_t PNG_ERROR_OUT_OF_MEMORY =
    0x1001;  // a heap request failed or would not fit 32 bits
inline constexpr uint32_t PNG_ERROR_ALREADY_LOADED = 0x1002;  // load on a record that is not empty
inline constexpr uint32_t PNG_ERROR_CORRUPT = 0x2000;  // not PNG, damaged header or damaged stream
inline constexpr uint32_t PNG_ERROR_UNSUPPORTED = 0x2001;  // unknown critical chunk or methods
inline constexpr uint32_t PNG_ERROR_BAD_STATE = 0x2003;    // operation called in the wrong state
inline constexpr uint32_t PNG_ERROR_BITMAP = 0x2006;       // the bitmap could not be made

// PngDecoder::state
inline constexpr uint32_t PNG_STATE_EMPTY = 0;    // owns nothing
inline constexpr uint32_t PNG_STATE_LOADED = 1;   // owns fileData; chunks walked
inline constexpr uint32_t PNG_STATE_DECODED = 2;  // also owns rawData (rawSize bytes)

// Passed as `format` to PngCreateBitmap: use the image's own default format.
inline constexpr uint32_t PNG_FORMAT_DEFAULT = 0xFFFFFFFFu;

#pragma pack(push, 1)
struct PngDecoder {
  uint32_t width;         // IHDR width, nonzero once loaded
  uint32_t height;        // IHDR height, nonzero once loaded
  uint32_t error;         // last error code, 0 for none
  uint32_t paletteCount;  // first PLTE's length / 3; 0 without PLTE
  uint8_t colorType;      // IHDR colour type
  uint8_t bitDepth;       // IHDR bit depth
  uint8_t interlace;      // 0 none, 1 Adam7
  uint8_t* fileData;      // the whole file, owned while fileLoaded is 1
  uint32_t fileSize;
  const uint8_t* cursor;  // chunk under examination during the walk
  uint8_t* rawData;       // inflated, still filtered rows; owned in state 2
  uint32_t rawSize;
  const uint8_t* palette;    // first PLTE's data, or null
  uint32_t fileLoaded;       // 1 while fileData is owned
  const uint8_t* header;     // IHDR's 13 data bytes
  const uint8_t* firstIdat;  // start (length field) of the first IDAT, or null
  uint32_t state;            // PNG_STATE_*
  // The first tRNS before the first IDAT: its data and length, or null and
  // 0. Read only by PngCreateBitmap32; the default bitmap ignores it.
  const uint8_t* transparency;
  uint32_t transparencyLength;
};
#pragma pack(pop)

int PngInit(PngDecoder* decoder);
int PngLoadFile(PngDecoder* decoder, const char* path);
int PngDecode(PngDecoder* decoder);
// `format` PNG_FORMAT_DEFAULT and `useDeviceBitmap` 0 are the only values used.
PlatformBitmap PngCreateBitmap(PngDecoder* decoder, PlatformWindow window, uint32_t format,
                               int useDeviceBitmap);
// A 32-bit BGRA bitmap of any PNG type, as a decoder that expands
// everything to RGBA gives it: grey, RGB and palette colours with alpha from
// the image's own alpha samples, else from tRNS (a colour key, or palette
// alphas), else opaque; 16-bit samples by their high byte. RGBA images give
// the default bitmap. Same states, results and errors as PngCreateBitmap.
PlatformBitmap PngCreateBitmap32(PngDecoder* decoder, PlatformWindow window);
int PngRelease(PngDecoder* decoder);
