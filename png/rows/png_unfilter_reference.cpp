// The reference row routines: the filters byte by byte with the filter
// distance as their only parameter, the plain Paeth rule, the table's
// converters, and the Adam7 placing pixel by pixel. PNG_ROW_KERNEL_REFERENCE
// gathers them; every other row kernel gives exactly their bytes. No SIMD.
//
// The sub-byte placing (PngScatter1Bit, PngScatter4Bit) is the only one
// there is, and every kernel's walk uses it.

#include <cstddef>
#include <cstdint>

#include "png/png_geometry.h"
#include "png/png_pixel_format.h"
#include "png/rows/png_row_walk.h"

namespace {

int PaethPredictor(int left, int up, int upLeft) {
  int pa = up - upLeft;
  int pb = left - upLeft;
  int pc = pa + pb;
  pa = pa < 0 ? -pa : pa;
  pb = pb < 0 ? -pb : pb;
  pc = pc < 0 ? -pc : pc;
  return (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
}

void PaethPredictManyReference(const uint8_t* left, const uint8_t* up, const uint8_t* upLeft,
                               uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i)
    out[i] = static_cast<uint8_t>(PaethPredictor(left[i], up[i], upLeft[i]));
}

}  // namespace

const uint8_t* PngUnfilterRowReference(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                       uint8_t* out, uint32_t n, uint32_t d) {
  uint32_t lead = d < n ? d : n;  // bytes with no left neighbour
  switch (type) {
    case PNG_ROW_FILTER_NONE:
      return raw;
    case PNG_ROW_FILTER_SUB:
      for (uint32_t j = 0; j < lead; ++j) out[j] = raw[j];
      for (uint32_t j = lead; j < n; ++j) out[j] = static_cast<uint8_t>(raw[j] + out[j - d]);
      return out;
    case PNG_ROW_FILTER_UP:
      if (!prev) {
        for (uint32_t j = 0; j < n; ++j) out[j] = raw[j];
      } else {
        for (uint32_t j = 0; j < n; ++j) out[j] = static_cast<uint8_t>(raw[j] + prev[j]);
      }
      return out;
    case PNG_ROW_FILTER_AVERAGE:
      // (left + up) >> 1 with the sum in 9 bits: 255 and 255 give 255.
      if (!prev) {
        for (uint32_t j = 0; j < lead; ++j) out[j] = raw[j];
        for (uint32_t j = lead; j < n; ++j)
          out[j] = static_cast<uint8_t>(raw[j] + (out[j - d] >> 1));
      } else {
        for (uint32_t j = 0; j < lead; ++j) out[j] = static_cast<uint8_t>(raw[j] + (prev[j] >> 1));
        for (uint32_t j = lead; j < n; ++j)
          out[j] = static_cast<uint8_t>(raw[j] + ((out[j - d] + prev[j]) >> 1));
      }
      return out;
    case PNG_ROW_FILTER_PAETH:
      // Without a row above, up and upleft are 0, pa = 0 and left always
      // wins: Paeth becomes Sub. Without a left byte, left and upleft are 0
      // and pb <= pc always chooses up unless pa = 0, which again gives up.
      if (!prev) {
        for (uint32_t j = 0; j < lead; ++j) out[j] = raw[j];
        for (uint32_t j = lead; j < n; ++j) out[j] = static_cast<uint8_t>(raw[j] + out[j - d]);
      } else {
        for (uint32_t j = 0; j < lead; ++j) out[j] = static_cast<uint8_t>(raw[j] + prev[j]);
        for (uint32_t j = lead; j < n; ++j) {
          out[j] = static_cast<uint8_t>(raw[j] + PaethPredictor(out[j - d], prev[j], prev[j - d]));
        }
      }
      return out;
    default:
      return nullptr;
  }
}

namespace {

PngRowConverter ReferenceConverter(PngPixelFormat format) {
  return PngConverterTable[format & 0xFF];
}

}  // namespace

void PngScatterBytes(int pass, uint32_t outputBitsPerPixel, uint32_t stride, const uint8_t* passRow,
                     uint32_t count, uint8_t* destination) {
  const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
  uint32_t size = outputBitsPerPixel / 8;
  if (size == 0) return;
  uint32_t pixels = count / size;
  // Pixel j lands at x = xStart + j * step, byte size * x. The converted pass
  // row holds exactly the pass's pixels, all inside the image; the bound
  // makes that a checked fact rather than an assumption.
  uint64_t step = static_cast<uint64_t>(size) << p.xShift;
  uint64_t offset = static_cast<uint64_t>(size) * p.xStart;
  for (uint32_t j = 0; j < pixels && offset + size <= stride; ++j, offset += step) {
    const uint8_t* s = passRow + static_cast<size_t>(j) * size;
    uint8_t* d = destination + offset;
    for (uint32_t b = 0; b < size; ++b) d[b] = s[b];
  }
}

namespace {

// A pass-7 row is a whole image row: the sub-byte scatters copy it as it is.
void CopyWholeRow(uint32_t stride, const uint8_t* passRow, uint32_t count, uint8_t* destination) {
  uint32_t n = count < stride ? count : stride;
  for (uint32_t i = 0; i < n; ++i) destination[i] = passRow[i];
}

}  // namespace

// Passes 1..6 carry 8 x count pixels, most significant bit first, padding
// bits of the last byte included; they fall at x >= width, into the row's
// unused bits, or at stride and beyond, where placing stops.
void PngScatter1Bit(int pass, uint32_t, uint32_t stride, const uint8_t* passRow, uint32_t count,
                    uint8_t* destination) {
  const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
  if (pass == 7) return CopyWholeRow(stride, passRow, count, destination);
  uint64_t pixels = static_cast<uint64_t>(count) * 8;
  uint64_t x = p.xStart;
  uint64_t step = uint64_t{1} << p.xShift;
  for (uint64_t j = 0; j < pixels; ++j, x += step) {
    uint64_t byte = x >> 3;
    if (byte >= stride) break;
    uint32_t bit = (passRow[j >> 3] >> (7 - (j & 7))) & 1u;
    destination[byte] |= static_cast<uint8_t>(bit << (7 - (x & 7)));
  }
}

// Passes 1..6 carry 2 x count pixels, the high nibble first. Only pass 6 has
// odd x, which goes to the low nibble.
void PngScatter4Bit(int pass, uint32_t, uint32_t stride, const uint8_t* passRow, uint32_t count,
                    uint8_t* destination) {
  const PngAdam7Pass& p = PNG_ADAM7_PASSES[pass - 1];
  if (pass == 7) return CopyWholeRow(stride, passRow, count, destination);
  uint64_t pixels = static_cast<uint64_t>(count) * 2;
  uint64_t x = p.xStart;
  uint64_t step = uint64_t{1} << p.xShift;
  for (uint64_t j = 0; j < pixels; ++j, x += step) {
    uint64_t byte = x >> 1;
    if (byte >= stride) break;
    uint32_t nibble = (j & 1) ? passRow[j >> 1] & 0x0Fu : passRow[j >> 1] >> 4;
    destination[byte] |= static_cast<uint8_t>((x & 1) ? nibble : nibble << 4);
  }
}

const PngRowKernel PNG_ROW_KERNEL_REFERENCE = {
    {PngUnfilterRowReference, ReferenceConverter, PngScatterBytes, nullptr, nullptr, nullptr,
     nullptr},
    PaethPredictManyReference};
