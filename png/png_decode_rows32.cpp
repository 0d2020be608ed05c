// PngDecode and PngDecodeRows32 as one step. An RGBA image, plain or
// interlaced, is inflated into a small band instead of a whole-image
// rawData: after every block of the stream, and wherever a block fills the
// band, the rows that are complete are unfiltered straight into the target
// (an interlaced image's pass rows placed there), from bytes that are still
// in cache, and the band keeps only the window that later matches reach
// back into. Every other image, and every case the band cannot serve,
// takes the two steps one after the other.

#include <algorithm>
#include <cstring>

#include "png/png_decode_with.h"
#include "png/png_geometry.h"
#include "png/png_idat_stream.h"
#include "png/png_pixel_format.h"
#include "png/png_rows32.h"
#include "png/png_work_memory.h"

namespace {

struct Band {
  PngRowBandWalk walk;
  uint64_t base = 0;     // stream offset of the band's first byte
  uint64_t rawSize = 0;  // the whole stream's bytes, as the geometry gives them
  size_t capacity = 0;
  bool rowsFailed = false;  // a filter type above 4: no more rows are made
};

// The room behind the band's bytes: the band's, or what is left of the
// image where that is less, and beyond it what later slides will give.
void GiveRoom(const Band* band, PngInflateOutput* out) {
  out->size = static_cast<size_t>(std::min<uint64_t>(band->capacity, band->rawSize - band->base));
  out->ahead = static_cast<size_t>(band->rawSize - band->base - out->size);
}

// Drops the bytes in front that neither a match nor an unmade row needs,
// and gives the inflate the room behind the rest.
void Slide(Band* band, PngInflateOutput* out) {
  const uint64_t made = band->base + out->produced;
  uint64_t keep = made > PNG_INFLATE_WINDOW_BYTES ? made - PNG_INFLATE_WINDOW_BYTES : 0;
  if (!band->rowsFailed) keep = std::min(keep, band->walk.NextRowOffset());
  keep = std::max(keep, band->base);
  const size_t drop = static_cast<size_t>(keep - band->base);
  if (drop != 0) {
    memmove(out->bytes, out->bytes + drop, out->produced - drop);
    out->produced -= drop;
    band->base = keep;
  }
  GiveRoom(band, out);
}

void MakeRows(Band* band, const PngInflateOutput& out, uint64_t end) {
  if (!band->rowsFailed && !band->walk.Advance(out.bytes, band->base, end)) {
    band->rowsFailed = true;
  }
}

// Blocks of poorly compressed data make little more than 16 KiB each, less
// than the window a slide moves: the band slides only once this much has
// gathered, or when half of it is taken, so that a slide moves a small part
// of what was made and the bytes stay in the processor's cache between.
constexpr size_t SLIDE_BYTES = size_t{256} << 10;

void Drain(PngInflateOutput* out) {
  auto* band = static_cast<Band*>(out->context);
  MakeRows(band, *out, band->base + out->produced);
  if (out->produced >= SLIDE_BYTES || out->produced >= band->capacity / 2) Slide(band, out);
}

// The rows of a stream that ended early: the inflate left zeros after its
// bytes, and the image's bytes past the band are zeros too.
void MakeRemainingRows(Band* band, PngInflateOutput* out) {
  for (;;) {
    MakeRows(band, *out, band->base + out->size);
    if (band->rowsFailed || band->base + out->size >= band->rawSize) return;
    out->produced = out->size;
    Slide(band, out);
    PngZeroFill(out->bytes + out->produced, out->size - out->produced);
  }
}

// Whether the image goes the banded way: of a raw size PngDecode takes, and
// of the one format whose rows PngDecodeRows32 writes as they are.
bool Banded(const PngDecoder* decoder, int allTypes, PngPixelFormat* code) {
  if (decoder->state != PNG_STATE_LOADED) return false;
  *code = PngRows32DirectFormat(decoder, allTypes);
  return *code != 0 && PngRawSize(decoder) != 0;
}

int Sequential(PngDecoder* decoder, const PngRowsTarget& target, int allTypes,
               PngInflateKernel inflate, const PngRowPath* path) {
  if (!PngDecodeWith(decoder, inflate)) return 0;
  return PngDecodeRows32With(decoder, target, allTypes, path);
}

// The whole-image decode into the target taken (null where it could not
// be), for a stream the band could not hold: the decode's own failure, or
// the rows' step as PngDecodeRows32 takes it after the target.
int WholeInto(PngDecoder* decoder, uint8_t* top, ptrdiff_t pitch, PngPixelFormat code,
              PngInflateKernel inflate, const PngRowPath* path) {
  if (!PngDecodeWith(decoder, inflate)) return 0;
  PngGiveBackFile(decoder);
  if (!top) {
    decoder->error = PNG_ERROR_BITMAP;
    return 0;
  }
  return PngUnfilterRowsTo(decoder, top, pitch, code, path);
}

}  // namespace

int PngDecodeIntoRows32With(PngDecoder* decoder, const PngRowsTarget& target, int allTypes,
                            PngInflateKernel inflate, const PngRowPath* path, size_t blockBytes) {
  PngPixelFormat code = 0;
  if (!Banded(decoder, allTypes, &code))
    return Sequential(decoder, target, allTypes, inflate, path);

  Band band;
  band.rawSize = PngRawSize64(decoder);
  const uint64_t rowStep = PngRowLength(decoder) + 1;
  band.capacity = static_cast<size_t>(
      std::min(band.rawSize, uint64_t{blockBytes} + PNG_INFLATE_WINDOW_BYTES + 2 * rowStep));
  PngWorkBlock bytes(band.capacity);
  if (!bytes.bytes) return Sequential(decoder, target, allTypes, inflate, path);

  // Without the target or the walk's buffers the rows cannot be made, but
  // the stream is read all the same: its own failure is told first, as in
  // the two steps.
  ptrdiff_t pitch = 0;
  uint8_t* top = target.acquire(target.context, decoder->width, decoder->height, &pitch);
  if (!top || !band.walk.Begin(decoder, top, pitch, code, path)) band.rowsFailed = true;
  // A failure's rows are never used (see png_rows32.h).
  band.walk.AllowGathering();

  PngIdatStream idat;
  PngIdatStreamInit(&idat, decoder);
  PngInflateOutput out{bytes.bytes, band.capacity, 0, Drain, &band};
  GiveRoom(&band, &out);
  if (!inflate(&idat.source, &out)) {
    // The stream's last steps, or a stored block, may have needed more room
    // than the band had after a slide; only the whole image's room tells
    // that from a damaged stream.
    if (out.size < band.rawSize - band.base)
      return WholeInto(decoder, top, pitch, code, inflate, path);
    decoder->error = PNG_ERROR_CORRUPT;
    return 0;
  }
  MakeRemainingRows(&band, &out);

  decoder->error = top ? 0 : PNG_ERROR_BITMAP;
  decoder->rawSize = static_cast<uint32_t>(band.rawSize);
  decoder->state = PNG_STATE_DECODED;
  PngGiveBackFile(decoder);
  return band.rowsFailed ? 0 : 1;
}

int PngDecodeIntoRows32(PngDecoder* decoder, const PngRowsTarget& target, int allTypes) {
  return PngDecodeIntoRows32With(decoder, target, allTypes, PngInflateFast, PngRowPathBest(),
                                 PNG_BAND_BLOCK_BYTES);
}
