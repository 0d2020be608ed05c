// Every PNG type as a 32-bit bitmap, compared pixel by pixel with libpng's
// expansion of the same file to RGBA: the PNG suite, and generated images of
// all fifteen pairs with and without tRNS (a colour key that some pixels
// match, a 16-bit key that others miss only in the low byte, palette
// alphas for part of the palette).

#include <gtest/gtest.h>

#if __has_include(<png.h>)

#include <algorithm>
#include <filesystem>
#include <fstream>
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
using quorvel::test::CompareWithLibpngRgba;
using quorvel::test::LibpngReadRgba;
using quorvel::test::PngBuilder;
using quorvel::test::PngDecoderGuard;
using quorvel::test::PngHeaderFields;
namespace fs = std::filesystem;

// Our 32-bit bitmap of the file against libpng's RGBA; empty when equal.
std::string CompareFile(const Bytes& file) {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  if (!LibpngReadRgba(file, &width, &height, &rgba)) return "libpng refuses the file";
  PngDecoderGuard decoder;
  if (!PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())) ||
      !PngDecode(decoder.get())) {
    return "ours refuses the file, error " + std::to_string(decoder->error);
  }
  PlatformBitmap bitmap = PngCreateBitmap32(decoder.get(), nullptr);
  if (bitmap == nullptr) return "no bitmap, error " + std::to_string(decoder->error);
  std::string why = CompareWithLibpngRgba(bitmap, width, height, rgba);
  PlatformDeleteBitmap(bitmap);
  return why;
}

TEST(PngBitmap32, EveryIntactSuiteFileMatchesLibpngsRgba) {
  const fs::path suite = fs::path(QUORVEL_SHARED_DIR) / "pngsuite";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "the PNG suite is not at " << suite;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".png" && name[0] != 'x') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(CompareFile(file), "") << path.filename();
  }
  EXPECT_GT(files.size(), 100u) << "the suite looks incomplete";
}

struct Pair {
  uint8_t colorType, bitDepth;
};

constexpr Pair PAIRS[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

int Channels(uint8_t colorType) {
  switch (colorType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Unfiltered rows (filter byte 0) of samples, written most significant bit
// or byte first as the format packs them.
class Samples {
 public:
  Samples(Pair pair, uint32_t width, uint32_t height)
      : pair_(pair),
        width_(width),
        channels_(Channels(pair.colorType)),
        rowBytes_((size_t{width} * channels_ * pair.bitDepth + 7) / 8),
        rows_(height * (rowBytes_ + 1), 0) {}

  void Set(uint32_t x, uint32_t y, int c, uint32_t value) {
    uint8_t* row = &rows_[y * (rowBytes_ + 1) + 1];
    const size_t bit = (size_t{x} * channels_ + c) * pair_.bitDepth;
    if (pair_.bitDepth == 16) {
      row[bit / 8] = static_cast<uint8_t>(value >> 8);
      row[bit / 8 + 1] = static_cast<uint8_t>(value);
    } else if (pair_.bitDepth == 8) {
      row[bit / 8] = static_cast<uint8_t>(value);
    } else {
      const int shift = 8 - pair_.bitDepth - static_cast<int>(bit % 8);
      const uint32_t mask = (1u << pair_.bitDepth) - 1;
      row[bit / 8] =
          static_cast<uint8_t>((row[bit / 8] & ~(mask << shift)) | (value & mask) << shift);
    }
  }
  const Bytes& rows() const { return rows_; }

 private:
  Pair pair_;
  uint32_t width_;
  int channels_;
  size_t rowBytes_;
  Bytes rows_;
};

Bytes GeneratedImage(Pair pair, uint32_t width, uint32_t height, bool transparency, uint32_t seed) {
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const uint32_t levels = 1u << pair.bitDepth;  // 65536 for 16 bits
  const int channels = Channels(pair.colorType);
  Samples samples(pair, width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) samples.Set(x, y, c, next() % levels);
    }
  }

  PngBuilder builder;
  builder.Ihdr(PngHeaderFields{width, height, pair.bitDepth, pair.colorType, 0, 0, 0});
  if (pair.colorType == 3) {
    Bytes palette(3 * levels);
    for (uint8_t& b : palette) b = static_cast<uint8_t>(next());
    builder.Plte(palette);
  }
  if (transparency && pair.colorType == 3) {
    Bytes alphas(levels / 2 + 1);
    for (uint8_t& a : alphas) a = static_cast<uint8_t>(next());
    builder.Chunk("tRNS", alphas);
  } else if (transparency && (pair.colorType == 0 || pair.colorType == 2)) {
    // The key is a colour some pixels have: every third pixel gets it, and
    // at 16 bits the pixels after them get it with another low byte.
    std::vector<uint32_t> key(channels);
    for (uint32_t& k : key) k = next() % levels;
    Bytes data;
    for (uint32_t k : key) data.insert(data.end(), {static_cast<uint8_t>(k >> 8), uint8_t(k)});
    for (uint32_t i = 0; i < width * height; i += 3) {
      for (int c = 0; c < channels; ++c) {
        samples.Set(i % width, i / width, c, key[c]);
        if (pair.bitDepth == 16 && i + 1 < width * height) {
          samples.Set((i + 1) % width, (i + 1) / width, c, key[c] ^ 1);
        }
      }
    }
    builder.Chunk("tRNS", data);
  }
  builder.Idat(quorvel::test::ZlibCompress(samples.rows(), 6));
  builder.Iend();
  return builder.Build();
}

class PngBitmap32Generated : public testing::TestWithParam<Pair> {};

TEST_P(PngBitmap32Generated, MatchesLibpngsRgbaWithAndWithoutTransparency) {
  const Pair pair = GetParam();
  constexpr uint32_t SIZES[][2] = {{1, 1}, {5, 3}, {17, 9}, {33, 2}};
  uint32_t seed = 0x2545F491u ^ (pair.colorType * 97u + pair.bitDepth);
  for (const bool transparency : {false, true}) {
    for (const auto& size : SIZES) {
      SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                   (transparency ? " with tRNS" : " without tRNS"));
      EXPECT_EQ(CompareFile(GeneratedImage(pair, size[0], size[1], transparency, seed++)), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PngBitmap32Generated, testing::ValuesIn(PAIRS),
                         [](const auto& info) {
                           return "Type" + std::to_string(info.param.colorType) + "Depth" +
                                  std::to_string(info.param.bitDepth);
                         });

// tRNS that a decoder expanding to RGBA passes over: after the image data,
// before PLTE, longer than the palette, of the wrong length for a key.
TEST(PngBitmap32, TransparencyOutOfPlaceIsIgnoredAsLibpngIgnoresIt) {
  const Bytes palette = {10, 20, 30, 40, 50, 60};
  const Bytes rows = {0, 0x40};  // one row, 2-bit indices 1, 0
  const Bytes stream = quorvel::test::ZlibCompress(rows, 6);
  const PngHeaderFields header{2, 1, 2, 3, 0, 0, 0};
  const Bytes alphas = {0x11, 0x22};
  const Bytes tooMany = {1, 2, 3};
  const Bytes key = {0, 0, 0, 0};  // four bytes: no grey or RGB key
  const std::vector<Bytes> files = {
      PngBuilder().Ihdr(header).Plte(palette).Idat(stream).Chunk("tRNS", alphas).Iend().Build(),
      PngBuilder().Ihdr(header).Chunk("tRNS", alphas).Plte(palette).Idat(stream).Iend().Build(),
      PngBuilder().Ihdr(header).Plte(palette).Chunk("tRNS", tooMany).Idat(stream).Iend().Build(),
      PngBuilder()
          .Ihdr({2, 1, 8, 0, 0, 0, 0})
          .Chunk("tRNS", key)
          .Idat(quorvel::test::ZlibCompress(Bytes{0, 0, 0}, 6))
          .Iend()
          .Build(),
  };
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(CompareFile(files[i]), "") << "file " << i;
}

}  // namespace

#else

TEST(PngBitmap32, NeedsLibpng) {
  GTEST_SKIP() << "libpng headers are not available";
}

#endif
