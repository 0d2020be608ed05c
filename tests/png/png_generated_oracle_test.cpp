// Images written by libpng for each of the fifteen (colour type, bit depth)
// pairs, plain and interlaced, with every filter forced, several zlib levels
// and strategies and several IDAT layouts (many small chunks, zero-length
// chunks among them), decoded by ours from memory and by libpng from the
// same bytes, compared pixel by pixel.

#include <gtest/gtest.h>

#if __has_include(<png.h>)

#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "png/png_decoder.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "tests/png/png_libpng_oracle.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_decoder_guard.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::CompareWithLibpng;
using quorvel::test::LibpngImage;
using quorvel::test::LibpngRead;
using quorvel::test::PngBuilder;
using quorvel::test::PngDecoderGuard;

struct Pair {
  uint8_t colorType, bitDepth;
};

// The PNG format allows depths below 8 only for types 0 and 3, and no 16-bit palette, so these
// fifteen pairs are the whole set. Each one becomes its own parameterised test.
constexpr Pair PAIRS[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// Odd widths leave padding bits in sub-byte rows; small sizes miss passes.
constexpr uint32_t SIZES[][2] = {{1, 1},  {2, 3},  {3, 2},   {4, 4},   {5, 5},   {7, 9},
                                 {8, 8},  {9, 1},  {1, 9},   {13, 17}, {17, 13}, {31, 33},
                                 {33, 3}, {63, 5}, {70, 70}, {69, 67}, {10, 2},  {6, 3}};

// These are libpng mask flags, not the filter numbers 0 to 4 stored in front of each row. With
// PNG_ALL_FILTERS libpng picks a filter row by row, so one image can mix them.
constexpr int FILTERS[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
constexpr int LEVELS[] = {0, 1, 6, 9};
// Z_FIXED keeps to the predefined Huffman codes, Z_HUFFMAN_ONLY emits no matches and Z_RLE only
// matches at distance one. Each shapes the deflate stream differently for the same pixels.
constexpr int STRATEGIES[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};

enum class IdatLayout { Default, SmallChunks, ZeroLengthChunks };
constexpr IdatLayout LAYOUTS[] = {IdatLayout::Default, IdatLayout::SmallChunks,
                                  IdatLayout::ZeroLengthChunks};

struct ImageCase {
  Pair pair;
  uint32_t width, height;
  int interlace;
  int filters;
  int level;
  int strategy;
  IdatLayout layout;
};

// The 8-bit fields promote to int in std::to_string, so they print as numbers and not as
// characters. The layout prints as its enumerator's position, 0 to 2.
std::string Describe(const ImageCase& c) {
  return testing::PrintToString(c.width) + "x" + testing::PrintToString(c.height) + " type " +
         std::to_string(c.pair.colorType) + " depth " + std::to_string(c.pair.bitDepth) +
         " interlace " + std::to_string(c.interlace) + " filters " + std::to_string(c.filters) +
         " level " + std::to_string(c.level) + " strategy " + std::to_string(c.strategy) +
         " layout " + std::to_string(static_cast<int>(c.layout));
}

// The io pointer is the Bytes vector given to png_set_write_fn. libpng calls this many times per
// file, so it has to append and not overwrite.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// A vector has nothing to flush, but the function must exist: given a null flush callback, libpng
// may fall back to one that treats the io pointer as a FILE.
void Flush(png_structp) {}
// An error callback must not return to libpng. This one jumps to the setjmp in LibpngWrite, which
// frees the structs and returns false.
[[noreturn]] void Refuse(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void Quiet(png_structp, png_const_charp) {}

// libpng writes the image: `rows` packed as the format lays them out (their
// padding bits random too), a full palette for colour type 3.
bool LibpngWrite(const ImageCase& c, const Bytes& rows, size_t rowBytes, const Bytes& palette,
                 Bytes* out, std::vector<png_bytep>* rowPointers) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Refuse, Quiet);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // png and info are set before this point and not changed until cleanup, so their values still
  // hold after a jump. A longjmp runs no destructors, which is why the vector of row pointers
  // belongs to the caller and isn't a local here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, Append, Flush);
  png_set_IHDR(png, info, c.width, c.height, c.pair.bitDepth, c.pair.colorType,
               c.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  if (c.pair.colorType == 3) {
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(palette.data()),
                 static_cast<int>(palette.size() / 3));
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, c.filters);
  png_set_compression_level(png, c.level);
  png_set_compression_strategy(png, c.strategy);
  // The compression buffer is also the size of each IDAT chunk libpng writes.
  if (c.layout == IdatLayout::SmallChunks) png_set_compression_buffer_size(png, 7);
  png_write_info(png, info);
  // The rows passed below are full-size in both modes. For Adam7 libpng goes over them once per
  // pass and picks out that pass's pixels itself.
  if (c.interlace) png_set_interlace_handling(png);
  rowPointers->resize(c.height);
  for (uint32_t y = 0; y < c.height; ++y) {
    (*rowPointers)[y] = const_cast<png_bytep>(&rows[y * rowBytes]);
  }
  png_write_image(png, rowPointers->data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Widening each byte before the shift keeps the arithmetic unsigned; a promoted int would overflow
// for a top byte of 0x80 or more. Bytes 00 00 01 02 give 258.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The same file with its IDAT stream cut anew: a zero-length chunk first,
// a one-byte chunk, another empty one, the rest in two halves and an empty
// chunk last.
Bytes WithZeroLengthIdats(const Bytes& file) {
  PngBuilder builder;
  Bytes stream;
  // The walk starts after the 8-byte signature. Each chunk costs 12 bytes besides its data:
  // length, type and CRC, 4 each. Lengths are used as read, so the input must be a complete PNG.
  for (size_t p = 8; p + 12 <= file.size();) {
    uint32_t length = BigEndian32(&file[p]);
    std::string type(file.begin() + p + 4, file.begin() + p + 8);
    std::span<const uint8_t> data(file.data() + p + 8, length);
    // IDAT data is only collected here and written out when IEND arrives, because the new cuts
    // depend on the size of the whole stream.
    if (type == "IDAT") {
      stream.insert(stream.end(), data.begin(), data.end());
    } else if (type == "IEND") {
      size_t n = stream.size();
      // Offsets into the stream, never decreasing; a repeated offset makes an empty chunk. For n =
      // 20 they are 0, 1, 1, 10, 20, 20. Where a small stream would break the order the offset
      // falls back to n: n = 3 gives 0, 1, 1, 3, 3, 3.
      const size_t cuts[] = {0, 1 < n ? 1 : n, 1 < n ? 1 : n, n / 2 > 1 ? n / 2 : n, n, n};
      builder.IdatSplit(stream, cuts);
      builder.Iend();
    } else {
      builder.Chunk(type, data);
    }
    p += 12 + length;
  }
  return builder.Build();
}

// IDAT chunks in the file, and how many of them are empty.
void CountIdats(const Bytes& file, int* chunks, int* empty) {
  *chunks = *empty = 0;
  for (size_t p = 8; p + 12 <= file.size(); p += 12 + BigEndian32(&file[p])) {
    if (std::string(file.begin() + p + 4, file.begin() + p + 8) != "IDAT") continue;
    ++*chunks;
    *empty += BigEndian32(&file[p]) == 0;
  }
}

class PngGenerated : public testing::TestWithParam<Pair> {};

TEST_P(PngGenerated, LibpngImagesDecodeToLibpngsPixels) {
  const Pair pair = GetParam();
  // Depth never exceeds 16 and types are 131 apart, so each pair gets its own seed, and the same
  // one on every run.
  uint32_t seed = 0x9E3779B9u ^ (pair.colorType * 131u + pair.bitDepth);
  auto next = [&seed] {
    // The top byte is returned because the low bits of a generator modulo 2^32 repeat after short
    // periods. Palette and rows draw from one sequence, so an extra draw changes all later images.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint8_t>(seed >> 24);
  };
  // Three bytes for each of 2^depth entries: 6 bytes at depth 1, 768 at depth 8. With a full
  // palette, any random index in the rows is valid.
  Bytes palette(pair.colorType == 3 ? (size_t{3} << pair.bitDepth) : 0);
  for (uint8_t& b : palette) b = next();

  int round = 0;
  int compared = 0;
  for (int interlace = 0; interlace <= 1; ++interlace) {
    for (int filters : FILTERS) {
      // round runs on across filters and interlace modes while k restarts. The level, strategy and
      // layout lists have 4, 5 and 3 entries, which share no factor, so their combinations repeat
      // only after 60 rounds and the 72 rounds here meet them all.
      for (int k = 0; k < 6; ++k, ++round) {
        const auto& size = SIZES[(round * 7 + k) % std::size(SIZES)];
        ImageCase c{pair,
                    size[0],
                    size[1],
                    interlace,
                    filters,
                    LEVELS[round % std::size(LEVELS)],
                    STRATEGIES[round % std::size(STRATEGIES)],
                    LAYOUTS[round % std::size(LAYOUTS)]};
        SCOPED_TRACE(Describe(c));
        uint32_t bits = PngBitsPerPixel(pair.colorType, pair.bitDepth);
        // Rounds up to whole bytes: 5 pixels of 1 bit take (5 + 7) / 8 = 1 byte, with 3 padding
        // bits.
        size_t rowBytes = (size_t{c.width} * bits + 7) / 8;
        Bytes rows(rowBytes * c.height);
        for (uint8_t& b : rows) b = next();

        Bytes file;
        std::vector<png_bytep> rowPointers;
        ASSERT_TRUE(LibpngWrite(c, rows, rowBytes, palette, &file, &rowPointers));
        if (c.layout == IdatLayout::ZeroLengthChunks) file = WithZeroLengthIdats(file);
        int chunks = 0;
        int empty = 0;
        // Counting chunks in the finished bytes confirms that the layout asked for is really
        // there, so a case can't pass on an ordinary file.
        CountIdats(file, &chunks, &empty);
        if (c.layout == IdatLayout::SmallChunks) {
          // Even a 1x1 image exceeds one 7-byte chunk, since the zlib header and checksum alone
          // take 6 bytes and the deflate data at least 2 more.
          EXPECT_GT(chunks, 1);
        }
        if (c.layout == IdatLayout::ZeroLengthChunks) {
          EXPECT_GE(empty, 3);
        }

        // The reference is read from the file after any recutting, so both decoders see the same
        // bytes.
        LibpngImage reference;
        ASSERT_TRUE(LibpngRead(file, &reference)) << "libpng cannot read its own file";
        PngDecoderGuard decoder;
        ASSERT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1)
            << std::hex << decoder->error;
        ASSERT_EQ(PngDecode(decoder.get()), 1) << std::hex << decoder->error;
        PlatformBitmap bitmap = PngCreateBitmap(decoder.get(), nullptr, PNG_FORMAT_DEFAULT, 0);
        ASSERT_NE(bitmap, nullptr) << std::hex << decoder->error;
        // The comparison yields a text, empty when the pixels agree. It is an EXPECT so that a
        // mismatch still reaches the delete below; an ASSERT would return first and leak the
        // bitmap.
        EXPECT_EQ(CompareWithLibpng(bitmap, reference), "");
        PlatformDeleteBitmap(bitmap);
        ++compared;
      }
    }
  }
  // 2 interlace modes x 6 filter settings x 6 rounds. Update this when a list or loop bound that
  // feeds it changes.
  EXPECT_EQ(compared, 72);
}

// gtest needs unique suffixes of letters, digits and underscores; type 3 at depth 8 becomes
// Type3Depth8.
INSTANTIATE_TEST_SUITE_P(Pairs, PngGenerated, testing::ValuesIn(PAIRS), [](const auto& info) {
  return "Type" + std::to_string(info.param.colorType) + "Depth" +
         std::to_string(info.param.bitDepth);
});

}  // namespace

#else

// Without the headers this reports a skipped test, so the missing coverage shows up in the
// results.
TEST(PngGenerated, NeedsLibpng) {
  GTEST_SKIP() << "libpng headers are not available";
}

#endif
