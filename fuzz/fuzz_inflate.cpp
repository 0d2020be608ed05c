// The inflate alone: any bytes as the zlib stream of a run of IDAT chunks,
// inflated into a rawData block of a size the input chooses, by the
// reference inflate and by the fast one (as this processor takes it and as
// built for the base instruction set), with zlib as the control.
//
// Input: rawSize (4 bytes, little-endian, taken modulo 2^20 + 1), the IDAT
// layout (1 byte: bit 0 puts an empty chunk after every piece, the rest is
// the piece size, 0 for one chunk), then the stream.
//
// Our inflate is more lenient than zlib (no check value, FCHECK or window
// size is examined, over-subscribed and incomplete codes are used), never
// stricter. So whenever zlib decodes the stream to its end within rawSize
// bytes, ours must succeed with the same bytes followed by zeros; and when
// zlib produces more than rawSize bytes, ours must refuse the stream.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png/png_inflate.h"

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

  // The reference inflate and the fast one, each on a record holding just
  // what the inflate reads: the file with its first IDAT, and a rawData
  // block of exactly rawSize bytes, so that the sanitizer sees a write one
  // byte past it.
  auto inflate = [&](int (*routine)(PngDecoder*), uint8_t** raw, uint32_t* error) {
    PngDecoder decoder{};
    decoder.fileData = file.data();
    decoder.fileSize = static_cast<uint32_t>(file.size());
    decoder.firstIdat = file.data();
    *raw = static_cast<uint8_t*>(malloc(rawSize == 0 ? 1 : rawSize));
    decoder.rawData = *raw;
    decoder.rawSize = rawSize;
    const int ok = routine(&decoder);
    if (ok != 0 && ok != 1) Fault("result is neither 1 nor 0");
    if (ok == 1 && decoder.error != 0) Fault("success with an error code");
    if (ok == 0 && decoder.error != PNG_ERROR_CORRUPT) Fault("failure that is not CORRUPT");
    *error = decoder.error;
    return ok;
  };
  uint8_t* raw = nullptr;
  uint8_t* fastRaw = nullptr;
  uint32_t error = 0;
  uint32_t fastError = 0;
  const int ok = inflate(PngInflate, &raw, &error);
  // Every other kernel this processor runs.
  PngInflateKernels kernels = PngInflateKernelsFor(CpuFeaturesProbed());
  --kernels.count;  // the reference itself
  for (const auto& kernel : kernels) {
    const int fastOk = inflate(kernel.kernel, &fastRaw, &fastError);
    if (fastOk != ok || fastError != error) Fault("a fast inflate decides otherwise");
    if (ok && std::memcmp(raw, fastRaw, rawSize) != 0) Fault("a fast inflate's bytes differ");
    free(fastRaw);
  }

  std::vector<uint8_t> control;
  int zlib = ZlibControl(stream, streamSize, &control, size_t{rawSize} + 1);
  if (zlib == 1 && control.size() > rawSize) zlib = 2;
  if (zlib == 1) {
    if (!ok) Fault("zlib decodes a stream that we refuse");
    if (std::memcmp(raw, control.data(), control.size()) != 0) Fault("bytes differ from zlib's");
    for (size_t i = control.size(); i < rawSize; ++i) {
      if (raw[i] != 0) Fault("the tail a short stream left is not zero");
    }
  } else if (zlib == 2 && ok) {
    Fault("a stream longer than rawSize was accepted");
  }
  free(raw);
  return 0;
}
