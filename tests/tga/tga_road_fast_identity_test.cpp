// RGBA files down the road both ways, compared in the TGA bytes they end as.
// The fast way is the one the program takes: PngDecode, PngCreateBitmap,
// ImportBitmap, then both TGA types with TgaRlePacketizer. The reference way
// inflates one bit at a time, unfilters byte by byte, flips the rows with
// the pixel cursor of the import's definition and packetizes pixel by pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image/pixel_image.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_path_compare.h"
#include "tga/rle/tga_rle_packetizer.h"
#include "tga/tga_encode.h"
#include "tga/tga_writer.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::PngFile;
using quorvel::test::PngHeaderFields;
using quorvel::test::RunPngPath;

struct TgaBytes {
  Bytes uncompressed;  // type 2: header and pixels
  Bytes rle;           // type 10: header and packets
};

TgaBytes Files(int16_t width, int16_t height, const uint32_t* pixels, bool fast) {
  TgaBytes out;
  out.uncompressed.resize(TGA_HEADER_SIZE);
  TgaFillHeader(out.uncompressed.data(), TGA_TYPE_UNCOMPRESSED, width, height);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  out.uncompressed.insert(out.uncompressed.end(), bytes, bytes + size_t(width) * height * 4);
  if (fast) {
    TgaEncoded encoded{};
    EXPECT_EQ(TgaEncodeRle(width, height, pixels, &encoded), TGA_OK);
    if (encoded.data) out.rle.assign(encoded.data, encoded.data + encoded.size);
    TgaEncodedRelease(&encoded);
  } else {
    out.rle.resize(TGA_HEADER_SIZE + TgaRleWorstCaseBytes(width, height));
    TgaFillHeader(out.rle.data(), TGA_TYPE_RLE, width, height);
    const size_t packets = TgaRlePacketizerReference(
        pixels, width, height, out.rle.data() + TGA_HEADER_SIZE, out.rle.size() - TGA_HEADER_SIZE);
    out.rle.resize(TGA_HEADER_SIZE + packets);
  }
  return out;
}

// The reference way; false when the file does not come out as 32 bits.
bool ReferenceRoad(const Bytes& file, TgaBytes* out) {
  const quorvel::test::PngPathResult r = RunPngPath(file.data(), file.size(), false, 1u << 26);
  if (r.unfiltered != 1 || r.bitsPerPixel != 32) return false;
  const auto width = static_cast<int16_t>(r.width);
  const auto height = static_cast<int16_t>(r.height);
  // One cursor over the top-down rows; image rows from the top one down.
  std::vector<uint32_t> image(size_t(width) * height);
  const uint8_t* cursor = r.bitmap.data();
  for (int32_t row = height - 1; row >= 0; --row) {
    for (int32_t c = 0; c < width; ++c, cursor += 4)
      memcpy(&image[size_t(row) * width + c], cursor, 4);
  }
  *out = Files(width, height, image.data(), false);
  return true;
}

bool FastRoad(const Bytes& file, TgaBytes* out) {
  PngDecoder decoder;
  PngInit(&decoder);
  PlatformBitmap bitmap = nullptr;
  if (PngLoadMemory(&decoder, file.data(), static_cast<uint32_t>(file.size())) &&
      PngDecode(&decoder)) {
    bitmap = PngCreateBitmap(&decoder, nullptr, PNG_FORMAT_DEFAULT, 0);
  }
  PngRelease(&decoder);
  if (!bitmap) return false;
  PlatformBitmapDescription description{};
  PlatformDescribeBitmap(bitmap, &description);
  bool ok = false;
  PixelImage image{};
  if (description.bmBitsPixel == 32 && ImportBitmap(&image, bitmap) == IMPORT_OK) {
    *out = Files(image.width, image.height, image.pixels, true);
    ok = true;
  }
  PixelImageRelease(&image);
  PlatformDeleteBitmap(bitmap);
  return ok;
}

void ExpectSameTga(const Bytes& file, const std::string& name) {
  TgaBytes reference, fast;
  const bool referenceOk = ReferenceRoad(file, &reference);
  ASSERT_EQ(referenceOk, FastRoad(file, &fast)) << name;
  if (!referenceOk) return;
  EXPECT_EQ(reference.uncompressed, fast.uncompressed) << name << ": type 2";
  EXPECT_EQ(reference.rle, fast.rle) << name << ": type 10";
}

TEST(TgaRoadFastIdentity, RgbaSuiteFiles) {
  const auto dir = std::filesystem::path(QUORVEL_SHARED_DIR) / "pngsuite";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no PNG suite at " << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Colour type 6 in the suite's naming: ..6a08, ..6a16.
    if (entry.path().extension() != ".png" || name.find("6a") == std::string::npos) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ExpectSameTga(file, name);
    ++files;
  }
  EXPECT_GT(files, 4);
}

TEST(TgaRoadFastIdentity, GeneratedRgbaImages) {
  std::minstd_rand rng(21);
  for (int round = 0; round < 40; ++round) {
    PngHeaderFields fields{.width = static_cast<uint32_t>(1 + rng() % 300),
                           .height = static_cast<uint32_t>(1 + rng() % 40),
                           .bitDepth = static_cast<uint8_t>(round % 3 ? 8 : 16),
                           .colorType = 6,
                           .interlace = static_cast<uint8_t>(round % 2)};
    PngDecoder sizing{};
    sizing.width = fields.width;
    sizing.height = fields.height;
    sizing.bitDepth = fields.bitDepth;
    sizing.colorType = 6;
    sizing.interlace = fields.interlace;
    // Filter bytes 0 to 4 where rows start would take the geometry; every
    // byte below 5 is one, so a raw stream of small values has only valid
    // filters, and flat stretches make runs for the packets.
    Bytes raw(PngRawSize(&sizing));
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i / 61) % 5);
    for (size_t i = 0; i < raw.size(); i += 1 + rng() % 50)
      raw[i] = static_cast<uint8_t>(rng() % 5);
    ExpectSameTga(PngFile(fields, raw, static_cast<int>(rng() % 10)),
                  "round " + std::to_string(round));
  }
}

}  // namespace
