// The IDAT byte stream and the bit reader: which chunks form the stream, how
// a stream split over chunks anywhere decodes the same, and the bit order
// of DEFLATE.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png/png_idat_stream.h"
#include "png/png_load_memory.h"
#include "tests/support/png_bit_source.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_decoder_guard.h"

namespace {

using quorvel::test::AppendBigEndian32;
using quorvel::test::Bytes;
using quorvel::test::DeflateBitWriter;
using quorvel::test::PngBitSource;
using quorvel::test::PngBuilder;
using quorvel::test::PngDecoderGuard;
using quorvel::test::PngHeaderForRawSize;
using quorvel::test::ZlibStored;

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The first `count` bytes the stream of a loaded file yields.
Bytes StreamBytes(const Bytes& file, size_t count) {
  PngDecoderGuard decoder;
  EXPECT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1);
  PngIdatStream stream;
  PngIdatStreamInit(&stream, decoder.get());
  Bytes out;
  for (size_t i = 0; i < count; ++i) out.push_back(PngInflateNextByte(&stream.source));
  return out;
}

PngBuilder Start() {
  return std::move(PngBuilder().Ihdr({}));
}

TEST(PngIdatStream, ConsecutiveIdatChunksFormTheStream) {
  struct Case {
    const char* name;
    Bytes file;
    Bytes expected;  // 8 bytes; 0 once the stream is exhausted
  };
  Bytes truncatedIdat = Start().Idat(Text("ab")).Build();
  AppendBigEndian32(truncatedIdat, 100);  // claims 100 bytes; 3 follow
  truncatedIdat.insert(truncatedIdat.end(), {'I', 'D', 'A', 'T', 'c', 'd', 'e'});
  Bytes hugeLength = Start().Idat(Text("ab")).Build();
  AppendBigEndian32(hugeLength, 0xFFFFFFF4u);  // would wrap back onto itself
  hugeLength.insert(hugeLength.end(), {'I', 'D', 'A', 'T', 0, 0, 0, 0, 'z', 'z', 'z', 'z'});

  const Case cases[] = {
      {"ZeroLengthChunksAnywhere",
       Start()
           .Idat({})
           .Idat(Text("ab"))
           .Idat({})
           .Idat({})
           .Idat(Text("cde"))
           .Idat({})
           .Iend()
           .Build(),
       Text("abcde\0\0\0")},
      {"AnotherChunkEndsTheRun",
       Start().Idat(Text("ab")).Chunk("tEXt", Text("k\0v")).Idat(Text("cd")).Iend().Build(),
       Text("ab\0\0\0\0\0\0")},
      {"LowerCaseFirstIdatIsNotEntered", Start().Chunk("iDAT", Text("ab")).Iend().Build(),
       Bytes(8, 0)},
      {"LowerCaseIdatEndsTheRun",
       Start().Idat(Text("ab")).Chunk("iDAT", Text("cd")).Idat(Text("ef")).Iend().Build(),
       Text("ab\0\0\0\0\0\0")},
      {"IncompleteChunkEndsTheRun", truncatedIdat, Text("ab\0\0\0\0\0\0")},
      {"LengthNearTwoToThe32EndsTheRun", hugeLength, Text("ab\0\0\0\0\0\0")},
      {"RunAfterIendIsUsed", Start().Iend().Idat(Text("abc")).Build(), Text("abc\0\0\0\0\0")},
  };
  for (const Case& c : cases) {
    Bytes expected = c.expected;
    expected.resize(8, 0);
    EXPECT_EQ(StreamBytes(c.file, 8), expected) << c.name;
  }
}

TEST(PngIdatStream, NoIdatIsExhaustedFromTheStart) {
  EXPECT_EQ(StreamBytes(Start().Iend().Build(), 4), Bytes(4, 0));
}

// A small dynamic stream cut into three IDAT chunks at every pair of
// offsets (so also inside the zlib header, inside a stored block's LEN and
// NLEN, in the middle of a Huffman code, and with chunks of length 0 at
// either end or between) decodes exactly as in one chunk.
TEST(PngIdatStream, SplitAtAnyOffsetsDecodesTheSame) {
  // Stored "abc", fixed "de" and a match, dynamic "x" and a match.
  DeflateBitWriter w;
  w.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(3, 16).Bits(0xFFFC, 16).RawBytes(Text("abc"));
  w.Bits(0, 1).Bits(1, 2).FixedLiteral('d').FixedLiteral('e');
  w.FixedLiteral(257).FixedDistance(1).FixedLiteral(256);
  std::vector<uint8_t> lit(258, 0);
  lit['x'] = 2;
  lit[256] = 2;
  lit[257] = 1;
  w.DynamicHeader(true, lit, std::vector<uint8_t>{1});
  const auto codes = quorvel::test::DeflateCanonicalCodes(lit);
  w.Code(codes['x'], 2).Code(codes[257], 1).Code(0, 1).Code(codes[256], 2);
  const Bytes raw = Text("abcdededxxxx");
  const Bytes stream = quorvel::test::ZlibWrap(w.Finish(), raw);
  const uint32_t rawSize = static_cast<uint32_t>(raw.size());

  for (size_t i = 0; i <= stream.size(); ++i) {
    for (size_t j = i; j <= stream.size(); ++j) {
      const size_t offsets[] = {i, j};
      const Bytes file =
          PngBuilder().Ihdr(PngHeaderForRawSize(rawSize)).IdatSplit(stream, offsets).Iend().Build();
      PngDecoderGuard decoder;
      ASSERT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1);
      ASSERT_EQ(PngDecode(decoder.get()), 1) << "split at " << i << ", " << j;
      ASSERT_EQ(Bytes(decoder->rawData, decoder->rawData + rawSize), raw)
          << "split at " << i << ", " << j;
    }
  }
}

TEST(PngIdatStream, InterruptedRunDecodesOnlyTheFirstPart) {
  // A final stored block of 6 bytes whose last 3 lie in an IDAT after a
  // tEXt chunk: the stream ends at tEXt and the 3 bytes read as zeros.
  const Bytes stream = ZlibStored(Text("abcdef"));
  const size_t cut = 2 + 5 + 3;  // zlib header, block header, "abc"
  const Bytes file = PngBuilder()
                         .Ihdr(PngHeaderForRawSize(6))
                         .Idat(std::span(stream).first(cut))
                         .Chunk("tEXt", Text("k\0v"))
                         .Idat(std::span(stream).subspan(cut))
                         .Iend()
                         .Build();
  PngDecoderGuard decoder;
  ASSERT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1);
  ASSERT_EQ(PngDecode(decoder.get()), 1);
  EXPECT_EQ(Bytes(decoder->rawData, decoder->rawData + 6), Text(std::string("abc\0\0\0", 6)));
}

TEST(PngBitReader, FieldsAreReadFromTheLowBitUp) {
  // 0xB5 = 1011 0101, 0x3C = 0011 1100.
  PngBitSource source(Bytes{0xB5, 0x3C});
  PngBitReader* bits = source.reader();
  EXPECT_EQ(PngReadBit(bits), 1u);
  EXPECT_EQ(PngReadBits(bits, 2), 2u);     // bits 1, 2: 0 then 1
  EXPECT_EQ(PngReadBits(bits, 7), 0x16u);  // bits 3..7 of 0xB5 (10110), then 0, 0 of 0x3C
  EXPECT_EQ(PngReadBit(bits), 1u);         // bit 2 of 0x3C
  PngAlignToByte(bits);                    // drops bits 3..7
  EXPECT_EQ(PngReadBits(bits, 16), 0u);    // past the end: zeros
}

TEST(PngBitReader, SixteenBitValuesSpanThreeBytes) {
  PngBitSource source(Bytes{0xFF, 0x34, 0x12, 0x77});
  PngBitReader* bits = source.reader();
  EXPECT_EQ(PngReadBits(bits, 4), 0xFu);
  EXPECT_EQ(PngReadBits(bits, 16), 0x234Fu);  // high nibble of 0xFF, 0x34, low nibble of 0x12
  PngAlignToByte(bits);
  PngAlignToByte(bits);  // on a boundary: nothing more is dropped
  EXPECT_EQ(PngReadBits(bits, 8), 0x77u);
}

}  // namespace
