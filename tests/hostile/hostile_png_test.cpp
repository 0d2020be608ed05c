// A catalogue of hostile PNG files, each taken down the decoder's road
// (load, decode, bitmap) to the step where our rules stop it, with the error
// those rules give. Under the asan preset every case also proves that nothing
// is read or written out of bounds; each one checks that no heap block is
// left behind.
//
// What the png tests already cover is not repeated here: the walk's length
// and truncation cases, oversized raw sizes, distances too far, over-
// subscribed and incomplete codes, streams ending in stored and fixed blocks,
// and the interlace twin at the unfiltering level.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/platform_bitmap.h"
#include "platform/platform_heap.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_decoder_guard.h"

namespace {

using quorvel::test::AppendBigEndian32;
using quorvel::test::Bytes;
using quorvel::test::DeflateBitWriter;
using quorvel::test::PngBuilder;
using quorvel::test::PngDecoderGuard;
using quorvel::test::PngFile;
using quorvel::test::PngHeaderFields;
using quorvel::test::PngHeaderForRawSize;
using quorvel::test::ZlibCompress;
using quorvel::test::ZlibStored;

// Where the road stopped.
enum class Stop { Load, Decode, Bitmap, None };

struct RoadResult {
  Stop stop = Stop::Load;
  uint32_t error = 0;
  uint32_t rawSize = 0;
  Bytes bits;                           // the bitmap's pixel memory, rows of stride bytes
  std::vector<PlatformRgbQuad> colors;  // its whole colour table
  uint32_t stride = 0;
};

// Load, decode and make the bitmap, as the batch loop does, and keep what
// came out. Every heap block is back when it returns.
RoadResult Road(const Bytes& file) {
  const long live = PlatformHeapLiveBlocks();
  RoadResult result;
  {
    PngDecoderGuard decoder;
    if (!PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size()))) {
      result.error = decoder->error;
      return result;
    }
    result.stop = Stop::Decode;
    if (PngDecode(decoder.get())) {
      result.stop = Stop::Bitmap;
      result.rawSize = decoder->rawSize;
      PlatformBitmap bitmap = PngCreateBitmap(decoder.get(), nullptr, PNG_FORMAT_DEFAULT, 0);
      if (bitmap) {
        result.stop = Stop::None;
        PlatformBitmapDescription d{};
        PlatformDescribeBitmap(bitmap, &d);
        result.stride = static_cast<uint32_t>(d.bmWidthBytes);
        const auto* bytes = static_cast<const uint8_t*>(d.bmBits);
        result.bits.assign(bytes, bytes + size_t{result.stride} * static_cast<size_t>(d.bmHeight));
        const PlatformRgbQuad* table = PlatformBitmapColorTable(bitmap);
        result.colors.assign(table, table + PLATFORM_COLOR_TABLE_SIZE);
        PlatformDeleteBitmap(bitmap);
      }
    }
    result.error = decoder->error;
  }
  EXPECT_EQ(PlatformHeapLiveBlocks(), live) << "heap blocks left behind";
  return result;
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A zlib header and a DEFLATE body with nothing after it: the stream ends
// where the body does, and every bit past it reads as zero.
Bytes CutStream(const DeflateBitWriter& body) {
  Bytes stream = {0x78, 0x01};
  const Bytes bits = body.Finish();
  stream.insert(stream.end(), bits.begin(), bits.end());
  return stream;
}

Bytes WithStream(const PngHeaderFields& fields, const Bytes& stream) {
  return PngBuilder().Ihdr(fields).Idat(stream).Iend().Build();
}

// Filter type 0 rows of a small grey image whose row `badRow` carries the
// filter byte `type` instead.
Bytes RowsWithFilter(uint32_t width, uint32_t height, uint32_t badRow, uint8_t type) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(y == badRow ? type : 0);
    for (uint32_t x = 0; x < width; ++x) raw.push_back(static_cast<uint8_t>(x + 16 * y));
  }
  return raw;
}

// The rows of every image in the zero bomb: filter 0 and zero pixels.
Bytes ZeroRows(uint32_t rowBytes, uint32_t height) {
  return Bytes(size_t{height} * (rowBytes + 1), 0);
}

struct HostileCase {
  std::string name;
  std::function<Bytes()> file;
  Stop stop;
  uint32_t error;
};

std::vector<HostileCase> HostileCases() {
  const Bytes tiny = ZlibStored(Text("x"));
  return {
      // A width of 2^31 grey pixels of one bit is a row of 2^28 bytes: the
      // decode asks for exactly that and zero-fills what the stream did not
      // give; the bitmap cannot say such a width and is refused.
      {"WidthTwoTo31WithATinyStream",
       [=] {
         return WithStream({.width = 0x80000000u, .height = 1, .bitDepth = 1, .colorType = 0},
                           tiny);
       },
       Stop::Bitmap, PNG_ERROR_BITMAP},
      {"HeightTwoTo31WithATinyStream",
       [=] {
         return WithStream({.width = 1, .height = 0x80000000u, .bitDepth = 1, .colorType = 0},
                           tiny);
       },
       Stop::Decode, PNG_ERROR_OUT_OF_MEMORY},
      {"WidthAndHeightTwoTo31",
       [=] {
         return WithStream(
             {.width = 0x80000000u, .height = 0x80000000u, .bitDepth = 8, .colorType = 6}, tiny);
       },
       Stop::Decode, PNG_ERROR_OUT_OF_MEMORY},
      // Rows whose byte count is 2^32 and 2^32 + 8: in 32 bits they would
      // wrap to 0 and 8 bytes.
      {"RgbaRowOfTwoTo32Bytes",
       [=] {
         return WithStream({.width = 0x40000000u, .height = 1, .bitDepth = 8, .colorType = 6},
                           tiny);
       },
       Stop::Decode, PNG_ERROR_OUT_OF_MEMORY},
      {"Rgba16RowThatWouldWrapToEightBytes",
       [=] {
         return WithStream({.width = 0x20000001u, .height = 1, .bitDepth = 16, .colorType = 6},
                           tiny);
       },
       Stop::Decode, PNG_ERROR_OUT_OF_MEMORY},
      // The passes of a one-column Adam7 image of 2^31 rows sum to exactly
      // 2^32 bytes.
      {"InterlacedPassesSumToTwoTo32",
       [=] {
         return WithStream(
             {.width = 1, .height = 0x80000000u, .bitDepth = 8, .colorType = 0, .interlace = 1},
             tiny);
       },
       Stop::Decode, PNG_ERROR_OUT_OF_MEMORY},
      // The only IDAT claims 2^32 - 1 bytes: it is no chunk of the file, so
      // there is no stream at all.
      {"IdatLengthFFFFFFFF",
       [=] {
         Bytes file = PngBuilder().Ihdr(PngHeaderForRawSize(2)).Build();
         AppendBigEndian32(file, 0xFFFFFFFFu);
         file.insert(file.end(), {'I', 'D', 'A', 'T'});
         file.insert(file.end(), tiny.begin(), tiny.end());
         return file;
       },
       Stop::Decode, PNG_ERROR_CORRUPT},
      {"FilterByte5InTheFirstRow",
       [] {
         return PngFile({.width = 3, .height = 3, .colorType = 0}, RowsWithFilter(3, 3, 0, 5));
       },
       Stop::Bitmap, 0},
      {"FilterByte255InTheLastRow",
       [] {
         return PngFile({.width = 3, .height = 3, .colorType = 0}, RowsWithFilter(3, 3, 2, 255));
       },
       Stop::Bitmap, 0},
      // A 2 x 2 Adam7 image holds passes 1, 6 and 7 as rows of 1, 1 and 2
      // pixels: the filter byte of pass 7 is the last row's.
      {"FilterByte5InAdam7PassSeven",
       [] {
         return PngFile({.width = 2, .height = 2, .colorType = 0, .interlace = 1},
                        Bytes{0, 10, 0, 11, 5, 12, 13});
       },
       Stop::Bitmap, 0},
      // A dynamic block whose literal/length code has no symbol at all: the
      // first code read resolves nowhere.
      {"EmptyLiteralLengthCode",
       [] {
         DeflateBitWriter w;
         w.DynamicHeader(true, std::vector<uint8_t>(257, 0), std::vector<uint8_t>{0});
         w.Bits(0, 16);
         return WithStream(PngHeaderForRawSize(4), CutStream(w));
       },
       Stop::Decode, PNG_ERROR_CORRUPT},
      // Every code-length code length 0: not even the first code length of
      // the literal/length code can be read.
      {"EmptyCodeLengthCode",
       [] {
         DeflateBitWriter w;
         w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(19 - 4, 4);
         for (int i = 0; i < 19; ++i) w.Bits(0, 3);
         w.Bits(0xFFFF, 16);
         return WithStream(PngHeaderForRawSize(4), CutStream(w));
       },
       Stop::Decode, PNG_ERROR_CORRUPT},
      // The stream stops right after BTYPE 2: the zero bits that follow give
      // 257 + 1 codes and four code-length lengths of 0, an empty code.
      {"StreamEndsAfterTheDynamicBlockType",
       [] {
         DeflateBitWriter w;
         w.Bits(1, 1).Bits(2, 2);
         return WithStream(PngHeaderForRawSize(4), CutStream(w));
       },
       Stop::Decode, PNG_ERROR_CORRUPT},
      // The stream stops inside the code-length code after giving symbol 16
      // (repeat) a 1-bit code "0": the zero bits repeat length 0 to the end,
      // so the literal/length code is empty.
      {"StreamEndsInsideTheCodeLengthCode",
       [] {
         DeflateBitWriter w;
         w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4).Bits(1, 3);
         return WithStream(PngHeaderForRawSize(4), CutStream(w));
       },
       Stop::Decode, PNG_ERROR_CORRUPT},
      // A bomb: the zero rows of 2048 x 2048 RGBA pixels (16 MiB) behind a
      // header of 16 x 16, whose rawData they would overrun.
      {"BombBehindASmallHeader",
       [] {
         return WithStream({.width = 16, .height = 16, .bitDepth = 8, .colorType = 6},
                           ZlibCompress(ZeroRows(2048 * 4, 2048), 9));
       },
       Stop::Decode, PNG_ERROR_CORRUPT},
  };
}

// Named by its name: the default printer would show the record's bytes,
// padding included.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class HostilePng : public testing::TestWithParam<HostileCase> {};

TEST_P(HostilePng, StopsWhereOurRulesSay) {
  const RoadResult r = Road(GetParam().file());
  EXPECT_EQ(r.stop, GetParam().stop);
  EXPECT_EQ(r.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Files, HostilePng, testing::ValuesIn(HostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return info.param.name;
                         });

TEST(HostilePngSize, HugeWidthIsDecodedIntoExactlyTheBytesItNeeds) {
  // 2^31 one-bit pixels: 2^28 bytes and the filter byte, and not one more.
  const RoadResult r = Road(WithStream(
      {.width = 0x80000000u, .height = 1, .bitDepth = 1, .colorType = 0}, ZlibStored(Text("x"))));
  EXPECT_EQ(r.rawSize, (1u << 28) + 1);
}

TEST(HostilePngBomb, AFewKilobytesFillTheWholeImage) {
  const Bytes stream = ZlibCompress(ZeroRows(2048 * 4, 2048), 9);
  if (quorvel::test::TestHaveZlib()) {
    EXPECT_LT(stream.size(), 64u * 1024) << "not a bomb";
  }
  const RoadResult r =
      Road(WithStream({.width = 2048, .height = 2048, .bitDepth = 8, .colorType = 6}, stream));
  ASSERT_EQ(r.stop, Stop::None);
  EXPECT_EQ(r.rawSize, 2048u * (2048 * 4 + 1));
  EXPECT_EQ(r.bits, Bytes(size_t{2048} * 2048 * 4, 0));
}

// ---- Palettes ------------------------------------------------------------

Bytes PaletteFile(size_t entries, bool withPlte, const Bytes& indices) {
  Bytes plte;
  for (size_t i = 0; i < entries; ++i) {
    plte.insert(plte.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0x55});
  }
  Bytes raw = {0};
  raw.insert(raw.end(), indices.begin(), indices.end());
  const PngHeaderFields fields{
      .width = static_cast<uint32_t>(indices.size()), .height = 1, .bitDepth = 8, .colorType = 3};
  PngBuilder builder;
  builder.Ihdr(fields);
  if (withPlte) builder.Plte(plte);
  return builder.Idat(ZlibCompress(raw, 6)).Iend().Build();
}

TEST(HostilePngPalette, IndicesBeyondThePlteGiveBlackEntriesAndNoMore) {
  const Bytes indices = {0, 1, 2, 255};
  struct Case {
    size_t entries;
    bool withPlte;
  };
  for (const Case c : {Case{2, true}, Case{0, false}, Case{300, true}}) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries");
    const RoadResult r = Road(PaletteFile(c.entries, c.withPlte, indices));
    ASSERT_EQ(r.stop, Stop::None);
    // The indices go into the bitmap as they are; the table says what they
    // show.
    EXPECT_EQ(r.bits, indices);
    const size_t used = c.withPlte ? std::min<size_t>(c.entries, 256) : 0;
    for (size_t k = 0; k < 256; ++k) {
      const PlatformRgbQuad& e = r.colors[k];
      const PlatformRgbQuad expected =
          k < used ? PlatformRgbQuad{0x55, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k), 0}
                   : PlatformRgbQuad{0, 0, 0, 0};
      EXPECT_EQ(std::memcmp(&e, &expected, sizeof e), 0) << "entry " << k;
    }
  }
}

// ---- Truncation and short streams ---------------------------------------

TEST(HostilePngTruncated, EveryLengthOfAFileEndsCleanly) {
  // Filtered rows of 7 x 6 RGBA pixels: 6 rows of 1 + 28 bytes, or the seven
  // Adam7 passes, 5 + 5 + 9 + 18 + 17 + 39 + 87 bytes. Every byte is 0 to 4,
  // so whichever of them are filter bytes name a real filter.
  for (const auto& [interlace, rawSize] : {std::pair<uint8_t, size_t>{0, 174}, {1, 180}}) {
    Bytes raw(rawSize);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 % 5);
    const Bytes file =
        PngFile({.width = 7, .height = 6, .colorType = 6, .interlace = interlace}, raw, 9, 16);
    for (size_t length = 0; length <= file.size(); ++length) {
      SCOPED_TRACE(testing::Message()
                   << "interlace " << int{interlace} << ", " << length << " bytes");
      const RoadResult r = Road(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(length)));
      // The signature and IHDR take 33 bytes; with them the file loads. What
      // part of the stream it holds either decodes, its missing tail zero, or
      // is corrupt; decoded rows always make a bitmap.
      EXPECT_EQ(r.stop == Stop::Load, length < 33u);
      EXPECT_NE(r.stop, Stop::Bitmap);
      if (r.stop == Stop::Decode) {
        EXPECT_EQ(r.error, PNG_ERROR_CORRUPT);
      }
      if (length == file.size()) {
        EXPECT_EQ(r.stop, Stop::None);
      }
    }
  }
}

// ---- Adam7 at the smallest sizes -----------------------------------------

// Pass p (1..7) starts at column xStart and row yStart and steps xStep
// across and yStep down the 8 x 8 tile.
struct PassGrid {
  uint32_t xStart, yStart, xStep, yStep;
};
constexpr PassGrid PASSES[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// One filter-0 row of pixel values of `bits` bits each, packed most
// significant bit first as PNG rows are (multi-byte samples big-endian).
void AppendRow(Bytes& raw, const std::vector<uint64_t>& values, uint32_t bits) {
  raw.push_back(0);
  const size_t start = raw.size();
  raw.resize(start + (values.size() * bits + 7) / 8, 0);
  size_t bit = 0;
  for (uint64_t v : values) {
    for (uint32_t b = bits; b-- > 0; ++bit) {
      if ((v >> b) & 1u) raw[start + bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
    }
  }
}

// Every width and height from 1 to 9, where passes go missing, of all
// fifteen pairs: the Adam7 file gives the bitmap of its plain twin, and the
// same file with half its stream decodes too (the rest of rawData zero).
TEST(HostilePngAdam7, EverySizeUpToNineMatchesItsPlainTwin) {
  const struct {
    uint8_t colorType, bitDepth;
  } pairs[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
               {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  std::mt19937_64 random(7);
  for (const auto& pair : pairs) {
    const uint32_t channels = pair.colorType == 2   ? 3
                              : pair.colorType == 4 ? 2
                              : pair.colorType == 6 ? 4
                                                    : 1;
    const uint32_t bits = channels * pair.bitDepth;
    Bytes plte;
    if (pair.colorType == 3) {
      for (uint32_t i = 0; i < (1u << pair.bitDepth) * 3; ++i)
        plte.push_back(static_cast<uint8_t>(i * 5));
    }
    for (uint32_t w = 1; w <= 9; ++w) {
      for (uint32_t h = 1; h <= 9; ++h) {
        SCOPED_TRACE(testing::Message() << "type " << int{pair.colorType} << " depth "
                                        << int{pair.bitDepth} << ", " << w << " x " << h);
        std::vector<uint64_t> pixels(size_t{w} * h);
        for (uint64_t& p : pixels)
          p = bits == 64 ? random() : random() & ((uint64_t{1} << bits) - 1);

        Bytes plain;
        for (uint32_t y = 0; y < h; ++y) {
          AppendRow(plain,
                    std::vector<uint64_t>(pixels.begin() + y * w, pixels.begin() + (y + 1) * w),
                    bits);
        }
        Bytes interlaced;
        for (const PassGrid& pass : PASSES) {
          for (uint32_t y = pass.yStart; y < h; y += pass.yStep) {
            std::vector<uint64_t> row;
            for (uint32_t x = pass.xStart; x < w; x += pass.xStep) row.push_back(pixels[y * w + x]);
            if (!row.empty()) AppendRow(interlaced, row, bits);
          }
        }
        auto file = [&](const Bytes& raw, uint8_t interlace) {
          PngBuilder builder;
          builder.Ihdr({.width = w,
                        .height = h,
                        .bitDepth = pair.bitDepth,
                        .colorType = pair.colorType,
                        .interlace = interlace});
          if (!plte.empty()) builder.Plte(plte);
          return builder.Idat(ZlibCompress(raw, 6)).Iend().Build();
        };
        const RoadResult fromPlain = Road(file(plain, 0));
        const RoadResult fromAdam7 = Road(file(interlaced, 1));
        ASSERT_EQ(fromPlain.stop, Stop::None);
        ASSERT_EQ(fromAdam7.stop, Stop::None);
        EXPECT_EQ(fromAdam7.rawSize, interlaced.size());
        EXPECT_EQ(fromAdam7.bits, fromPlain.bits);
        EXPECT_EQ(std::memcmp(fromAdam7.colors.data(), fromPlain.colors.data(),
                              fromPlain.colors.size() * sizeof(PlatformRgbQuad)),
                  0);

        const Bytes half(interlaced.begin(),
                         interlaced.begin() + static_cast<ptrdiff_t>(interlaced.size() / 2));
        const RoadResult fromShort = Road(file(half, 1));
        ASSERT_EQ(fromShort.stop, Stop::None);
        EXPECT_EQ(fromShort.bits.size(), fromPlain.bits.size());
      }
    }
  }
}

}  // namespace
