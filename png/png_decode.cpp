// The decode step: size rawData from the geometry, allocate it, inflate into
// it. A failure leaves the record loaded, with no rawData, ready to try again.

#include "png/png_decode_with.h"
#include "png/png_geometry.h"
#include "png/png_idat_stream.h"
#include "png/png_work_memory.h"

namespace {

constexpr uint64_t RAW_SIZE_MAX = 0xFFFFFFFFu;

}  // namespace

int PngInflateIdat(PngDecoder* decoder, PngInflateKernel inflate) {
  PngIdatStream idat;
  PngIdatStreamInit(&idat, decoder);
  PngInflateOutput output{decoder->rawData, decoder->rawSize, 0, nullptr, nullptr};
  const int ok = inflate(&idat.source, &output);
  decoder->error = ok ? 0 : PNG_ERROR_CORRUPT;
  return ok;
}

int PngDecodeWith(PngDecoder* decoder, PngInflateKernel inflate) {
  if (decoder->state != PNG_STATE_LOADED) {
    decoder->error = PNG_ERROR_BAD_STATE;
    return 0;
  }
  // rawSize is a 32-bit count: a larger image is refused before anything is
  // allocated, as a request that could not be met.
  uint64_t size = PngRawSize64(decoder);
  if (size > RAW_SIZE_MAX) {
    decoder->error = PNG_ERROR_OUT_OF_MEMORY;
    return 0;
  }
  decoder->rawSize = static_cast<uint32_t>(size);
  decoder->rawData = static_cast<uint8_t*>(PngAlloc(decoder->rawSize));
  if (!decoder->rawData) {
    decoder->error = PNG_ERROR_OUT_OF_MEMORY;
    return 0;
  }
  if (!PngInflateIdat(decoder, inflate)) {
    PngFree(decoder->rawData);
    decoder->rawData = nullptr;
    return 0;
  }
  decoder->state = PNG_STATE_DECODED;
  return 1;
}

int PngDecode(PngDecoder* decoder) {
  return PngDecodeWith(decoder, PngInflateFast);
}
