// The inflate on plain zlib streams, with no PNG around them: streams that
// zlib makes at every level, window size, memory level and strategy
// (stored, fixed and dynamic blocks), delivered in pieces of several sizes,
// inflated by every kernel this machine runs and compared with what zlib
// itself decodes them to; a preset dictionary refused as zlib refuses it,
// and streams cut short decoding to zlib's bytes or being refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "png/inflate/png_inflate.h"
#include "tests/support/cpu_masks.h"
#include "tests/support/png_builder.h"

#if QUORVEL_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using quorvel::test::Bytes;
using quorvel::test::TestProse;
using quorvel::test::TestRandomBytes;
using quorvel::test::ZlibInflate;

#if QUORVEL_TEST_HAVE_ZLIB

// ---- Sources in pieces ------------------------------------------------------------

// A stream handed over in pieces of `piece` bytes (0: all in one), with an
// empty piece after each one when `empties` is set, the way a container
// with chunks of its own would hand it over. Each piece is a copy in a
// block of its own, so that a read past a piece's end reads no bytes of
// the next (and is reported where reads are checked).
struct PieceLayout {
  const char* name;
  size_t piece;
  bool empties;
};

constexpr PieceLayout LAYOUTS[] = {
    {"one piece", 0, false},
    {"1-byte pieces", 1, false},
    {"7-byte pieces and empty ones", 7, true},
    // Just over what the fast steps need left in a piece: they take a step
    // or two, and the careful steps the rest, on every piece.
    {"17-byte pieces", 17, false},
    {"4099-byte pieces", 4099, false},
};

class PieceSource {
 public:
  PieceSource(std::span<const uint8_t> stream, const PieceLayout& layout) {
    const size_t step = layout.piece == 0 ? stream.size() : layout.piece;
    for (size_t at = 0; at < stream.size(); at += step) {
      const auto from = stream.begin() + static_cast<ptrdiff_t>(at);
      pieces_.emplace_back(from, from + static_cast<ptrdiff_t>(std::min(step, stream.size() - at)));
      if (layout.empties) pieces_.emplace_back();
    }
    source_.position = stream.data() ? stream.data() : EMPTY;
    source_.remaining = 0;
    source_.enterNext = EnterNext;
    source_.context = this;
  }
  PieceSource(const PieceSource&) = delete;
  PieceSource& operator=(const PieceSource&) = delete;

  PngInflateSource* source() { return &source_; }

 private:
  static void EnterNext(PngInflateSource* source) {
    auto* self = static_cast<PieceSource*>(source->context);
    // Empty pieces are passed over here, as the contract asks.
    while (self->next_ < self->pieces_.size() && self->pieces_[self->next_].empty()) ++self->next_;
    if (self->next_ == self->pieces_.size()) {
      source->position = nullptr;
      return;
    }
    const Bytes& piece = self->pieces_[self->next_++];
    source->position = piece.data();
    source->remaining = static_cast<uint32_t>(piece.size());
  }

  static constexpr uint8_t EMPTY[1] = {0};
  std::vector<Bytes> pieces_;
  size_t next_ = 0;
  PngInflateSource source_{};
};

struct Inflated {
  int ok = 0;
  size_t produced = 0;
  Bytes bytes;  // the whole output block after a success
};

// Into a block of exactly `size` bytes, so that the sanitizers see a write
// past it.
Inflated Inflate(PngInflateKernel kernel, std::span<const uint8_t> stream, size_t size,
                 const PieceLayout& layout = LAYOUTS[0]) {
  PieceSource pieces(stream, layout);
  auto block = std::make_unique<uint8_t[]>(size);
  std::fill(block.get(), block.get() + size, uint8_t{0xA5});
  PngInflateOutput output{block.get(), size, 0, nullptr, nullptr};
  Inflated result;
  result.ok = kernel(pieces.source(), &output);
  if (result.ok) {
    result.produced = output.produced;
    result.bytes.assign(block.get(), block.get() + size);
  }
  return result;
}

// ---- zlib's streams -------------------------------------------------------------

// Noise and prose in turns, so that zlib changes between stored and coded
// blocks within one stream.
Bytes NoiseAndProse(size_t n) {
  Bytes out;
  for (uint32_t turn = 0; out.size() < n; ++turn) {
    const Bytes part = turn % 2 ? TestProse(9000, turn) : TestRandomBytes(7000, turn);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(n);
  return out;
}

struct ZlibCase {
  std::string name;
  Bytes raw;
  int level = 6;
  int windowBits = 15;
  int memLevel = 8;
  int strategy = Z_DEFAULT_STRATEGY;
};

Bytes Deflate(const ZlibCase& c, const Bytes* dictionary = nullptr) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, c.level, Z_DEFLATED, c.windowBits, c.memLevel, c.strategy), Z_OK);
  if (dictionary) {
    EXPECT_EQ(deflateSetDictionary(&z, dictionary->data(), static_cast<uInt>(dictionary->size())),
              Z_OK);
  }
  Bytes out(deflateBound(&z, static_cast<uLong>(c.raw.size())));
  z.next_in = const_cast<Bytef*>(c.raw.data());
  z.avail_in = static_cast<uInt>(c.raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const std::vector<ZlibCase>& ZlibCases() {
  static const std::vector<ZlibCase> cases = [] {
    const Bytes prose = TestProse(100000, 1);
    std::vector<ZlibCase> v;
    for (int level = 0; level <= 9; ++level) {
      v.push_back({"ProseLevel" + std::to_string(level), prose, level});
    }
    for (int window = 9; window <= 14; ++window) {
      v.push_back({"ProseWindow" + std::to_string(window), prose, 9, window});
    }
    // Memory level 1: small blocks, so many dynamic headers in one stream.
    v.push_back({"ProseMemLevel1", prose, 6, 15, 1});
    v.push_back({"ProseFiltered", prose, 6, 15, 8, Z_FILTERED});
    v.push_back({"ProseHuffmanOnly", prose, 6, 15, 8, Z_HUFFMAN_ONLY});
    v.push_back({"ProseRle", prose, 6, 15, 8, Z_RLE});
    v.push_back({"ProseFixed", prose, 6, 15, 8, Z_FIXED});
    v.push_back({"NoiseLevel0", TestRandomBytes(70000, 2), 0});  // two stored blocks
    v.push_back({"NoiseLevel9", TestRandomBytes(70000, 3), 9});  // stored, as they come out smaller
    v.push_back({"NoiseAndProse", NoiseAndProse(120000), 6});
    v.push_back({"Zeros", Bytes(50000, 0), 9});  // length 258 at distance 1
    v.push_back({"Empty", {}, 6});
    v.push_back({"OneByte", {42}, 9});
    return v;
  }();
  return cases;
}

// zlib's own reading of a stream, for the comparison.
Bytes ZlibDecodes(const Bytes& stream, size_t size) {
  Bytes control;
  EXPECT_TRUE(ZlibInflate(stream, size, &control));
  return control;
}

// ---- The tests, for every kernel of every runnable mask ------------------------------

const auto& Kernels() {
  static const auto kernels = KernelsOfRunnableMasks(PngInflateKernelsFor);
  return kernels;
}

PngInflateKernel KernelOf(size_t index) {
  return Kernels()[index].kernel;
}

std::string KernelName(size_t index) {
  return Kernels()[index].name;
}

using ZlibParam = std::tuple<size_t, size_t>;  // kernel, case

class PngInflateZlib : public testing::TestWithParam<ZlibParam> {};

// In every layout of pieces: zlib's bytes in an output of their size; in a
// larger one the same bytes followed by zeros; one byte short, a refusal.
TEST_P(PngInflateZlib, DecodesWhatZlibDecodes) {
  const auto& [kernelIndex, index] = GetParam();
  const ZlibCase& c = ZlibCases()[index];
  const Bytes stream = Deflate(c);
  const Bytes control = ZlibDecodes(stream, c.raw.size() + 1);
  ASSERT_EQ(control, c.raw) << "zlib does not give back its own input";
  const size_t n = control.size();
  const PngInflateKernel kernel = KernelOf(kernelIndex);
  for (const PieceLayout& layout : LAYOUTS) {
    SCOPED_TRACE(layout.name);
    const Inflated exact = Inflate(kernel, stream, n, layout);
    ASSERT_EQ(exact.ok, 1);
    EXPECT_EQ(exact.produced, n);
    EXPECT_TRUE(exact.bytes == control);
  }
  const Inflated larger = Inflate(kernel, stream, n + 300);
  ASSERT_EQ(larger.ok, 1);
  EXPECT_EQ(larger.produced, n);
  Bytes padded = control;
  padded.resize(n + 300, 0);
  EXPECT_TRUE(larger.bytes == padded);
  if (n > 0) {
    EXPECT_EQ(Inflate(kernel, stream, n - 1).ok, 0);
  }
}

std::string ZlibParamName(const testing::TestParamInfo<ZlibParam>& info) {
  return KernelName(std::get<0>(info.param)) + "_" + ZlibCases()[std::get<1>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Streams, PngInflateZlib,
                         testing::Combine(testing::Range<size_t>(0, Kernels().size()),
                                          testing::Range<size_t>(0, ZlibCases().size())),
                         ZlibParamName);

class PngInflateZlibKernel : public testing::TestWithParam<size_t> {};

// zlib writes FDICT and the dictionary's Adler-32 and then matches into the
// dictionary, which the inflate does not have: zlib asks for it, and the
// inflate refuses the stream.
TEST_P(PngInflateZlibKernel, PresetDictionaryIsRefused) {
  const Bytes dictionary = TestProse(2000, 7);
  ZlibCase c{"Dictionary", TestProse(5000, 7)};
  const Bytes stream = Deflate(c, &dictionary);
  ASSERT_GE(stream.size(), 2u);
  ASSERT_NE(stream[1] & 0x20, 0) << "zlib did not set FDICT";
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  Bytes out(c.raw.size());
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_NEED_DICT);
  inflateEnd(&z);
  EXPECT_EQ(Inflate(KernelOf(GetParam()), stream, c.raw.size()).ok, 0);
}

// A stream cut anywhere: past its end every bit reads as 0, so the inflate
// either refuses it or succeeds with what zlib decodes from the same bytes
// (the cut code's missing bits as zeros may add a little after that),
// followed by zeros. Only the Adler-32 cut off changes nothing at all.
TEST_P(PngInflateZlibKernel, TruncatedStreamsGiveZlibsBytesOrARefusal) {
  const PngInflateKernel kernel = KernelOf(GetParam());
  const Bytes raw = TestProse(20000, 9);
  for (const ZlibCase& c : {ZlibCase{"Stored", raw, 0}, ZlibCase{"Dynamic", raw, 9},
                            ZlibCase{"Fixed", raw, 6, 15, 8, Z_FIXED}}) {
    const Bytes stream = Deflate(c);
    std::vector<size_t> cuts = {0, 1, 2, 3, 4, 5, 6, 7};
    for (size_t k = 1; k < 24; ++k) cuts.push_back(stream.size() * k / 24);
    for (size_t trailer = 1; trailer <= 5; ++trailer) cuts.push_back(stream.size() - trailer);
    for (size_t cut : cuts) {
      SCOPED_TRACE(c.name + " cut to " + std::to_string(cut) + " of " +
                   std::to_string(stream.size()) + " bytes");
      const Bytes shortened(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
      Bytes partial;
      ZlibInflate(shortened, raw.size(), &partial);
      const Inflated ours = Inflate(kernel, shortened, raw.size());
      if (cut >= stream.size() - 4) {
        ASSERT_EQ(ours.ok, 1);
        EXPECT_TRUE(ours.bytes == raw);
        continue;
      }
      if (!ours.ok) continue;
      ASSERT_GE(ours.produced, partial.size());
      EXPECT_TRUE(std::equal(partial.begin(), partial.end(), ours.bytes.begin()));
      EXPECT_TRUE(std::all_of(ours.bytes.begin() + static_cast<ptrdiff_t>(ours.produced),
                              ours.bytes.end(), [](uint8_t b) { return b == 0; }));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PngInflateZlibKernel, testing::Range<size_t>(0, Kernels().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return KernelName(info.param);
                         });

#else

TEST(PngInflateZlib, NeedsZlib) {
  GTEST_SKIP() << "zlib is not linked in this build: no control to compare with";
}

#endif

}  // namespace
