/*
 * Saves a bitmap as a BMP file without converting its rows. BmpSave describes the bitmap, has
 * BmpLayoutFor check it and compute the sizes, has BmpWriteHeaders fill a stack buffer from that
 * layout, then writes the buffer and the pixel memory in two pieces. The layout must come first,
 * since the header fields and both write lengths are taken from it.
 */
#include "bmp/bmp_writer.h"

#include <cstring>

#include "platform/platform_file.h"
#include "platform/platform_output_owner.h"

namespace {

void PutLittle16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

// Shifting instead of copying memory keeps the file little-endian on any host: 118 becomes 76 00
// 00 00 in hex.
void PutLittle32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

int BmpLayoutFor(const PlatformBitmapDescription& description, BmpLayout* layout) {
  *layout = {};
  const uint16_t bits = description.bmBitsPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return BMP_ERROR_BITMAP;
  if (description.bmWidth < 1 || description.bmHeight < 1 || description.bmBits == nullptr) {
    return BMP_ERROR_BITMAP;
  }
  const uint32_t stride = PlatformBitmapStride(description.bmWidth, bits);
  // The rows are later written as one block, so the bitmap's own row size must equal the computed
  // stride. The sign is tested before the cast, which would turn a negative size into a large
  // positive one.
  if (stride == 0 || description.bmWidthBytes < 0 ||
      static_cast<uint32_t>(description.bmWidthBytes) != stride) {
    return BMP_ERROR_BITMAP;
  }

  // With 4 bits there are 1 << 4 = 16 entries, so the headers take 14 + 40 + 64 = 118 bytes.
  const uint32_t entries = bits <= 8 ? uint32_t{1} << bits : 0;
  const uint32_t headerBytes = BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * entries;
  // Widened to 64 bits before multiplying, so an oversized product reaches the limit check below
  // instead of wrapping past it.
  const uint64_t pixelBytes = uint64_t{stride} * static_cast<uint32_t>(description.bmHeight);
  const uint64_t fileBytes = headerBytes + pixelBytes;
  if (fileBytes > UINT32_MAX) return BMP_ERROR_TOO_LARGE;

  *layout = {entries, headerBytes, static_cast<uint32_t>(pixelBytes),
             static_cast<uint32_t>(fileBytes)};
  return BMP_OK;
}

int BmpWriteHeaders(const PlatformBitmapDescription& description, const BmpLayout& layout,
                    const PlatformRgbQuad* table, uint8_t* out, size_t capacity) {
  // The entry limit also rules out a count so large that 4 * tableEntries wraps and matches a
  // small headerBytes.
  if (out == nullptr || capacity < layout.headerBytes ||
      layout.headerBytes != BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE + 4 * layout.tableEntries ||
      layout.tableEntries > PLATFORM_COLOR_TABLE_SIZE) {
    return BMP_ERROR_BITMAP;
  }
  // Later steps rely on these zeros: the reserved fields, each table entry's fourth byte and the
  // black entries of a null table are never written.
  memset(out, 0, layout.headerBytes);

  out[0] = 'B';
  out[1] = 'M';
  PutLittle32(out + 2, layout.fileBytes);
  PutLittle32(out + 10, layout.headerBytes);

  uint8_t* info = out + BMP_FILE_HEADER_SIZE;
  PutLittle32(info + 0, BMP_INFO_HEADER_SIZE);
  PutLittle32(info + 4, static_cast<uint32_t>(description.bmWidth));
  // Minus the row count: the rows are stored top row first.
  PutLittle32(info + 8, static_cast<uint32_t>(-static_cast<int64_t>(description.bmHeight)));
  PutLittle16(info + 12, 1);
  PutLittle16(info + 14, description.bmBitsPixel);
  PutLittle32(info + 20, layout.pixelBytes);
  // Compression, resolution, colours used and important stay 0: no
  // compression, and a table of 2^bitCount entries.

  uint8_t* entry = info + BMP_INFO_HEADER_SIZE;
  for (uint32_t i = 0; i < layout.tableEntries && table != nullptr; ++i, entry += 4) {
    entry[0] = table[i].rgbBlue;
    entry[1] = table[i].rgbGreen;
    entry[2] = table[i].rgbRed;
  }
  return BMP_OK;
}

int BmpSave(PlatformBitmap bitmap, const char* path) {
  PlatformBitmapDescription description{};
  if (bitmap == nullptr || path == nullptr || !PlatformDescribeBitmap(bitmap, &description)) {
    return BMP_ERROR_BITMAP;
  }
  BmpLayout layout{};
  if (const int result = BmpLayoutFor(description, &layout); result != BMP_OK) return result;

  uint8_t headers[BMP_MAX_HEADER_BYTES];
  const int built = BmpWriteHeaders(description, layout, PlatformBitmapColorTable(bitmap), headers,
                                    sizeof headers);
  if (built != BMP_OK) return built;

  PlatformOutputOwner output(path);
  if (!output.Begun()) return BMP_ERROR_CREATE;
  if (!PlatformWriteAll(output.File(), headers, layout.headerBytes) ||
      !PlatformWriteAll(output.File(), description.bmBits, layout.pixelBytes) ||
      !PlatformSetEndOfFile(output.File())) {
    return BMP_ERROR_WRITE;
  }
  return output.Commit() ? BMP_OK : BMP_ERROR_WRITE;
}
