// What a stream that ends early costs: a few dozen bytes of zlib data
// inflated into a large rawData. Past the stream's end nothing but zero bits
// is left, so the inflate decides there (an end of block: the rest is
// zero-filled; a literal or a match: refused) instead of decoding the zero
// code over and over to the end of rawData.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "png/png_decode_with.h"
#include "png/png_decoder.h"
#include "png/png_load_memory.h"

namespace {

// A Huffman-only stream (literals only, the code of zero bits a literal)
// cut after 88 bytes, and a final fixed block that is empty at once.
constexpr uint8_t CUT_LITERAL_STREAM[] = {
    0x78, 0x01, 0x05, 0xc1, 0x89, 0x01, 0xc0, 0x10, 0x10, 0x00, 0xb0, 0xa8, 0x9f, 0xc3, 0xfe,
    0xdb, 0x36, 0xb1, 0xdf, 0xf7, 0x78, 0x4f, 0x8f, 0x4f, 0xe2, 0xc5, 0x71, 0x4b, 0xc6, 0xb4,
    0xcf, 0x52, 0x57, 0x6e, 0x83, 0xe7, 0x90, 0x25, 0x23, 0x91, 0x0e, 0x4b, 0x88, 0x3c, 0xf4,
    0x33, 0x2d, 0xc5, 0x35, 0x18, 0x73, 0x31, 0x50, 0xe8, 0x32, 0x6e, 0xd5, 0xae, 0xd4, 0xd4,
    0xf5, 0xed, 0x63, 0x98, 0x14, 0x4e, 0x67, 0xf6, 0x89, 0x76, 0xd0, 0x8f, 0xcc, 0x4b, 0x64,
    0x85, 0xc0, 0x21, 0x25, 0xbe, 0x87, 0x09, 0x51, 0x89, 0x74, 0x2c, 0x17, 0x07};
constexpr uint8_t EMPTY_STREAM[] = {0x78, 0x9c, 0x03, 0x00};

void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

// CRCs are not checked by the decoder, so they are left 0.
void PutChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, uint32_t size) {
  PutBig32(out, size);
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + size);
  PutBig32(out, 0);
}

std::vector<uint8_t> RgbaFile(uint32_t side, const uint8_t* stream, uint32_t size) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  PutBig32(&ihdr, side);
  PutBig32(&ihdr, side);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PutChunk(&file, "IHDR", ihdr.data(), static_cast<uint32_t>(ihdr.size()));
  PutChunk(&file, "IDAT", stream, size);
  PutChunk(&file, "IEND", nullptr, 0);
  return file;
}

// range(0): the image's side; range(1): 0 the cut literal stream, 1 the
// empty one; the inflate of the caller's choice.
void DecodeShortStream(benchmark::State& state, PngInflateKernel inflate) {
  const auto side = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> file =
      state.range(1) == 0 ? RgbaFile(side, CUT_LITERAL_STREAM, sizeof CUT_LITERAL_STREAM)
                          : RgbaFile(side, EMPTY_STREAM, sizeof EMPTY_STREAM);
  for (auto _ : state) {
    PngDecoder d;
    PngInit(&d);
    PngLoadMemory(&d, file.data(), static_cast<uint32_t>(file.size()));
    benchmark::DoNotOptimize(PngDecodeWith(&d, inflate));
    PngRelease(&d);
  }
  state.SetLabel(state.range(1) == 0 ? "cut literal stream" : "empty stream");
}

void BM_ShortStreamFast(benchmark::State& state) {
  DecodeShortStream(state, PngInflateFast);
}
void BM_ShortStreamReference(benchmark::State& state) {
  DecodeShortStream(state, PngInflate);
}

BENCHMARK(BM_ShortStreamFast)->ArgsProduct({{1024, 4096}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortStreamReference)
    ->ArgsProduct({{1024, 4096}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
