// The inflate alone: any bytes as a zlib stream, inflated into an output
// block of a size the input chooses by every kernel this processor runs,
// once from the bytes as one piece and once from a run of IDAT chunks that
// carry them, with zlib as the control.
//
// Input: the output size (4 bytes, little-endian, taken modulo 2^20 + 1),
// the IDAT layout (1 byte: bit 0 puts an empty chunk after every piece, the
// rest is the piece size, 0 for one chunk), then the stream.
//
// Our inflate is more lenient than zlib (no check value, FCHECK or window
// size is examined, over-subscribed and incomplete codes are used), never
// stricter. So whenever zlib decodes the stream to its end within the
// output, ours must succeed with the same bytes followed by zeros; and when
// zlib produces more than fits, ours must refuse the stream.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png/inflate/png_inflate.h"
#include "png/png_idat_stream.h"

namespace {

constexpr uint32_t FUZZ_MAX_RAW_SIZE = 1u << 20;
constexpr size_t LAYOUT_BYTES = 5;

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "fuzz_inflate: %s\n", what);
  abort();
}

void AppendChunk(std::vector<uint8_t>* file, const uint8_t* data, uint32_t length) {
  for (int shift = 24; shift >= 0; shift -= 8)
    file->push_back(static_cast<uint8_t>(length >> shift));
  const uint8_t type[4] = {'I', 'D', 'A', 'T'};
  file->insert(file->end(), type, type + 4);
  file->insert(file->end(), data, data + length);
  // The CRC is never compared.
  file->insert(file->end(), 4, 0);
}

// zlib's reading of the stream into at most `capacity` bytes. Returns 1 when
// the stream ended (Z_STREAM_END), 2 when the output filled the capacity, 0
// for anything else (damage, or input that ran out first).
int ZlibControl(const uint8_t* stream, size_t size, std::vector<uint8_t>* out, size_t capacity) {
  out->assign(capacity, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) Fault("zlib would not start");
  z.next_in = const_cast<Bytef*>(stream);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(capacity);
  int status = Z_OK;
  while (status == Z_OK && z.avail_out > 0) status = inflate(&z, Z_NO_FLUSH);
  const size_t produced = z.total_out;
  inflateEnd(&z);
  out->resize(produced);
  if (status == Z_STREAM_END) return 1;
  return produced == capacity ? 2 : 0;
}

// One kernel's answer, in a block of exactly the output size, so that the
// sanitizer sees a write one byte past it.
struct Inflated {
  int ok = 0;
  size_t produced = 0;
  uint8_t* bytes = nullptr;
  Inflated() = default;
  Inflated(const Inflated&) = delete;
  Inflated& operator=(const Inflated&) = delete;
  ~Inflated() { free(bytes); }
};

void Run(PngInflateKernel kernel, PngInflateSource source, uint32_t size, Inflated* result) {
  result->bytes = static_cast<uint8_t*>(malloc(size == 0 ? 1 : size));
  PngInflateOutput output{result->bytes, size, 0, nullptr, nullptr};
  result->ok = kernel(&source, &output);
  if (result->ok != 0 && result->ok != 1) Fault("result is neither 1 nor 0");
  if (result->ok) {
    if (output.produced > size) Fault("more produced than the output holds");
    for (size_t i = output.produced; i < size; ++i) {
      if (result->bytes[i] != 0) Fault("the tail a short stream left is not zero");
    }
    result->produced = output.produced;
  }
}

void ExpectSame(const Inflated& a, const Inflated& b, uint32_t size) {
  if (a.ok != b.ok) Fault("two inflates decide otherwise");
  if (a.ok && (a.produced != b.produced || std::memcmp(a.bytes, b.bytes, size) != 0)) {
    Fault("two inflates' bytes differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < LAYOUT_BYTES || size > (1u << 24)) return 0;
  uint32_t selector = 0;
  std::memcpy(&selector, data, 4);
  const uint32_t rawSize = selector % (FUZZ_MAX_RAW_SIZE + 1);
  const uint32_t piece = data[4] >> 1;
  const bool emptyBetween = (data[4] & 1) != 0;
  const uint8_t* stream = data + LAYOUT_BYTES;
  const auto streamSize = static_cast<uint32_t>(size - LAYOUT_BYTES);

  std::vector<uint8_t> file;
  for (uint32_t at = 0; at < streamSize || at == 0;) {
    const uint32_t length = piece == 0 ? streamSize - at : std::min(piece, streamSize - at);
    AppendChunk(&file, stream + at, length);
    if (emptyBetween) AppendChunk(&file, nullptr, 0);
    at += length;
    if (length == 0) break;
  }
  // The IDAT stream reads only these fields of the record.
  PngDecoder decoder{};
  decoder.fileData = file.data();
  decoder.fileSize = static_cast<uint32_t>(file.size());
  decoder.firstIdat = file.data();

  PngInflateSource bytes;
  PngInflateSourceOfBytes(&bytes, stream, streamSize);
  Inflated reference;
  Run(PngInflate, bytes, rawSize, &reference);
  for (const auto& kernel : PngInflateKernelsFor(CpuFeaturesProbed())) {
    Inflated fromBytes;
    Run(kernel.kernel, bytes, rawSize, &fromBytes);
    ExpectSame(fromBytes, reference, rawSize);
    PngIdatStream idat;
    PngIdatStreamInit(&idat, &decoder);
    Inflated fromChunks;
    Run(kernel.kernel, idat.source, rawSize, &fromChunks);
    ExpectSame(fromChunks, reference, rawSize);
  }

  std::vector<uint8_t> control;
  int zlib = ZlibControl(stream, streamSize, &control, size_t{rawSize} + 1);
  if (zlib == 1 && control.size() > rawSize) zlib = 2;
  if (zlib == 1) {
    if (!reference.ok) Fault("zlib decodes a stream that we refuse");
    if (reference.produced != control.size()) Fault("produced differs from zlib's length");
    if (std::memcmp(reference.bytes, control.data(), control.size()) != 0) {
      Fault("bytes differ from zlib's");
    }
  } else if (zlib == 2 && reference.ok) {
    Fault("a stream longer than the output was accepted");
  }
  return 0;
}
