#include "png/png_geometry.h"

namespace {

constexpr uint8_t CHANNELS_BY_COLOR_TYPE[7] = {1, 0, 3, 1, 2, 0, 4};

// A pass is present when its start lies inside the image. Only widths and
// heights below 5 can miss a start (the largest start is 4), so each
// dimension contributes a mask from a small table, 0x7F from 5 on.
constexpr uint8_t PASS_SET_BY_WIDTH[5] = {0x00, 0x55, 0x75, 0x7D, 0x7D};
constexpr uint8_t PASS_SET_BY_HEIGHT[5] = {0x00, 0x2B, 0x6B, 0x7B, 0x7B};

constexpr uint64_t SIZE_LIMIT = 0xFFFFFFFFu;

// rows x (bytes + 1), or SIZE_LIMIT + 1 once it passes the limit. rows is
// below 2^32; bytes may reach 2^35, so it is bounded before multiplying.
uint64_t FilteredRowsSize(uint64_t rows, uint64_t bytes) {
  if (bytes >= SIZE_LIMIT) return SIZE_LIMIT + 1;
  uint64_t size = rows * (bytes + 1);
  return size > SIZE_LIMIT ? SIZE_LIMIT + 1 : size;
}

}  // namespace

uint32_t PngChannels(uint8_t colorType) {
  return colorType < 7 ? CHANNELS_BY_COLOR_TYPE[colorType] : 0;
}

uint32_t PngBitsPerPixel(uint8_t colorType, uint8_t bitDepth) {
  return PngChannels(colorType) * bitDepth;
}

uint64_t PngRunBytes(uint64_t pixels, uint32_t bitsPerPixel) {
  return (pixels * bitsPerPixel + 7) / 8;
}

uint64_t PngRowLength(const PngDecoder* decoder) {
  return PngRunBytes(decoder->width, PngBitsPerPixel(decoder->colorType, decoder->bitDepth));
}

uint32_t PngFilterDistance(uint32_t bitsPerPixel) {
  uint32_t distance = bitsPerPixel / 8;
  return distance == 0 ? 1 : distance;
}

uint32_t PngPassSet(uint32_t width, uint32_t height) {
  uint32_t byWidth = width < 5 ? PASS_SET_BY_WIDTH[width] : 0x7F;
  uint32_t byHeight = height < 5 ? PASS_SET_BY_HEIGHT[height] : 0x7F;
  return byWidth & byHeight;
}

uint32_t PngPassWidth(uint32_t width, int pass) {
  const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
  return ((width - p.xStart - 1) >> p.xShift) + 1;
}

uint32_t PngPassHeight(uint32_t height, int pass) {
  const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
  return ((height - p.yStart - 1) >> p.yShift) + 1;
}

uint64_t PngRawSize64(const PngDecoder* decoder) {
  uint32_t bitsPerPixel = PngBitsPerPixel(decoder->colorType, decoder->bitDepth);
  if (decoder->interlace != 1) {
    return FilteredRowsSize(decoder->height, PngRunBytes(decoder->width, bitsPerPixel));
  }
  // Each term is at most SIZE_LIMIT + 1, so the sum of seven cannot wrap.
  uint64_t sum = 0;
  uint32_t passSet = PngPassSet(decoder->width, decoder->height);
  for (int pass = 1; pass <= PNG_ADAM7_PASS_COUNT; ++pass) {
    if (!(passSet & (1u << (pass - 1)))) continue;
    uint64_t passRow = PngRunBytes(PngPassWidth(decoder->width, pass), bitsPerPixel);
    sum += FilteredRowsSize(PngPassHeight(decoder->height, pass), passRow);
  }
  return sum > SIZE_LIMIT ? SIZE_LIMIT + 1 : sum;
}

uint32_t PngRawSize(const PngDecoder* decoder) {
  uint64_t size = PngRawSize64(decoder);
  return size > SIZE_LIMIT ? 0 : static_cast<uint32_t>(size);
}
