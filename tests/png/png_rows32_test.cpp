// Rows written straight into memory of the caller's: the row walk at a
// pitch of its own (bottom-up, or rows further apart than a stride), and the
// 32-bit rows of PngDecodeRows32, both against the bitmap rows the decoder
// makes (which the libpng oracle tests check), byte for byte, for every row
// kernel this machine runs, on the PNG suite and on generated images of
// every pair, plain and interlaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/platform_bitmap.h"
#include "png/inflate/png_inflate.h"
#include "png/png_bitmap_layout.h"
#include "png/png_decode_with.h"
#include "png/png_decoder.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "png/png_pixel_format.h"
#include "png/png_rows32.h"
#include "png/rows/png_row_walk.h"
#include "tests/support/cpu_masks.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_raw_layout.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::PngBuilder;
using quorvel::test::PngFile;
using quorvel::test::PngHeaderFields;
using quorvel::test::RawSizeOf;
using quorvel::test::RowStarts;
using quorvel::test::TestProse;
using quorvel::test::ZlibCompressWith;
using quorvel::test::ZlibStrategy;

// Bytes the walk must not write: the gaps between pitched rows.
constexpr uint8_t UNTOUCHED = 0x5A;

// Loaded, not decoded: where the decode is the step under test.
struct Loaded {
  PngDecoder d{};
  explicit Loaded(const Bytes& file) {
    PngInit(&d);
    ok = PngLoadMemory(&d, file.data(), static_cast<uint32_t>(file.size()));
  }
  ~Loaded() { PngRelease(&d); }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  bool ok = false;
};

// Loaded and decoded.
struct Decoded : Loaded {
  explicit Decoded(const Bytes& file) : Loaded(file) { ok = ok && PngDecode(&d); }
};

// Every PNG suite file, then generated images of every pair at a few sizes,
// plain and interlaced, with random filter types (now and then a bad one).
std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  const std::filesystem::path suite = std::filesystem::path(QUORVEL_SHARED_DIR) / "pngsuite";
  if (std::filesystem::is_directory(suite)) {
    for (const auto& entry : std::filesystem::directory_iterator(suite)) {
      if (entry.path().extension() != ".png") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      inputs.emplace_back(entry.path().filename().string(),
                          Bytes(std::istreambuf_iterator<char>(in), {}));
    }
  }
  constexpr uint8_t PAIRS[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                  {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  constexpr uint32_t SIZES[][2] = {{1, 1}, {3, 2}, {5, 7}, {13, 17}, {64, 9}, {257, 33}};
  std::minstd_rand rng(16);
  int k = 0;
  for (const auto& pair : PAIRS) {
    for (uint8_t interlace = 0; interlace <= 1; ++interlace) {
      for (const auto& size : SIZES) {
        PngHeaderFields fields{.width = size[0],
                               .height = size[1],
                               .bitDepth = pair[1],
                               .colorType = pair[0],
                               .interlace = interlace};
        Bytes raw(RawSizeOf(fields));
        for (uint8_t& b : raw) b = static_cast<uint8_t>(rng());
        // A filter type 0..4 in front of every row of every pass.
        for (const size_t at : RowStarts(fields)) raw[at] = static_cast<uint8_t>(rng() % 5);
        if (++k % 23 == 0 && raw.size() > 1) raw[0] = 7;
        inputs.emplace_back("generated type " + std::to_string(pair[0]) + " depth " +
                                std::to_string(pair[1]) + " interlace " +
                                std::to_string(interlace) + " " + std::to_string(size[0]) + "x" +
                                std::to_string(size[1]),
                            PngFile(fields, raw));
      }
    }
  }
  return inputs;
}

const std::vector<std::pair<std::string, Bytes>>& AllInputs() {
  static const std::vector<std::pair<std::string, Bytes>> inputs = Inputs();
  return inputs;
}

class PngRowsTo : public testing::TestWithParam<CpuFeatures> {
 protected:
  const PngRowPath* path() const { return &PngRowKernelsFor(GetParam()).Best().kernel->path; }
};

// Row y of a top-down bitmap is row y of the pitched rows, bottom-up or
// with gaps between them, and the gaps stay as they were.
TEST_P(PngRowsTo, PitchedRowsAreTheBitmapRows) {
  int files = 0;
  for (const auto& [name, file] : AllInputs()) {
    SCOPED_TRACE(name);
    Decoded decoded(file);
    if (!decoded.ok) continue;
    const PngDecoder& d = decoded.d;
    const PngPixelFormat format = PngDefaultFormat(d.colorType, d.bitDepth);
    const auto stride = static_cast<size_t>(PngBitmapStride(d.width, PngRowBitsPerPixel(format)));
    if (stride * d.height > (size_t{1} << 26)) continue;
    std::vector<uint8_t> bitmap(stride * d.height, UNTOUCHED);
    const int expected = PngUnfilterRowsWith(&d, bitmap.data(), format, path());

    for (const ptrdiff_t gap : {0, 8}) {
      const auto pitch = static_cast<ptrdiff_t>(stride) + gap;
      std::vector<uint8_t> down(static_cast<size_t>(pitch) * d.height, UNTOUCHED);
      std::vector<uint8_t> up(down.size(), UNTOUCHED);
      ASSERT_EQ(PngUnfilterRowsTo(&d, down.data(), pitch, format, path()), expected);
      ASSERT_EQ(PngUnfilterRowsTo(&d, up.data() + (d.height - 1) * pitch, -pitch, format, path()),
                expected);
      for (uint32_t y = 0; y < d.height; ++y) {
        const uint8_t* row = bitmap.data() + y * stride;
        ASSERT_EQ(memcmp(down.data() + y * pitch, row, stride), 0) << "row " << y;
        ASSERT_EQ(memcmp(up.data() + (d.height - 1 - y) * pitch, row, stride), 0) << "row " << y;
        for (ptrdiff_t g = 0; g < gap; ++g) {
          ASSERT_EQ(down[y * pitch + stride + g], UNTOUCHED);
          ASSERT_EQ(up[y * pitch + stride + g], UNTOUCHED);
        }
      }
    }
    ++files;
  }
  EXPECT_GT(files, 150);
}

TEST_P(PngRowsTo, APitchShorterThanTheStrideIsRefused) {
  const Bytes file =
      PngFile({.width = 5, .height = 3, .bitDepth = 8, .colorType = 6}, Bytes(3 * (1 + 5 * 4), 0));
  Decoded decoded(file);
  ASSERT_TRUE(decoded.ok);
  std::vector<uint8_t> rows(5 * 4 * 3, UNTOUCHED);
  const PngPixelFormat format = PngDefaultFormat(6, 8);
  EXPECT_EQ(PngUnfilterRowsTo(&decoded.d, rows.data(), 19, format, path()), 0);
  EXPECT_EQ(PngUnfilterRowsTo(&decoded.d, rows.data() + 40, -19, format, path()), 0);
  EXPECT_EQ(PngUnfilterRowsTo(&decoded.d, rows.data(), PTRDIFF_MIN, format, path()), 0);
  EXPECT_EQ(rows, std::vector<uint8_t>(5 * 4 * 3, UNTOUCHED));
}

// A bottom-up grid of 32-bit pixels, as the shell keeps one.
struct Grid {
  std::vector<uint8_t> bytes;
  uint32_t width = 0;
  uint32_t height = 0;
  int asked = 0;
  bool refuse = false;

  static uint8_t* Acquire(void* context, uint32_t width, uint32_t height, ptrdiff_t* pitch) {
    auto* grid = static_cast<Grid*>(context);
    ++grid->asked;
    if (grid->refuse) return nullptr;
    grid->width = width;
    grid->height = height;
    grid->bytes.assign(size_t{width} * height * 4, UNTOUCHED);
    *pitch = -static_cast<ptrdiff_t>(width) * 4;
    return grid->bytes.data() + size_t{height - 1} * width * 4;
  }
};

// The bitmap's rows flipped, as the import copies them into the grid.
std::vector<uint8_t> FlippedBitmap(PlatformBitmap bitmap) {
  PlatformBitmapDescription description{};
  PlatformDescribeBitmap(bitmap, &description);
  const auto rowBytes = static_cast<size_t>(description.bmWidth) * 4;
  std::vector<uint8_t> out(rowBytes * static_cast<size_t>(description.bmHeight));
  const auto* bits = static_cast<const uint8_t*>(description.bmBits);
  for (int32_t s = 0; s < description.bmHeight; ++s) {
    memcpy(out.data() + static_cast<size_t>(description.bmHeight - 1 - s) * rowBytes,
           bits + static_cast<size_t>(s) * static_cast<size_t>(description.bmWidthBytes), rowBytes);
  }
  return out;
}

// PngDecodeRows32 gives what the bitmap road gives: for an RGBA image the
// default bitmap's rows, for any image with allTypes PngCreateBitmap32's;
// the same result and error where the road fails; and an image whose own
// bitmap is not 32-bit, without allTypes, is refused before the grid is
// asked for.
TEST_P(PngRowsTo, Rows32AreTheBitmapRowsFlipped) {
  int compared = 0;
  for (const auto& [name, file] : AllInputs()) {
    SCOPED_TRACE(name);
    for (int allTypes = 0; allTypes <= 1; ++allTypes) {
      SCOPED_TRACE(allTypes ? "all types" : "default");
      Decoded reference(file);
      Decoded direct(file);
      if (!reference.ok) continue;
      if (uint64_t{reference.d.width} * reference.d.height > (uint64_t{1} << 24)) continue;
      const bool rgba = PngOutputBitsPerPixel(
                            PngDefaultFormat(reference.d.colorType, reference.d.bitDepth)) == 32;
      Grid grid;
      const int result = PngDecodeRows32With(&direct.d, {Grid::Acquire, &grid}, allTypes, path());
      if (!allTypes && !rgba) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(uint32_t{direct.d.error}, PNG_ERROR_BITMAP);
        EXPECT_EQ(grid.asked, 0);
        continue;
      }
      PlatformBitmap bitmap = allTypes
                                  ? PngCreateBitmap32(&reference.d, nullptr)
                                  : PngCreateBitmap(&reference.d, nullptr, PNG_FORMAT_DEFAULT, 0);
      ASSERT_EQ(result, bitmap != nullptr ? 1 : 0);
      EXPECT_EQ(uint32_t{direct.d.error}, uint32_t{reference.d.error});
      // An RGBA image's rows need nothing of the file: it is gone.
      if (rgba && grid.asked == 1) {
        // Copies: the record is packed, its fields not aligned for a reference.
        const uint32_t fileLoaded = direct.d.fileLoaded;
        const uint8_t* fileData = direct.d.fileData;
        const uint8_t* header = direct.d.header;
        const uint32_t state = direct.d.state;
        EXPECT_EQ(fileLoaded, 0u);
        EXPECT_EQ(fileData, nullptr);
        EXPECT_EQ(header, nullptr);
        EXPECT_EQ(state, PNG_STATE_DECODED);
      }
      if (bitmap != nullptr) {
        EXPECT_EQ(grid.asked, 1);
        EXPECT_EQ(grid.bytes, FlippedBitmap(bitmap));
        ++compared;
      }
      PlatformDeleteBitmap(bitmap);
    }
  }
  EXPECT_GT(compared, 150);
}

TEST_P(PngRowsTo, ATargetWithoutMemoryIsABitmapThatCannotBeMade) {
  for (uint8_t colorType : {6, 2}) {
    const uint32_t channels = colorType == 6 ? 4 : 3;
    const Bytes file = PngFile({.width = 4, .height = 2, .bitDepth = 8, .colorType = colorType},
                               Bytes(2 * (1 + 4 * channels), 0));
    Decoded decoded(file);
    ASSERT_TRUE(decoded.ok);
    Grid grid;
    grid.refuse = true;
    EXPECT_EQ(PngDecodeRows32With(&decoded.d, {Grid::Acquire, &grid}, 1, path()), 0);
    EXPECT_EQ(uint32_t{decoded.d.error}, PNG_ERROR_BITMAP);
    EXPECT_EQ(grid.asked, 1);
  }
}

// RGBA images, plain and interlaced, whose streams run over many small
// bands: rows of every filter type over content that compresses, made by
// zlib in every way it makes blocks; one of zeros, whose blocks outgrow a
// small band; a stream cut short, one damaged in the middle, and a bad
// filter type late.
std::vector<std::pair<std::string, Bytes>> BandInputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::minstd_rand rng(32);
  for (const auto& [depth, interlace] :
       {std::pair<uint8_t, uint8_t>{8, 0}, {16, 0}, {8, 1}, {16, 1}}) {
    const PngHeaderFields fields{
        .width = 150, .height = 90, .bitDepth = depth, .colorType = 6, .interlace = interlace};
    const std::vector<uint32_t> filterBytes = RowStarts(fields);
    Bytes raw = TestProse(RawSizeOf(fields), depth + interlace);
    for (const size_t at : filterBytes) raw[at] = static_cast<uint8_t>(rng() % 5);
    const std::string name =
        std::string(interlace ? "interlaced " : "") + "rgba " + std::to_string(depth) + " ";
    for (const auto& [label, level, strategy] : {std::tuple{"stored", 0, ZlibStrategy::Default},
                                                 {"level 1", 1, ZlibStrategy::Default},
                                                 {"level 9", 9, ZlibStrategy::Default},
                                                 {"rle", 6, ZlibStrategy::Rle},
                                                 {"literals", 6, ZlibStrategy::HuffmanOnly},
                                                 {"fixed", 6, ZlibStrategy::Fixed}}) {
      inputs.emplace_back(
          name + label,
          PngBuilder().Ihdr(fields).Idat(ZlibCompressWith(raw, level, strategy)).Iend().Build());
    }
    Bytes zeros(raw.size(), 0);
    inputs.emplace_back(name + "zeros", PngFile(fields, zeros, 9));
    const Bytes stream = ZlibCompressWith(raw, 6, ZlibStrategy::Default);
    inputs.emplace_back(name + "cut short",
                        PngBuilder()
                            .Ihdr(fields)
                            .Idat(Bytes(stream.begin(), stream.begin() + stream.size() / 2))
                            .Iend()
                            .Build());
    Bytes damaged = stream;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] ^= 0xFF;
    inputs.emplace_back(name + "damaged", PngBuilder().Ihdr(fields).Idat(damaged).Iend().Build());
    Bytes badFilter = raw;
    badFilter[filterBytes[filterBytes.size() - 3]] = 9;
    inputs.emplace_back(name + "bad filter", PngFile(fields, badFilter));
  }
  // 40000 stored bytes, then copies from 32768 back, the farthest a match
  // reaches, to the end: the band must keep the whole window. Every byte is
  // 0 to 4, so every row's filter type is one.
  const PngHeaderFields fields{.width = 150, .height = 90, .bitDepth = 8, .colorType = 6};
  const size_t rawSize = (1 + 150 * 4) * 90;
  Bytes head = TestProse(40000, 7);
  for (uint8_t& b : head) b %= 5;
  quorvel::test::DeflateBitWriter w;
  w.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(40000 & 0xFFFF, 16).Bits(~40000 & 0xFFFF, 16);
  w.RawBytes(head);
  w.Bits(1, 1).Bits(1, 2);
  Bytes raw = head;
  while (raw.size() < rawSize) {
    const size_t length = std::min<size_t>(258, rawSize - raw.size());
    if (length == 258) {
      w.FixedLiteral(285);
    } else {
      w.FixedLiteral(281).Bits(static_cast<uint32_t>(length - 131), 5);  // 131 to 162
    }
    w.FixedDistance(29).Bits(32768 - 24577, 13);
    for (size_t i = 0; i < length; ++i) raw.push_back(raw[raw.size() - 32768]);
  }
  w.FixedLiteral(256);
  inputs.emplace_back(
      "matches 32768 back",
      PngBuilder().Ihdr(fields).Idat(quorvel::test::ZlibWrap(w.Finish(), raw)).Iend().Build());
  return inputs;
}

// What one road of the decoder gave.
struct RoadResult {
  int result = 0;
  uint32_t error = 0;
  uint32_t state = 0;
  Grid grid;
};

// The decode and the 32-bit rows in one step equal the two steps one after
// the other, for every inflate kernel and band size: the same result, error
// and state, and the same rows. Only the decode's failure may come after
// the target was asked for.
TEST_P(PngRowsTo, OneStepIsTheTwoSteps) {
  std::vector<std::pair<std::string, Bytes>> inputs = BandInputs();
  inputs.insert(inputs.end(), AllInputs().begin(), AllInputs().end());
  int banded = 0;
  int bandedInterlaced = 0;
  for (const auto& entry : KernelsOfRunnableMasks(PngInflateKernelsFor)) {
    SCOPED_TRACE(entry.name);
    for (const size_t blockBytes : {size_t{0}, size_t{1000}, size_t{70000}, PNG_BAND_BLOCK_BYTES}) {
      SCOPED_TRACE("band block bytes " + std::to_string(blockBytes));
      for (const auto& [name, file] : inputs) {
        SCOPED_TRACE(name);
        for (int allTypes = 0; allTypes <= 1; ++allTypes) {
          Loaded two(file);
          Loaded one(file);
          if (!two.ok) continue;
          if (uint64_t{two.d.width} * two.d.height > (uint64_t{1} << 22)) continue;
          RoadResult a;
          a.result = PngDecodeWith(&two.d, entry.kernel) &&
                     PngDecodeRows32With(&two.d, {Grid::Acquire, &a.grid}, allTypes, path());
          a.error = two.d.error;
          a.state = two.d.state;
          RoadResult b;
          b.result = PngDecodeIntoRows32With(&one.d, {Grid::Acquire, &b.grid}, allTypes,
                                             entry.kernel, path(), blockBytes);
          b.error = one.d.error;
          b.state = one.d.state;
          ASSERT_EQ(b.result, a.result);
          ASSERT_EQ(b.error, a.error);
          ASSERT_EQ(b.state, a.state);
          if (a.state == PNG_STATE_DECODED) {
            EXPECT_EQ(b.grid.asked, a.grid.asked);
          }
          if (a.result) {
            ASSERT_EQ(b.grid.bytes, a.grid.bytes);
          }
          const uint32_t fileLoaded = one.d.fileLoaded;
          const uint8_t* const rawData = one.d.rawData;
          if (a.result && one.d.colorType == 6) {
            EXPECT_EQ(fileLoaded, 0u);
            // Blocks that make more than the band holds are drained within
            // the block, never decoded again into a whole-image rawData,
            // where the band holds a stored block's 65535 bytes.
            if (blockBytes >= 70000) {
              EXPECT_EQ(rawData, nullptr);
            }
          }
          banded += one.d.colorType == 6;
          bandedInterlaced += one.d.colorType == 6 && one.d.interlace == 1;
        }
      }
    }
  }
  EXPECT_GT(banded, 100);
  EXPECT_GT(bandedInterlaced, 50);
}

INSTANTIATE_TEST_SUITE_P(Masks, PngRowsTo,
                         testing::ValuesIn(CpuMasksOfDistinctKernels(PngRowKernelsFor)),
                         CpuMaskTestName);

}  // namespace
