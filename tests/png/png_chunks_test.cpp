// The chunk walk: what PngLoadMemory accepts and refuses, and the fields it
// leaves in the record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/png_chunks.h"
#include "png/png_load_memory.h"
#include "png/png_supported_types.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_decoder_guard.h"

namespace {

using quorvel::test::AppendBigEndian32;
using quorvel::test::Bytes;
using quorvel::test::PNG_SIGNATURE;
using quorvel::test::PngBuilder;
using quorvel::test::PngChunk;
using quorvel::test::PngChunkWithCrc;
using quorvel::test::PngDecoderGuard;
using quorvel::test::PngHeaderFields;

const Bytes IDAT_DATA = {0x78, 0x01, 0x03, 0x00};  // some bytes; the walk does not inflate
// Keyword, separator and text of a tEXt chunk. Its 3 bytes make a chunk of 15, a number the
// offsets below count on.
const Bytes TEXT = {'k', 0, 'v'};

int Load(PngDecoderGuard& decoder, const Bytes& file) {
  return PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size()));
}

// With this data the file has 61 bytes: signature 8, IHDR 25, IDAT 12 + 4, IEND 12. WalkCases cuts
// its truncated files from it.
Bytes Minimal(const PngHeaderFields& fields = {}) {
  return PngBuilder().Ihdr(fields).Idat(IDAT_DATA).Iend().Build();
}

Bytes Prefix(const Bytes& bytes, size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
}

struct WalkCase {
  // Becomes part of the gtest name of the case, so it has to be unique and free of spaces and
  // punctuation.
  std::string name;
  Bytes file;
  uint32_t error;  // 0: the file loads
};

std::vector<WalkCase> WalkCases() {
  const Bytes ok = Minimal();
  const Bytes signatureAndIhdr = PngBuilder().Ihdr({}).Build();  // 33 bytes
  Bytes badSignature = ok;
  badSignature[1] = 'Q';
  // A chunk of length 0xFFFFFFF8: added to a 32-bit position it would wrap
  // to a place just before the chunk itself.
  Bytes hugeLength = PngBuilder().Ihdr({}).Idat(IDAT_DATA).Build();
  AppendBigEndian32(hugeLength, 0xFFFFFFF8u);
  // These 8 bytes complete the smallest possible chunk of 12, so the length alone makes it
  // incomplete. The chunk starts at 8 + 25 + 16 = 49, and 49 + 0xFFFFFFF8 in 32 bits is 41.
  hugeLength.insert(hugeLength.end(), {'I', 'E', 'N', 'D', 0, 0, 0, 0});
  // IHDR of length 0 at the end of the file: its 13 bytes are not there.
  Bytes shortIhdr(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
  const Bytes ihdr0 = PngChunk("IHDR", {});
  // The file is now 8 + 12 = 20 bytes, while header data starting at 16 would need 29.
  shortIhdr.insert(shortIhdr.end(), ihdr0.begin(), ihdr0.end());

  // A bad signature, a first chunk that is no IHDR, missing header bytes or a zero size give
  // PNG_ERROR_CORRUPT. Unknown critical chunks, even after IEND, and unlisted pairs or methods
  // give PNG_ERROR_UNSUPPORTED. An incomplete chunk after the header just ends the walk, and wrong
  // CRCs or a missing PLTE, IDAT or IEND still load. The prefix of 19 is 8 + 11 bytes, one short
  // of the smallest chunk; the 11 stray trailing bytes are just as short, but come after a valid
  // header.
  return {
      {"Complete", ok, 0},
      {"FifteenBytes", Prefix(ok, 15), PNG_ERROR_CORRUPT},
      {"SignatureAndIncompleteChunk", Prefix(ok, 19), PNG_ERROR_CORRUPT},
      {"BadSignature", badSignature, PNG_ERROR_CORRUPT},
      {"FirstChunkIsText", PngBuilder().Chunk("tEXt", TEXT).Ihdr({}).Iend().Build(),
       PNG_ERROR_CORRUPT},
      {"IhdrDataOutsideTheFile", shortIhdr, PNG_ERROR_CORRUPT},
      {"WidthZero", Minimal({.width = 0}), PNG_ERROR_CORRUPT},
      {"HeightZero", Minimal({.height = 0}), PNG_ERROR_CORRUPT},
      {"LowerCaseIhdrIsHeader",
       PngBuilder().Chunk("iHDR", quorvel::test::PngIhdrData({})).Iend().Build(), 0},
      {"OnlyTheFirstLetterMayBeLowerCase",
       PngBuilder().Ihdr({}).Chunk("IhDR", quorvel::test::PngIhdrData({})).Iend().Build(),
       PNG_ERROR_UNSUPPORTED},
      {"AncillaryChunksPassedOver",
       PngBuilder()
           .Ihdr({})
           .Chunk("gAMA", Bytes{0, 0, 0xB1, 0x8F})
           .Chunk("tRNS", Bytes{1, 2})
           .Chunk("tEXt", TEXT)
           .Idat(IDAT_DATA)
           .Iend()
           .Build(),
       0},
      {"UnknownCriticalChunk", PngBuilder().Ihdr({}).Chunk("ABCD", TEXT).Iend().Build(),
       PNG_ERROR_UNSUPPORTED},
      {"UnknownCriticalChunkAfterIend",
       PngBuilder().Ihdr({}).Idat(IDAT_DATA).Iend().Chunk("ABCD", TEXT).Build(),
       PNG_ERROR_UNSUPPORTED},
      {"NoIend", PngBuilder().Ihdr({}).Idat(IDAT_DATA).Build(), 0},
      {"NoIdat", PngBuilder().Ihdr({}).Iend().Build(), 0},
      {"SignatureAndIhdrOnly", signatureAndIhdr, 0},
      {"TruncatedLastChunk", Prefix(ok, ok.size() - 1), 0},
      {"StrayTrailingBytes", PngBuilder().Ihdr({}).Iend().Raw(Bytes(11, 'A')).Build(), 0},
      {"LengthNearTwoToThe32", hugeLength, 0},
      {"WrongCrcs",
       PngBuilder()
           .ChunkWithCrc("IHDR", quorvel::test::PngIhdrData({}), 0)
           .ChunkWithCrc("IDAT", IDAT_DATA, 1)
           .ChunkWithCrc("IEND", {}, 2)
           .Build(),
       0},
      {"PaletteWithoutPlteForType3", Minimal({.colorType = 3}), 0},
      {"Depth16Type3", Minimal({.bitDepth = 16, .colorType = 3}), PNG_ERROR_UNSUPPORTED},
      {"Depth8Type1", Minimal({.bitDepth = 8, .colorType = 1}), PNG_ERROR_UNSUPPORTED},
      {"CompressionMethod1", Minimal({.compression = 1}), PNG_ERROR_UNSUPPORTED},
      {"FilterMethod1", Minimal({.filter = 1}), PNG_ERROR_UNSUPPORTED},
      {"InterlaceMethod2", Minimal({.interlace = 2}), PNG_ERROR_UNSUPPORTED},
      {"InterlaceMethod1", Minimal({.interlace = 1}), 0},
  };
}

class PngChunkWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(PngChunkWalk, LoadsOrFailsWithItsCode) {
  const WalkCase& c = GetParam();
  PngDecoderGuard decoder;
  EXPECT_EQ(Load(decoder, c.file), c.error == 0 ? 1 : 0);
  // The unary plus turns the field into a temporary, since EXPECT_EQ takes references and these
  // cannot bind to members of a packed struct.
  EXPECT_EQ(+decoder->error, c.error);
  // A refusal leaves the state empty and no file loaded, while error keeps the reason.
  EXPECT_EQ(+decoder->state, c.error == 0 ? PNG_STATE_LOADED : PNG_STATE_EMPTY);
  EXPECT_EQ(+decoder->fileLoaded, c.error == 0 ? 1u : 0u);
  if (c.error == 0) {
    // The walk never leaves the file, whatever the lengths say.
    EXPECT_GE(+decoder->cursor, +decoder->fileData);
    EXPECT_LE(+decoder->cursor, decoder->fileData + decoder->fileSize);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngChunkWalk, testing::ValuesIn(WalkCases()),
                         [](const testing::TestParamInfo<WalkCase>& info) {
                           return info.param.name;
                         });

// Four different bytes in each size would reveal a wrong byte order, and numbers this large also
// show that loading does not refuse an image for its dimensions.
TEST(PngChunks, HeaderFieldsAndPointersLandInTheRecord) {
  const Bytes palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 10 bytes: 3 entries
  const Bytes file = PngBuilder()
                         .Ihdr({.width = 0x01020304,
                                .height = 0x0A0B0C0D,
                                .bitDepth = 4,
                                .colorType = 3,
                                .interlace = 1})
                         .Chunk("tEXt", TEXT)
                         .Plte(palette)
                         .Plte(Bytes{9, 9, 9})
                         .Idat(IDAT_DATA)
                         .Idat(IDAT_DATA)
                         .Iend()
                         .Build();
  PngDecoderGuard decoder;
  ASSERT_EQ(Load(decoder, file), 1);
  // Offsets are measured from the record's own pointer, not from file. header and palette point at
  // the data of their chunks, but firstIdat points at the start of its chunk, the length field: 85
  // here, with the data at 93. The second IDAT leaves it alone.
  const uint8_t* start = decoder->fileData;
  EXPECT_EQ(+decoder->width, 0x01020304u);
  EXPECT_EQ(+decoder->height, 0x0A0B0C0Du);
  EXPECT_EQ(+decoder->bitDepth, 4);
  EXPECT_EQ(+decoder->colorType, 3);
  EXPECT_EQ(+decoder->interlace, 1);
  // Signature 8, IHDR 8 + 13 + 4: the header's data starts at 16.
  EXPECT_EQ(+decoder->header - start, 16);
  // tEXt at 33 (12 + 3 bytes), the first PLTE at 48 with its data at 56.
  EXPECT_EQ(+decoder->palette - start, 56);
  // 10 / 3 rounds down, so the odd tenth byte is dropped. The count would be 1 if the second PLTE
  // replaced the first.
  EXPECT_EQ(+decoder->paletteCount, 3u);
  // Second PLTE at 70 (12 + 10), 15 bytes; the first IDAT starts at 85.
  EXPECT_EQ(+decoder->firstIdat - start, 85);
  // The walk ends at the end of the file, past IEND.
  EXPECT_EQ(+decoder->cursor, start + file.size());
}

// IEND does not stop the walk. It ends at 33 + 12 = 45, so the palette data is at 45 + 8 = 53.
// PLTE takes 12 + 6 = 18 bytes, which puts the IDAT chunk at 63.
TEST(PngChunks, PlteAndIdatAfterIendAreRecorded) {
  const Bytes file = PngBuilder()
                         .Ihdr({.colorType = 3})
                         .Iend()
                         .Plte(Bytes{1, 2, 3, 4, 5, 6})
                         .Idat(IDAT_DATA)
                         .Build();
  PngDecoderGuard decoder;
  ASSERT_EQ(Load(decoder, file), 1);
  EXPECT_EQ(+decoder->paletteCount, 2u);
  EXPECT_EQ(+decoder->palette - decoder->fileData, 33 + 12 + 8);
  EXPECT_EQ(+decoder->firstIdat - decoder->fileData, 33 + 12 + 18);
}

// A palette image without PLTE or IDAT loads, so later steps have to expect null pointers and a
// count of 0 in a loaded record.
TEST(PngChunks, NoPlteNoIdatLeaveNull) {
  PngDecoderGuard decoder;
  ASSERT_EQ(Load(decoder, PngBuilder().Ihdr({.colorType = 3}).Iend().Build()), 1);
  EXPECT_EQ(+decoder->palette, nullptr);
  EXPECT_EQ(+decoder->paletteCount, 0u);
  EXPECT_EQ(+decoder->firstIdat, nullptr);
}

// The header fields must survive a refusal, so a caller can still tell what was refused. Each row
// has one reason for it: a 16-bit palette, type 1, interlace 2, compression 1, filter 1.
TEST(PngChunks, RefusedPairsStillShowTheHeader) {
  for (const PngHeaderFields& fields : {
           PngHeaderFields{.bitDepth = 16, .colorType = 3, .interlace = 1},
           PngHeaderFields{.bitDepth = 8, .colorType = 1},
           PngHeaderFields{.bitDepth = 8, .colorType = 6, .interlace = 2},
           PngHeaderFields{.bitDepth = 2, .colorType = 0, .compression = 1},
           PngHeaderFields{.bitDepth = 1, .colorType = 3, .filter = 1},
       }) {
    PngDecoderGuard decoder;
    EXPECT_EQ(Load(decoder, Minimal(fields)), 0);
    EXPECT_EQ(+decoder->error, PNG_ERROR_UNSUPPORTED);
    EXPECT_EQ(+decoder->bitDepth, fields.bitDepth);
    EXPECT_EQ(+decoder->colorType, fields.colorType);
    EXPECT_EQ(+decoder->interlace, fields.interlace);
  }
}

// Every bit depth with colour types 0 to 7, and every colour type with the
// depths 1 to 16: exactly the fifteen pairs that the PNG standard allows
// load (its table 11.1, written out here independently).
TEST(PngChunks, AcceptsExactlyTheStandardPairs) {
  auto allowed = [](int depth, int type) {
    switch (type) {
      case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
      case 2:
      case 4:
      case 6:
        return depth == 8 || depth == 16;
      default:
        return false;
    }
  };
  int loaded = 0;
  for (int depth = 0; depth < 256; ++depth) {
    for (int type = 0; type < 256; ++type) {
      // Types 0 to 7 meet all 256 depths, types 8 to 255 just depths 1 to 16: 8 * 256 + 248 * 16 =
      // 6016 loads instead of 65536.
      if (type > 7 && (depth == 0 || depth > 16)) continue;
      PngDecoderGuard decoder;
      int ok = Load(decoder, Minimal({.bitDepth = static_cast<uint8_t>(depth),
                                      .colorType = static_cast<uint8_t>(type)}));
      ASSERT_EQ(ok == 1, allowed(depth, type)) << "depth " << depth << " type " << type;
      loaded += ok;
    }
  }
  EXPECT_EQ(loaded, 15);
  EXPECT_EQ(PngSupportedTypes[15], PNG_SUPPORTED_TYPES_END);
}

TEST(PngChunks, ReadChunkClassifiesByTheFirstLetterOnly) {
  struct Case {
    const char* type;
    uint32_t kind;
  };
  // Known names are matched with the case of the first letter ignored, so iDAT is still IDAT. For
  // other names that letter decides: IDAt is critical, while idat, whose last three letters do not
  // match either, is ancillary.
  const Case cases[] = {
      {"IHDR", PNG_CHUNK_IHDR},           {"iHDR", PNG_CHUNK_IHDR},
      {"PLTE", PNG_CHUNK_PLTE},           {"pLTE", PNG_CHUNK_PLTE},
      {"IDAT", PNG_CHUNK_IDAT},           {"iDAT", PNG_CHUNK_IDAT},
      {"IEND", PNG_CHUNK_IEND},           {"iEND", PNG_CHUNK_IEND},
      {"IDAt", PNG_CHUNK_OTHER_CRITICAL}, {"ABCD", PNG_CHUNK_OTHER_CRITICAL},
      {"tEXt", PNG_CHUNK_ANCILLARY},      {"idat", PNG_CHUNK_ANCILLARY},
  };
  for (const Case& c : cases) {
    // The CRC is made up. PngReadChunk has to accept the chunk all the same and report the value
    // as stored.
    Bytes chunk = PngChunkWithCrc(c.type, TEXT, 0xDEADBEEF);
    PngDecoder decoder{};
    decoder.fileData = chunk.data();
    decoder.fileSize = static_cast<uint32_t>(chunk.size());
    decoder.cursor = chunk.data();
    PngChunkInfo info{};
    ASSERT_EQ(PngReadChunk(&decoder, &info), 1) << c.type;
    EXPECT_EQ(info.kind, c.kind) << c.type;
    EXPECT_EQ(info.length, 3u);
    EXPECT_EQ(info.crc, 0xDEADBEEFu);
    // One byte short of the CRC: incomplete.
    decoder.fileSize -= 1;
    // The chunk needs 4 + 4 + 3 + 4 = 15 bytes and fileSize now says 14.
    EXPECT_EQ(PngReadChunk(&decoder, &info), 0) << c.type;
  }
}

}  // namespace
