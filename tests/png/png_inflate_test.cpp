// The decode step and the inflate: zlib streams of every kind decoded the
// same as zlib decodes them, hand-made bit streams for what zlib never
// writes, and the limits that keep a hostile stream inside rawData.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_heap.h"
#include "png/png_load_memory.h"
#include "tests/support/png_builder.h"
#include "tests/support/png_decoder_guard.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::DeflateBitWriter;
using quorvel::test::DeflateCanonicalCodes;
using quorvel::test::PngBuilder;
using quorvel::test::PngDecoderGuard;
using quorvel::test::PngHeaderForRawSize;
using quorvel::test::TestHaveZlib;
using quorvel::test::TestProse;
using quorvel::test::TestRandomBytes;
using quorvel::test::ZlibCompressWith;
using quorvel::test::ZlibInflate;
using quorvel::test::ZlibStored;
using quorvel::test::ZlibStrategy;
using quorvel::test::ZlibWrap;

struct Decoded {
  int ok = 0;
  uint32_t error = 0;
  Bytes raw;  // rawData after a successful decode
};

Decoded DecodeFile(const Bytes& file) {
  PngDecoderGuard decoder;
  Decoded result;
  if (!PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size()))) {
    ADD_FAILURE() << "the fixture does not load";
    return result;
  }
  result.ok = PngDecode(decoder.get());
  result.error = decoder->error;
  if (result.ok) {
    result.raw.assign(decoder->rawData, decoder->rawData + decoder->rawSize);
  } else {
    EXPECT_EQ(+decoder->state, PNG_STATE_LOADED);
    EXPECT_EQ(+decoder->rawData, nullptr);
  }
  return result;
}

// The stream as the only IDAT of an image whose raw size is `rawSize`.
Decoded DecodeStream(const Bytes& stream, uint32_t rawSize) {
  return DecodeFile(PngBuilder().Ihdr(PngHeaderForRawSize(rawSize)).Idat(stream).Iend().Build());
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes Padded(Bytes bytes, size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// ---- zlib as the control -------------------------------------------------

struct ControlInput {
  const char* name;
  Bytes raw;
};

const std::vector<ControlInput>& ControlInputs() {
  static const std::vector<ControlInput> inputs = {
      {"TwoBytes", {7, 9}},
      {"Random1000", TestRandomBytes(1000, 1)},
      {"Random70000", TestRandomBytes(70000, 2)},  // two stored blocks at level 0
      {"Prose100000", TestProse(100000, 3)},
      {"Zeros50000", Bytes(50000, 0)},  // long runs: length 258 at distance 1
  };
  return inputs;
}

using ControlParam = std::tuple<size_t, int, ZlibStrategy>;

class PngInflateControl : public testing::TestWithParam<ControlParam> {};

TEST_P(PngInflateControl, DecodesWhatZlibDecodes) {
  if (!TestHaveZlib()) GTEST_SKIP() << "zlib is not linked in this build";
  const auto& [index, level, strategy] = GetParam();
  const Bytes& raw = ControlInputs()[index].raw;
  const Bytes stream = ZlibCompressWith(raw, level, strategy);
  Bytes control;
  ASSERT_TRUE(ZlibInflate(stream, raw.size(), &control));
  ASSERT_EQ(control, raw);
  Decoded d = DecodeStream(stream, static_cast<uint32_t>(raw.size()));
  ASSERT_EQ(d.ok, 1);
  EXPECT_EQ(d.error, 0u);
  EXPECT_TRUE(d.raw == control);
}

std::string ControlName(const testing::TestParamInfo<ControlParam>& info) {
  static const char* strategies[] = {"Default", "Filtered", "HuffmanOnly", "Rle", "Fixed"};
  return std::string(ControlInputs()[std::get<0>(info.param)].name) + "_Level" +
         std::to_string(std::get<1>(info.param)) + "_" +
         strategies[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Streams, PngInflateControl,
                         testing::Combine(testing::Range<size_t>(0, 5), testing::Values(0, 1, 6, 9),
                                          testing::Values(ZlibStrategy::Default,
                                                          ZlibStrategy::Filtered,
                                                          ZlibStrategy::HuffmanOnly,
                                                          ZlibStrategy::Rle, ZlibStrategy::Fixed)),
                         ControlName);

TEST(PngInflate, ManySmallStoredBlocks) {
  const Bytes raw = TestProse(1000, 4);
  const Bytes stream = ZlibStored(raw, 7);
  Bytes control;
  if (TestHaveZlib()) {
    ASSERT_TRUE(ZlibInflate(stream, raw.size(), &control));
    EXPECT_EQ(control, raw);
  }
  Decoded d = DecodeStream(stream, static_cast<uint32_t>(raw.size()));
  ASSERT_EQ(d.ok, 1);
  EXPECT_EQ(d.raw, raw);
}

// ---- Hand-made streams -----------------------------------------------------

// Checks our decode against the expected bytes and, when zlib is there and
// accepts the stream, zlib against them too.
void ExpectDecodes(const Bytes& stream, const Bytes& expected, bool zlibAccepts = true) {
  if (zlibAccepts && TestHaveZlib()) {
    Bytes control;
    EXPECT_TRUE(ZlibInflate(stream, expected.size(), &control));
    EXPECT_EQ(control, expected) << "zlib disagrees with the expected bytes";
  }
  Decoded d = DecodeStream(stream, static_cast<uint32_t>(expected.size()));
  ASSERT_EQ(d.ok, 1);
  EXPECT_EQ(d.error, 0u);
  EXPECT_EQ(d.raw, expected);
}

TEST(PngInflate, MixedBlocksFollowOneAnother) {
  DeflateBitWriter w;
  // Stored block, not final: "abc".
  w.Bits(0, 1).Bits(0, 2).AlignToByte();
  w.Bits(3, 16).Bits(0xFFFC, 16).RawBytes(Text("abc"));
  // Fixed block, not final: 'd', 'e', then length 3 (symbol 257) at
  // distance 2 (code 1): "ded".
  w.Bits(0, 1).Bits(1, 2);
  w.FixedLiteral('d').FixedLiteral('e').FixedLiteral(257).FixedDistance(1);
  w.FixedLiteral(256);
  // Dynamic block, final: 'x' (2 bits), end of block (2 bits), length 3
  // (1 bit); one distance code of 1 bit. 'x' then length 3 at distance 1.
  std::vector<uint8_t> lit(257 + 1, 0);
  lit['x'] = 2;
  lit[256] = 2;
  lit[257] = 1;
  std::vector<uint8_t> dist = {1};
  w.DynamicHeader(true, lit, dist);
  auto litCodes = DeflateCanonicalCodes(lit);
  w.Code(litCodes['x'], 2).Code(litCodes[257], 1).Code(0, 1).Code(litCodes[256], 2);
  const Bytes expected = Text("abcdededxxxx");
  ExpectDecodes(ZlibWrap(w.Finish(), expected), expected);
}

TEST(PngInflate, StoredBlockOfLengthZeroProducesNothing) {
  DeflateBitWriter w;
  w.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(0, 16).Bits(0xFFFF, 16);  // LEN 0, NLEN 0xFFFF
  w.Bits(1, 1).Bits(0, 2).AlignToByte().Bits(2, 16).Bits(0xFFFD, 16).RawBytes(Text("xy"));
  ExpectDecodes(ZlibWrap(w.Finish(), Text("xy")), Text("xy"));
}

TEST(PngInflate, Length258AtDistance1RepeatsThePreviousByte) {
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  w.FixedLiteral('A').FixedLiteral(285).FixedDistance(0).FixedLiteral(256);
  const Bytes expected(259, 'A');
  ExpectDecodes(ZlibWrap(w.Finish(), expected), expected);
}

TEST(PngInflate, LongestDistanceReachesTheFirstByte) {
  // 32768 stored bytes, then length 3 at distance 32768: code 29 (base
  // 24577) with 13 extra bits 8191.
  Bytes head = TestRandomBytes(32768, 5);
  DeflateBitWriter w;
  w.Bits(0, 1).Bits(0, 2).AlignToByte().Bits(32768, 16).Bits(0x7FFF, 16).RawBytes(head);
  w.Bits(1, 1).Bits(1, 2).FixedLiteral(257).FixedDistance(29).Bits(8191, 13).FixedLiteral(256);
  Bytes expected = head;
  expected.insert(expected.end(), head.begin(), head.begin() + 3);
  ExpectDecodes(ZlibWrap(w.Finish(), expected), expected);
}

// zlib refuses a first code-length symbol 16; the decoder repeats length 0.
TEST(PngInflate, FirstCodeLengthSymbol16RepeatsZero) {
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(2, 2);
  w.Bits(0, 5).Bits(0, 5);  // HLIT 0: 257 codes; HDIST 0: one distance code
  w.Bits(18 - 4, 4);        // HCLEN: 18 lengths, up to symbol 1 in the order
  // Code-length code: 0, 1 and 18 -> 2 bits, 2 and 16 -> 3 bits, others
  // none. Symbol 0 has a length of its own, so a decoder that took the
  // "previous length" at position 0 from what lies there would give
  // symbols 0 to 2 length 2 and decode "10" as symbol 0, not as the end of
  // the block. In the order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3,
  // 13, 2, 14, 1.
  const uint8_t order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  uint8_t clLength[19] = {};
  clLength[0] = clLength[1] = clLength[18] = 2;
  clLength[2] = clLength[16] = 3;
  for (uint8_t symbol : order) w.Bits(clLength[symbol], 3);
  // Canonical codes: 0 -> "00", 1 -> "01", 18 -> "10", 2 -> "110", 16 -> "111".
  w.Code(7, 3).Bits(0, 2);             // 16 at position 0: 3 x length 0 (0..2)
  w.Code(2, 2).Bits(62 - 11, 7);       // 18: 62 zeros (3..64)
  w.Code(1, 2);                        // 'A' (65): length 1
  w.Code(2, 2).Bits(138 - 11, 7);      // 18: 138 zeros (66..203)
  w.Code(2, 2).Bits(52 - 11, 7);       // 18: 52 zeros (204..255)
  w.Code(6, 3);                        // 256: length 2
  w.Code(1, 2);                        // distance code 0: length 1
  w.Code(0, 1).Code(0, 1).Code(2, 2);  // 'A' is "0", end of block "10"
  ExpectDecodes(ZlibWrap(w.Finish(), Text("AA")), Text("AA"), false);
}

// zlib refuses more than 286 literal/length or 30 distance codes; the
// decoder takes them, and only fails if 286, 287, 30 or 31 is sent.
TEST(PngInflate, Hlit31AndHdist31AreAccepted) {
  std::vector<uint8_t> lit(288);
  for (int s = 0; s < 288; ++s) lit[s] = s < 256 ? 9 : 6;  // complete: 256/512 + 32/64
  std::vector<uint8_t> dist(32, 5);
  auto litCodes = DeflateCanonicalCodes(lit);
  auto distCodes = DeflateCanonicalCodes(dist);
  auto stream = [&](uint32_t lengthSymbol, uint32_t distanceCode) {
    DeflateBitWriter w;
    w.DynamicHeader(true, lit, dist);
    w.Code(litCodes['Q'], 9).Code(litCodes[lengthSymbol], 6).Code(distCodes[distanceCode], 5);
    w.Code(litCodes[256], 6);
    return ZlibWrap(w.Finish(), {});
  };
  ExpectDecodes(stream(257, 0), Text("QQQQ"), false);
  for (auto [symbol, code] : {std::pair{286u, 0u}, {287u, 0u}, {257u, 30u}, {257u, 31u}}) {
    Decoded d = DecodeStream(stream(symbol, code), 4);
    EXPECT_EQ(d.ok, 0) << symbol << " " << code;
    EXPECT_EQ(d.error, PNG_ERROR_CORRUPT);
  }
}

TEST(PngInflate, OverSubscribedAndIncompleteCodesAreUsed) {
  // Over-subscribed: end of block 1 bit, 'a' 'b' 'c' 2 bits (only two
  // fit): "10" is 'a', "11" is 'b', "0" ends the block.
  std::vector<uint8_t> over(257, 0);
  over[256] = 1;
  over['a'] = over['b'] = over['c'] = 2;
  DeflateBitWriter w1;
  w1.DynamicHeader(true, over, std::vector<uint8_t>{0});  // no distance code at all
  w1.Code(2, 2).Code(3, 2).Code(0, 1);
  ExpectDecodes(ZlibWrap(w1.Finish(), Text("ab")), Text("ab"), false);

  // Incomplete: 'a' "0", end of block "10"; "11" resolves at no length.
  std::vector<uint8_t> incomplete(257, 0);
  incomplete['a'] = 1;
  incomplete[256] = 2;
  DeflateBitWriter w2;
  w2.DynamicHeader(true, incomplete, std::vector<uint8_t>{0});
  w2.Code(0, 1).Code(0, 1).Code(2, 2);
  ExpectDecodes(ZlibWrap(w2.Finish(), Text("aa")), Text("aa"), false);
  DeflateBitWriter w3;
  w3.DynamicHeader(true, incomplete, std::vector<uint8_t>{0});
  w3.Code(0, 1).Code(0x7FFF, 15);
  Decoded d = DecodeStream(ZlibWrap(w3.Finish(), Text("a")), 2);
  EXPECT_EQ(d.ok, 0);
  EXPECT_EQ(d.error, PNG_ERROR_CORRUPT);
}

// ---- zlib header and trailer ---------------------------------------------

TEST(PngInflate, ZlibHeaderChecksCmCinfoAndFdictOnly) {
  struct Case {
    uint8_t cmf, flg;
    bool ok;
  };
  const Case cases[] = {
      {0x78, 0x01, true},   // CM 8, CINFO 7, FCHECK right
      {0x78, 0x00, true},   // FCHECK wrong: not examined
      {0x08, 0x1D, true},   // CINFO 0 (256-byte window)
      {0x78, 0xDA, true},   // FLEVEL 3
      {0x77, 0x01, false},  // CM 7
      {0x88, 0x01, false},  // CINFO 8
      {0x78, 0x20, false},  // FDICT
      {0x00, 0x00, false},
  };
  DeflateBitWriter body;
  body.Bits(1, 1).Bits(1, 2).FixedLiteral('z').FixedLiteral('z').FixedLiteral(256);
  for (const Case& c : cases) {
    Bytes stream = {c.cmf, c.flg};
    Bytes b = body.Finish();
    stream.insert(stream.end(), b.begin(), b.end());
    Decoded d = DecodeStream(stream, 2);
    EXPECT_EQ(d.ok, c.ok ? 1 : 0) << int{c.cmf} << " " << int{c.flg};
    EXPECT_EQ(d.error, c.ok ? 0u : PNG_ERROR_CORRUPT);
    if (c.ok) {
      EXPECT_EQ(d.raw, Text("zz"));
    }
  }
}

TEST(PngInflate, AdlerAndWhatFollowsTheStreamAreIgnored) {
  const Bytes raw = TestProse(300, 6);
  const Bytes good = ZlibStored(raw, 100);
  Bytes wrongAdler = good;
  wrongAdler.back() ^= 0xFF;
  const Bytes noAdler(good.begin(), good.end() - 4);
  Bytes trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  for (const Bytes& stream : {good, wrongAdler, noAdler, trailing}) {
    Decoded d = DecodeStream(stream, 300);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.raw, raw);
  }
  // Further IDAT chunks after the complete stream are not read.
  Decoded more = DecodeFile(PngBuilder()
                                .Ihdr(PngHeaderForRawSize(300))
                                .Idat(good)
                                .Idat(Bytes{0xFF, 0xFF, 0xFF})
                                .Iend()
                                .Build());
  ASSERT_EQ(more.ok, 1);
  EXPECT_EQ(more.raw, raw);
}

TEST(PngInflate, BlockTypeThreeAndBadNlenAreCorrupt) {
  DeflateBitWriter btype3;
  btype3.Bits(1, 1).Bits(3, 2);
  DeflateBitWriter badNlen;
  badNlen.Bits(1, 1).Bits(0, 2).AlignToByte().Bits(2, 16).Bits(0xFFFC, 16).RawBytes(Text("ab"));
  for (const DeflateBitWriter* w : {&btype3, &badNlen}) {
    Decoded d = DecodeStream(ZlibWrap(w->Finish(), Text("ab")), 2);
    EXPECT_EQ(d.ok, 0);
    EXPECT_EQ(d.error, PNG_ERROR_CORRUPT);
  }
}

// ---- Streams that end early ----------------------------------------------

TEST(PngInflate, StreamEndingInsideTheFinalFixedBlockSucceeds) {
  // After "hi" only zero bits remain: the next 7-bit code of zeros is the
  // end of block. The rest of rawData is zero.
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(1, 2).FixedLiteral('h').FixedLiteral('i');
  Bytes stream = {0x78, 0x01};
  Bytes body = w.Finish();
  stream.insert(stream.end(), body.begin(), body.end());
  Decoded d = DecodeStream(stream, 10);
  ASSERT_EQ(d.ok, 1);
  EXPECT_EQ(d.raw, Padded(Text("hi"), 10));
}

TEST(PngInflate, StreamEndingInsideANonFinalFixedBlockIsCorrupt) {
  // The block ends on zeros; the next header reads as a stored block with
  // LEN 0 and NLEN 0, whose NLEN is wrong.
  DeflateBitWriter w;
  w.Bits(0, 1).Bits(1, 2).FixedLiteral('h').FixedLiteral('i');
  Bytes stream = {0x78, 0x01};
  Bytes body = w.Finish();
  stream.insert(stream.end(), body.begin(), body.end());
  Decoded d = DecodeStream(stream, 10);
  EXPECT_EQ(d.ok, 0);
  EXPECT_EQ(d.error, PNG_ERROR_CORRUPT);
}

TEST(PngInflate, StreamEndingInsideAStoredBlockCopiesZeros) {
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(0, 2).AlignToByte().Bits(8, 16).Bits(0xFFF7, 16).RawBytes(Text("abc"));
  Bytes stream = {0x78, 0x01};
  Bytes body = w.Finish();
  stream.insert(stream.end(), body.begin(), body.end());
  Decoded d = DecodeStream(stream, 12);
  ASSERT_EQ(d.ok, 1);
  EXPECT_EQ(d.raw, Padded(Text("abc"), 12));
}

TEST(PngInflate, NoIdatOrAnEmptyOneIsCorrupt) {
  for (const Bytes& file : {
           PngBuilder().Ihdr(PngHeaderForRawSize(4)).Iend().Build(),
           PngBuilder().Ihdr(PngHeaderForRawSize(4)).Idat(Bytes{}).Iend().Build(),
       }) {
    Decoded d = DecodeFile(file);
    EXPECT_EQ(d.ok, 0);
    EXPECT_EQ(d.error, PNG_ERROR_CORRUPT);
  }
}

// ---- Limits ----------------------------------------------------------------

struct LimitCase {
  std::string name;
  Bytes stream;
  uint32_t rawSize;
};

// One final fixed block: the symbols, then optionally a distance code and
// its extra bits, then end of block. `output` is what the Adler-32 covers.
Bytes FixedStream(const std::vector<uint32_t>& literalsThenMatch, int distanceCode = -1,
                  const Bytes& output = {}) {
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  for (uint32_t s : literalsThenMatch) w.FixedLiteral(s);
  if (distanceCode >= 0) {
    w.FixedDistance(static_cast<uint32_t>(distanceCode));
  }
  w.FixedLiteral(256);
  return ZlibWrap(w.Finish(), output);
}

std::vector<LimitCase> LimitCases() {
  return {
      {"StoredBlockLongerThanRawSize", ZlibStored(Text("abcdef")), 5},
      {"LiteralsPastRawSize", FixedStream({'a', 'b', 'c'}), 2},
      {"MatchPastRawSize", FixedStream({'a', 258}, 0), 4},  // 1 + 4 bytes
      {"MatchBeforeTheFirstByte", FixedStream({257}, 0), 8},
      {"DistanceLongerThanTheOutput", FixedStream({'a', 'b', 'c', 257}, 3), 8},  // distance 4
      {"DistanceOneTooFar", FixedStream({'a', 'b', 257}, 2), 8},  // distance 3 after 2 bytes
      {"LiteralLength286", FixedStream({'a', 286}, 0), 8},
      {"LiteralLength287", FixedStream({'a', 287}, 0), 8},
      {"DistanceCode30", FixedStream({'a', 257}, 30), 8},
      {"DistanceCode31", FixedStream({'a', 257}, 31), 8},
  };
}

class PngInflateLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(PngInflateLimits, StopWithCorrupt) {
  Decoded d = DecodeStream(GetParam().stream, GetParam().rawSize);
  EXPECT_EQ(d.ok, 0);
  EXPECT_EQ(d.error, PNG_ERROR_CORRUPT);
}

INSTANTIATE_TEST_SUITE_P(Streams, PngInflateLimits, testing::ValuesIn(LimitCases()),
                         [](const testing::TestParamInfo<LimitCase>& info) {
                           return info.param.name;
                         });

TEST(PngInflate, OutputThatFillsRawSizeExactlySucceeds) {
  ExpectDecodes(ZlibStored(Text("abcde")), Text("abcde"));
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(1, 2).FixedLiteral('a').FixedLiteral(258).FixedDistance(0).FixedLiteral(256);
  ExpectDecodes(ZlibWrap(w.Finish(), Text("aaaaa")), Text("aaaaa"));
  // A distance equal to the bytes produced reaches back to the first one.
  ExpectDecodes(FixedStream({'a', 'b', 257}, 1, Text("ababa")), Text("ababa"));
}

// ---- The decode step -----------------------------------------------------

TEST(PngDecode, WrongStatesAreRefused) {
  PngDecoderGuard empty;
  EXPECT_EQ(PngDecode(empty.get()), 0);
  EXPECT_EQ(+empty->error, PNG_ERROR_BAD_STATE);
  EXPECT_EQ(+empty->state, PNG_STATE_EMPTY);

  const Bytes file =
      PngBuilder().Ihdr(PngHeaderForRawSize(3)).Idat(ZlibStored(Text("xyz"))).Iend().Build();
  PngDecoderGuard decoder;
  ASSERT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1);
  ASSERT_EQ(PngDecode(decoder.get()), 1);
  const uint8_t* rawData = decoder->rawData;
  EXPECT_EQ(PngDecode(decoder.get()), 0);
  EXPECT_EQ(+decoder->error, PNG_ERROR_BAD_STATE);
  EXPECT_EQ(+decoder->state, PNG_STATE_DECODED);
  EXPECT_EQ(+decoder->rawData, rawData);
}

TEST(PngDecode, FailedDecodeCanBeRepeatedWithTheSameResult) {
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(3, 2);
  const Bytes file =
      PngBuilder().Ihdr(PngHeaderForRawSize(3)).Idat(ZlibWrap(w.Finish(), {})).Iend().Build();
  long live = PlatformHeapLiveBlocks();
  PngDecoderGuard decoder;
  ASSERT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(PngDecode(decoder.get()), 0);
    EXPECT_EQ(+decoder->error, PNG_ERROR_CORRUPT);
    EXPECT_EQ(+decoder->state, PNG_STATE_LOADED);
    EXPECT_EQ(+decoder->rawData, nullptr);
    EXPECT_EQ(PlatformHeapLiveBlocks(), live + 1);  // the file only
  }
}

TEST(PngDecode, BytesAShortStreamDidNotProduceAreZero) {
  // Leave a freed block of the same size full of 0xAB, so that stale heap
  // contents would show if the tail were left as allocated.
  const uint32_t rawSize = 4096;
  void* stale = PlatformHeapAlloc(rawSize);
  std::memset(stale, 0xAB, rawSize);
  PlatformHeapFree(stale);
  DeflateBitWriter w;
  w.Bits(1, 1).Bits(1, 2).FixedLiteral('q').FixedLiteral(256);
  Decoded d = DecodeStream(ZlibWrap(w.Finish(), Text("q")), rawSize);
  ASSERT_EQ(d.ok, 1);
  EXPECT_EQ(d.raw, Padded(Text("q"), rawSize));
}

TEST(PngDecode, RawSizeBeyond32BitsIsRefusedBeforeAllocating) {
  // 2^32 - 1 pixels of 8 bytes in one row; 65536 rows of 65536 grey pixels
  // (65537 bytes each); interlaced, where the passes' sum passes 2^32.
  const quorvel::test::PngHeaderFields headers[] = {
      {.width = 0xFFFFFFFFu, .height = 1, .bitDepth = 16, .colorType = 6},
      {.width = 65536, .height = 65536, .bitDepth = 8, .colorType = 0},
      {.width = 40000, .height = 40000, .bitDepth = 8, .colorType = 6, .interlace = 1},
  };
  for (const auto& fields : headers) {
    const Bytes file = PngBuilder().Ihdr(fields).Idat(ZlibStored(Text("x"))).Iend().Build();
    PngDecoderGuard decoder;
    ASSERT_EQ(PngLoadMemory(decoder.get(), file.data(), static_cast<uint32_t>(file.size())), 1);
    // One more heap request is allowed: if the decode asked for memory, the
    // probe below is refused.
    PlatformHeapFailAfter(1);
    int ok = PngDecode(decoder.get());
    void* probe = PlatformHeapAlloc(16);
    PlatformHeapFailAfter(-1);
    EXPECT_NE(probe, nullptr) << "the decode made a heap request";
    PlatformHeapFree(probe);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(+decoder->error, PNG_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(+decoder->state, PNG_STATE_LOADED);
    EXPECT_EQ(+decoder->rawData, nullptr);
  }
}

}  // namespace
