// The fast row routines, at every level of the instruction set the
// processor runs, against the reference ones on rows the input chooses: one
// unfiltered row (filter type, distance, with or without a row above), or
// two rows at once (and, for rows of whole 3- or 4-byte pixels, the swapped
// routines against the reference rows as the RGB and RGBA converters turn
// them), one converted row for every format code, and the TGA packets of
// the bytes read as pixels. Every buffer the routines read is
// exactly as long as the row, so a read past it is a heap overflow for the
// sanitizer; the output buffers carry a guard behind what may be written.
//
// Input: type (1 byte), distance (1 byte, 1 to 8), flags (1 byte: bit 0
// a row above, bit 1 two rows at once, bits 1 and 2 four), then the row's
// bytes and, with bit 0, as many bytes of the row above. With bit 1 the
// bytes are the first row, the second row and the row above, in three
// equal parts, and the pair routine is compared with two reference rows of
// the type; with bits 1 and 2 four rows and the row above in five parts,
// and the swapped four-row routine with four converted reference rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png/png_pixel_format.h"
#include "png/rows/png_row_walk.h"
#include "tga/rle/tga_rle_packetizer.h"

namespace {

constexpr size_t HEAD_BYTES = 3;
constexpr size_t ROW_SPARE = 8;  // the walk's row buffers leave this behind a row
constexpr size_t GUARD = 16;
constexpr uint8_t GUARD_BYTE = 0x5C;

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "fuzz_fast_rows: %s\n", what);
  abort();
}

void CheckGuard(const std::vector<uint8_t>& out, size_t from) {
  for (size_t i = from; i < out.size(); ++i) {
    if (out[i] != GUARD_BYTE) Fault("written past the room it has");
  }
}

// The row kernels this processor runs but the reference, which they are
// held to (and which has no pair routine).
PngRowKernels FastRowKernels() {
  PngRowKernels kernels = PngRowKernelsFor(CpuFeaturesProbed());
  --kernels.count;
  return kernels;
}

// The converter of the rows the swapped routines make: 8-bit RGB or RGBA
// (distance 3 or 4, whole pixels), or null.
PngRowConverter SwappedConverter(uint32_t distance, size_t n) {
  if (n == 0 || n % distance != 0) return nullptr;
  return distance == 3 ? RowRgbToBgr : distance == 4 ? RowRgbaToBgra : nullptr;
}

// The swapped routine of every kernel that has one: the reference row
// `made` (null for a refused type) as the converter turns it, under the
// converted row above, into a block of exactly the row's bytes.
void CheckUnfilterSwapped(uint8_t type, uint32_t distance, const std::vector<uint8_t>& raw,
                          const std::vector<uint8_t>* prev, const uint8_t* made) {
  const auto n = static_cast<uint32_t>(raw.size());
  const PngRowConverter convert = SwappedConverter(distance, n);
  if (!convert) return;
  std::vector<uint8_t> want(n), above(n), out(n);
  if (made) convert(made, n, want.data());
  if (prev) convert(prev->data(), n, above.data());
  for (const auto& level : FastRowKernels()) {
    if (!level.kernel->path.unfilterSwapped) continue;
    const uint8_t* f = level.kernel->path.unfilterSwapped(
        type, raw.data(), prev ? above.data() : nullptr, out.data(), n, distance);
    if ((f == nullptr) != (made == nullptr)) Fault("the swapped routine refuses otherwise");
    if (f && out != want) Fault("the swapped row differs from the converted reference row");
  }
}

void CheckUnfilter(uint8_t type, uint32_t distance, const std::vector<uint8_t>& raw,
                   const std::vector<uint8_t>* prev) {
  const auto n = static_cast<uint32_t>(raw.size());
  std::vector<uint8_t> outRef(n + ROW_SPARE + GUARD, GUARD_BYTE);
  std::vector<uint8_t> outFast(n + ROW_SPARE + GUARD, GUARD_BYTE);
  const uint8_t* up = prev ? prev->data() : nullptr;
  const uint8_t* r = PngUnfilterRowReference(type, raw.data(), up, outRef.data(), n, distance);
  for (const auto& level : FastRowKernels()) {
    std::fill(outFast.begin(), outFast.end(), GUARD_BYTE);
    const uint8_t* f =
        level.kernel->path.unfilter(type, raw.data(), up, outFast.data(), n, distance);
    if ((r == nullptr) != (f == nullptr) || (r == raw.data()) != (f == raw.data())) {
      Fault("the row routines return different rows");
    }
    if (r && r != raw.data() && memcmp(outRef.data(), outFast.data(), n) != 0) {
      Fault("the row routines' bytes differ");
    }
    CheckGuard(outFast, n + ROW_SPARE);
  }
  CheckUnfilterSwapped(type, distance, raw, prev, r);
}

void CheckRowPair(uint8_t type, uint32_t distance, const std::vector<uint8_t>& raw0,
                  const std::vector<uint8_t>& raw1, const std::vector<uint8_t>& prev) {
  const auto n = static_cast<uint32_t>(raw0.size());
  std::vector<uint8_t> ref0(n + ROW_SPARE), ref1(n + ROW_SPARE);
  const uint8_t* row0 =
      PngUnfilterRowReference(type, raw0.data(), prev.data(), ref0.data(), n, distance);
  const uint8_t* row1 =
      row0 ? PngUnfilterRowReference(type, raw1.data(), row0, ref1.data(), n, distance) : nullptr;
  for (const auto& level : FastRowKernels()) {
    std::vector<uint8_t> fast0(n + ROW_SPARE + GUARD, GUARD_BYTE);
    std::vector<uint8_t> fast1(n + ROW_SPARE + GUARD, GUARD_BYTE);
    level.kernel->path.pair(type, raw0.data(), raw1.data(), prev.data(), fast0.data(), fast1.data(),
                            n, distance);
    if (row1 && (memcmp(row0, fast0.data(), n) != 0 || memcmp(row1, fast1.data(), n) != 0)) {
      Fault("the row pair differs from two reference rows");
    }
    CheckGuard(fast0, n + ROW_SPARE);
    CheckGuard(fast1, n + ROW_SPARE);
  }
  const PngRowConverter convert = SwappedConverter(distance, n);
  if (!convert || !row1) return;
  std::vector<uint8_t> want0(n), want1(n), above(n), out0(n), out1(n);
  convert(row0, n, want0.data());
  convert(row1, n, want1.data());
  convert(prev.data(), n, above.data());
  for (const auto& level : FastRowKernels()) {
    if (!level.kernel->path.pairSwapped) continue;
    level.kernel->path.pairSwapped(type, raw0.data(), raw1.data(), above.data(), out0.data(),
                                   out1.data(), n, distance);
    if (out0 != want0 || out1 != want1) Fault("the swapped pair differs from two reference rows");
  }
}

// rows[0..3] under rows[4], for the swapped routines (whole 3- or 4-byte
// pixels) into blocks of exactly the rows' bytes.
void CheckRowQuad(uint8_t type, uint32_t distance, const std::vector<std::vector<uint8_t>>& rows) {
  const auto n = static_cast<uint32_t>(rows[0].size());
  const PngRowConverter convert = SwappedConverter(distance, n);
  if (!convert) return;
  std::vector<std::vector<uint8_t>> ref(4, std::vector<uint8_t>(n + ROW_SPARE));
  std::vector<std::vector<uint8_t>> want(4, std::vector<uint8_t>(n));
  const uint8_t* up = rows[4].data();
  for (int i = 0; i < 4; ++i) {
    up = PngUnfilterRowReference(type, rows[i].data(), up, ref[i].data(), n, distance);
    if (!up) return;
    convert(up, n, want[i].data());
  }
  std::vector<uint8_t> above(n);
  convert(rows[4].data(), n, above.data());
  const uint8_t* const raw[4] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()};
  for (const auto& level : FastRowKernels()) {
    if (!level.kernel->path.quadSwapped) continue;
    std::vector<std::vector<uint8_t>> out(4, std::vector<uint8_t>(n));
    uint8_t* const outRows[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    level.kernel->path.quadSwapped(type, raw, above.data(), outRows, n, distance);
    if (out != want) Fault("the swapped four rows differ from four reference rows");
  }
}

void CheckConverters(const std::vector<uint8_t>& row) {
  const auto count = static_cast<uint32_t>(row.size());
  for (const PngPixelFormatInfo& info : PNG_PIXEL_FORMATS) {
    std::vector<uint8_t> outRef(2 * size_t{count} + GUARD, GUARD_BYTE);
    std::vector<uint8_t> outFast(2 * size_t{count} + GUARD, GUARD_BYTE);
    const uint32_t wroteRef = PngFormatConverter(info.code)(row.data(), count, outRef.data());
    for (const auto& level : FastRowKernels()) {
      std::fill(outFast.begin(), outFast.end(), GUARD_BYTE);
      const uint32_t wroteFast =
          level.kernel->path.converter(info.code)(row.data(), count, outFast.data());
      if (wroteRef != wroteFast || outRef != outFast) Fault("the converters differ");
    }
  }
}

void CheckPackets(const std::vector<uint8_t>& bytes) {
  const size_t pixels = bytes.size() / 4;
  if (pixels == 0) return;
  std::vector<uint32_t> image(pixels);
  memcpy(image.data(), bytes.data(), pixels * 4);
  // As one row, and as rows of a width the first pixel picks.
  const auto widths = {static_cast<int32_t>(pixels),
                       static_cast<int32_t>(1 + image[0] % static_cast<uint32_t>(pixels))};
  for (int32_t width : widths) {
    const int32_t height = static_cast<int32_t>(pixels / static_cast<size_t>(width));
    const auto capacity = static_cast<size_t>(TgaRleWorstCaseBytes(width, height));
    std::vector<uint8_t> ref(capacity), fast(capacity);
    const size_t a = TgaRlePacketizerReference(image.data(), width, height, ref.data(), capacity);
    const size_t b = TgaRlePacketizer(image.data(), width, height, fast.data(), capacity);
    if (a != b || ref != fast) Fault("the packetizers differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HEAD_BYTES + 1) return 0;
  const uint8_t type = data[0] % 8;  // 5 to 7 are refused by both
  const uint32_t distance = 1 + data[1] % 8;
  const bool withPrev = data[2] & 1;
  const uint8_t* body = data + HEAD_BYTES;
  const size_t bodySize = size - HEAD_BYTES;
  if ((data[2] & 6) == 6) {
    const size_t fifth = bodySize / 5;
    if (fifth == 0) return 0;
    std::vector<std::vector<uint8_t>> rows;
    for (size_t i = 0; i < 5; ++i) rows.emplace_back(body + i * fifth, body + (i + 1) * fifth);
    CheckRowQuad(type, distance, rows);
    return 0;
  }
  if (data[2] & 2) {
    const size_t third = bodySize / 3;
    if (third == 0) return 0;
    const std::vector<uint8_t> raw0(body, body + third);
    const std::vector<uint8_t> raw1(body + third, body + 2 * third);
    const std::vector<uint8_t> above(body + 2 * third, body + 3 * third);
    CheckRowPair(type, distance, raw0, raw1, above);
    return 0;
  }
  const size_t n = withPrev ? bodySize / 2 : bodySize;
  if (n == 0) return 0;
  // Rows in blocks of their own exact size.
  const std::vector<uint8_t> raw(body, body + n);
  const std::vector<uint8_t> prev(body + n, body + (withPrev ? 2 * n : n));
  CheckUnfilter(type, distance, raw, withPrev ? &prev : nullptr);
  CheckConverters(raw);
  CheckPackets(raw);
  return 0;
}
