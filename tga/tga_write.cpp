/*
 * Turns a pixel array into TGA bytes and sends them to an already open file. With `rle` set,
 * WriteTga has TgaEncodeRle build header and packets in one heap block, writes that block in one
 * call and releases it. Otherwise header and pixels go out as two writes. Both paths take their
 * header from TgaFillHeader, differing only in the type byte.
 */
#include <cstring>

#include "platform/platform_heap.h"
#include "tga/rle/tga_rle_packetizer.h"
#include "tga/tga_encode.h"
#include "tga/tga_writer.h"

namespace {

// Shifting the unsigned bits fixes the byte order on any processor: 640 (0x0280) is stored as
// 0x80, 0x02.
void StoreLittle16(uint8_t* at, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(bits & 0xFFu);
  at[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

void TgaFillHeader(uint8_t* header, uint8_t imageType, int16_t width, int16_t height) {
  // WriteTga passes an uninitialised array, so the fields not set below get their zeros here.
  memset(header, 0, TGA_HEADER_SIZE);
  header[2] = imageType;
  StoreLittle16(header + 12, width);
  StoreLittle16(header + 14, height);
  header[16] = 32;
}

int TgaEncodeRle(int16_t width, int16_t height, const uint32_t* pixels, TgaEncoded* encoded) {
  // Cleared before the checks, so every failure leaves a null block and size 0.
  encoded->data = nullptr;
  encoded->size = 0;
  if (!pixels || width < 1 || height < 1) return TGA_ERROR_NO_PIXELS;
  // For 3 x 2 pixels: 18 + 2 * (12 + 0 + 2) = 46 bytes.
  const uint64_t capacity = TGA_HEADER_SIZE + TgaRleWorstCaseBytes(width, height);
  if (capacity > SIZE_MAX) return TGA_ERROR_OUT_OF_MEMORY;
  auto* data = static_cast<uint8_t*>(PlatformHeapAlloc(static_cast<size_t>(capacity)));
  if (!data) return TGA_ERROR_OUT_OF_MEMORY;
  TgaFillHeader(data, TGA_TYPE_RLE, width, height);
  const size_t packets = TgaRlePacketizer(pixels, width, height, data + TGA_HEADER_SIZE,
                                          static_cast<size_t>(capacity) - TGA_HEADER_SIZE);
  // The capacity is the proven worst case, so the packetizer cannot run out;
  // should it ever, the file is refused rather than cut short.
  if (packets == 0) {
    // `encoded` does not hold the block yet, so it must be freed here.
    PlatformHeapFree(data);
    return TGA_ERROR_OUT_OF_MEMORY;
  }
  encoded->data = data;
  encoded->size = TGA_HEADER_SIZE + packets;
  return TGA_OK;
}

void TgaEncodedRelease(TgaEncoded* encoded) {
  PlatformHeapFree(encoded->data);
  encoded->data = nullptr;
  encoded->size = 0;
}

int WriteTga(int rle, PlatformFile file, int16_t width, int16_t height, const uint32_t* pixels) {
  if (!pixels || width < 1 || height < 1) return TGA_ERROR_NO_PIXELS;

  if (rle) {
    TgaEncoded encoded{};
    const int result = TgaEncodeRle(width, height, pixels, &encoded);
    if (result != TGA_OK) return result;
    const bool written = PlatformWriteAll(file, encoded.data, encoded.size);
    TgaEncodedRelease(&encoded);
    return written ? TGA_OK : TGA_ERROR_WRITE;
  }

  // Type 2: the header from its own small buffer, the pixels straight from
  // the image, whose memory already is the file's layout.
  uint8_t header[TGA_HEADER_SIZE];
  TgaFillHeader(header, TGA_TYPE_UNCOMPRESSED, width, height);
  if (!PlatformWriteAll(file, header, sizeof header)) return TGA_ERROR_WRITE;
  // Widened before multiplying: 32767 x 32767 pixels take 4294705156 bytes, too many for a 32-bit
  // int.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
  if (!PlatformWriteAll(file, pixels, bytes)) return TGA_ERROR_WRITE;
  return TGA_OK;
}
