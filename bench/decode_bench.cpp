// Decode and inflate throughput of our decoder against the peers, over a whole
// corpus held in memory.
//
// Usage: decode_bench --list LIST --out TSV [--reps N] [--per-file TSV]
//                     [--only NAME,NAME...] [--no-check]
//
// LIST has one line per file: "<set>\t<path>", where set names where the file
// came from (corpus, pngsuite, generated). Every file is read into memory
// first. Each repetition then runs every variant over every file in turn, with
// each file timed on its own, so that one pass gives the times of every group
// (all files, the RGBA8 files, the Adam7 files, ...). A group's throughput in
// one repetition is its decoded output over the sum of its files' times; the
// reported value is the median over the repetitions.
//
// Throughput is MB/s (10^6 bytes) of decoded output at the bytes the image
// really has: 3 a pixel for RGB files without a transparent colour (which
// every decoder here writes as RGB8; ours as BGR rows), 4 for the rest (RGBA8)
// for every variant, whatever layout it makes, so that the numbers compare
// pixels. Inflate rows count the same bytes (their own output size is written
// beside it), and memcpy copies those bytes between two buffers: the memory
// ceiling for the same work. The floor row is libdeflate's raw inflate of the
// file's DEFLATE data followed by that one memcpy: what any decoder has to do
// at the least.
//
// Before timing, a check pass runs every variant once on every file: a file
// that any decode variant refuses is left out of every group (and listed), and
// the RGBA8 and RGB8 outputs of the peers, and of ours (turned from BGRA or
// BGR rows), are compared with libpng's.
//
// Our decoder has two rows: the public sequence (the fast path that PngDecode
// and PngCreateBitmap take) and the same sequence on the reference routines;
// a further variant is one more row in Variants() below.

#include <lodepng.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libdeflate.h"

#if QUORVEL_BENCH_WUFFS
#include "bench/wuffs_peer.h"
#endif

#if QUORVEL_BENCH_OURS
#include "platform/platform_heap.h"
#include "png/png_bitmap_layout.h"
#include "png/png_decode_with.h"
#include "png/png_decoder.h"
#include "png/png_geometry.h"
#include "png/png_load_memory.h"
#include "png/png_rows32.h"
#include "png/rows/png_row_walk.h"
#endif

extern "C" {
unsigned char* stbi_load_from_memory(const unsigned char* buffer, int len, int* x, int* y,
                                     int* channels_in_file, int desired_channels);
void stbi_image_free(void* retval_from_stbi_load);
}

namespace {

// ---- The corpus in memory --------------------------------------------------

struct BenchFile {
  std::string set;
  std::string path;
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0;
  uint8_t depth = 0, colorType = 0, interlace = 0;
  bool transparentColour = false;   // a tRNS chunk
  std::vector<uint8_t> zlibStream;  // the IDAT chunks' data, concatenated
  uint64_t rawSize = 0;             // inflated size: filter bytes and rows
  uint64_t Pixels() const { return uint64_t{width} * height; }
  // RGB8 output for RGB files without a transparent colour, else RGBA8.
  bool Rgb() const { return colorType == 2 && !transparentColour; }
  uint64_t OutputBytes() const { return Pixels() * (Rgb() ? 3 : 4); }
};

uint32_t ReadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Inflated size of the image, from the PNG rules: each row (of each Adam7 pass)
// is one filter byte and ceil(width * bitsPerPixel / 8) bytes. Computed here
// on its own so that the zlib and libdeflate rows do not lean on our decoder.
uint64_t RawSizeOf(const BenchFile& f) {
  int channels = 0;
  switch (f.colorType) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 1;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return 0;
  }
  const uint64_t bitsPerPixel = uint64_t(channels) * f.depth;
  auto passSize = [&](uint64_t w, uint64_t h) -> uint64_t {
    if (w == 0 || h == 0) return 0;
    return h * (1 + (w * bitsPerPixel + 7) / 8);
  };
  if (f.interlace == 0) return passSize(f.width, f.height);
  //  Adam7: pass p starts at (x0, y0) and takes every dx-th column, dy-th row.
  static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    uint64_t w = f.width > uint32_t(kX0[p]) ? (f.width - kX0[p] + kDx[p] - 1) / kDx[p] : 0;
    uint64_t h = f.height > uint32_t(kY0[p]) ? (f.height - kY0[p] + kDy[p] - 1) / kDy[p] : 0;
    total += passSize(w, h);
  }
  return total;
}

bool ParseFile(BenchFile& f) {
  const std::vector<uint8_t>& b = f.bytes;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() < 33 || std::memcmp(b.data(), kSignature, 8) != 0) return false;
  if (std::memcmp(b.data() + 12, "IHDR", 4) != 0) return false;
  f.width = ReadBe32(&b[16]);
  f.height = ReadBe32(&b[20]);
  f.depth = b[24];
  f.colorType = b[25];
  f.interlace = b[28];
  size_t at = 8;
  bool inIdat = false, idatDone = false;
  while (at + 12 <= b.size()) {
    uint32_t length = ReadBe32(&b[at]);
    if (length > b.size() - at - 12) break;
    const uint8_t* type = &b[at + 4];
    if (std::memcmp(type, "IDAT", 4) == 0 && !idatDone) {
      f.zlibStream.insert(f.zlibStream.end(), &b[at + 8], &b[at + 8] + length);
      inIdat = true;
    } else if (inIdat) {
      idatDone = true;
    }
    if (std::memcmp(type, "tRNS", 4) == 0) f.transparentColour = true;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += 12 + size_t{length};
  }
  f.rawSize = RawSizeOf(f);
  return f.width && f.height && f.rawSize && !f.zlibStream.empty();
}

// ---- What the variants share -------------------------------------------------

// Output of one decode, kept only by the check pass.
struct Output {
  bool keep = false;    // set by the check pass: copy the pixels out
  bool packed = false;  // width x height RGBA8 or RGB8 (as the file's Rgb()), top-down
  std::vector<uint8_t> pixels;
};

volatile uint64_t g_sink;  // every variant folds a byte of its output in here

void Keep(Output* out, const uint8_t* pixels, size_t size, bool packed) {
  g_sink = g_sink + pixels[size / 2];
  if (out && out->keep) {
    out->packed = packed;
    out->pixels.assign(pixels, pixels + size);
  }
}

// Buffers reused across files by the inflate and memcpy rows, so that no row
// pays page faults the others do not.
struct Scratch {
  std::vector<uint8_t> source, target, copy;
  z_stream zlib{};
  libdeflate_decompressor* deflate = nullptr;
};
Scratch g_scratch;

// ---- Decoders ------------------------------------------------------------------

#if QUORVEL_BENCH_OURS
// Keeps the bitmap's bytes for the check pass: RGBA8 when it has 32-bit rows,
// RGB8 when it has 24-bit ones (turned from BGRA or BGR, and the 24-bit rows'
// padding dropped, for the comparison with libpng), else as they are.
bool KeepBitmap(PlatformBitmap bitmap, Output* out) {
  PlatformBitmapDescription d{};
  if (!PlatformDescribeBitmap(bitmap, &d) || !d.bmBits) return false;
  const uint8_t* bits = static_cast<const uint8_t*>(d.bmBits);
  size_t size = size_t(d.bmWidthBytes) * size_t(d.bmHeight);
  const size_t channels = d.bmBitsPixel / 8;
  if (out && out->keep && (channels == 3 || channels == 4) && d.bmWidth > 0 &&
      size_t(d.bmWidthBytes) >= size_t(d.bmWidth) * channels) {
    const size_t rowBytes = size_t(d.bmWidth) * channels;
    std::vector<uint8_t> packed;
    packed.reserve(rowBytes * size_t(d.bmHeight));
    for (size_t y = 0; y < size_t(d.bmHeight); ++y) {
      const uint8_t* row = bits + y * size_t(d.bmWidthBytes);
      packed.insert(packed.end(), row, row + rowBytes);
    }
    for (size_t i = 0; i + channels <= packed.size(); i += channels)
      std::swap(packed[i], packed[i + 2]);
    Keep(out, packed.data(), packed.size(), true);
  } else {
    Keep(out, bits, size, false);
  }
  return true;
}

// Our public sequence, to our own layout (BGRA rows for RGBA files, BGR rows
// for RGB files, palette rows for palette files): the path PngDecode and
// PngCreateBitmap choose, the fast one.
bool DecodeOurs(const BenchFile& f, Output* out) {
  PngDecoder decoder;
  PngInit(&decoder);
  PlatformBitmap bitmap = nullptr;
  if (PngLoadMemory(&decoder, f.bytes.data(), uint32_t(f.bytes.size())) && PngDecode(&decoder))
    bitmap = PngCreateBitmap(&decoder, nullptr, PNG_FORMAT_DEFAULT, 0);
  PngRelease(&decoder);
  bool ok = bitmap && KeepBitmap(bitmap, out);
  PlatformDeleteBitmap(bitmap);
  return ok;
}

// The command-line tool's road: an RGBA file decoded and unfiltered in one
// step, a band at a time, into 32-bit rows of the caller's (a block of the
// platform heap, as the bitmap's and the tool's pixel grid are); any other
// file as DecodeOurs, since the tool's road takes RGBA files only.
struct RowsBlock {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  RowsBlock() = default;
  RowsBlock(const RowsBlock&) = delete;
  RowsBlock& operator=(const RowsBlock&) = delete;
  ~RowsBlock() { PlatformHeapFree(bytes); }
  static uint8_t* Acquire(void* context, uint32_t width, uint32_t height, ptrdiff_t* pitch) {
    auto* block = static_cast<RowsBlock*>(context);
    block->size = size_t(width) * height * 4;
    block->bytes = static_cast<uint8_t*>(PlatformHeapAlloc(block->size));
    *pitch = ptrdiff_t(width) * 4;
    return block->bytes;
  }
};

bool DecodeOursOneStep(const BenchFile& f, Output* out) {
  // The header's colour type, read by the bench, picks the sequence, so that
  // other files are not loaded twice.
  if (f.colorType != 6) return DecodeOurs(f, out);
  PngDecoder decoder;
  PngInit(&decoder);
  if (!PngLoadMemory(&decoder, f.bytes.data(), uint32_t(f.bytes.size()))) {
    PngRelease(&decoder);
    return false;
  }
  RowsBlock rows;
  const bool ok = PngDecodeIntoRows32(&decoder, {RowsBlock::Acquire, &rows}, 0) != 0;
  PngRelease(&decoder);
  if (!ok) return false;
  if (out && out->keep) {
    for (size_t i = 0; i + 4 <= rows.size; i += 4) std::swap(rows.bytes[i], rows.bytes[i + 2]);
  }
  Keep(out, rows.bytes, rows.size, true);
  return true;
}

// The same sequence on the reference routines: the bit-at-a-time inflate and
// the byte-by-byte unfiltering and converters, into the same bitmap.
bool DecodeOursReference(const BenchFile& f, Output* out) {
  PngDecoder decoder;
  PngInit(&decoder);
  PlatformBitmap bitmap = nullptr;
  if (PngLoadMemory(&decoder, f.bytes.data(), uint32_t(f.bytes.size())) &&
      PngDecodeWith(&decoder, PngInflate)) {
    PlatformBitmapInfo info;
    uint32_t code = 0;
    void* bits = nullptr;
    if (PngBuildBitmapInfo(&decoder, &info, &code))
      bitmap = PlatformCreateDibSection(nullptr, &info, &bits);
    if (bitmap && (!bits || !PngUnfilterRowsReference(&decoder, bits, code))) {
      PlatformDeleteBitmap(bitmap);
      bitmap = nullptr;
    }
  }
  PngRelease(&decoder);
  bool ok = bitmap && KeepBitmap(bitmap, out);
  PlatformDeleteBitmap(bitmap);
  return ok;
}

// An inflate alone, on a record already loaded, into a reused buffer; only
// the inflate is timed. Seconds, or a negative value on failure.
double TimeInflate(const BenchFile& f, PngInflateKernel inflate) {
  PngDecoder decoder;
  PngInit(&decoder);
  if (!PngLoadMemory(&decoder, f.bytes.data(), uint32_t(f.bytes.size()))) {
    PngRelease(&decoder);
    return -1;
  }
  decoder.rawSize = PngRawSize(&decoder);
  decoder.rawData = g_scratch.target.data();
  auto start = std::chrono::steady_clock::now();
  bool ok = PngInflateIdat(&decoder, inflate) != 0;
  auto stop = std::chrono::steady_clock::now();
  g_sink = g_sink + decoder.rawData[decoder.rawSize / 2];
  decoder.rawData = nullptr;  // the buffer is the bench's, not the record's
  decoder.rawSize = 0;
  PngRelease(&decoder);
  return ok ? std::chrono::duration<double>(stop - start).count() : -1;
}

double TimeInflateFast(const BenchFile& f) {
  return TimeInflate(f, PngInflateFast);
}
double TimeInflateReference(const BenchFile& f) {
  return TimeInflate(f, PngInflate);
}
bool InflateOursFast(const BenchFile& f, Output*) {
  return TimeInflateFast(f) >= 0;
}
bool InflateOursReference(const BenchFile& f, Output*) {
  return TimeInflateReference(f) >= 0;
}
#endif

struct LibpngReader {
  const uint8_t* data;
  size_t size;
  size_t at;
  uint8_t* pixels;
  png_bytep* rows;
};

void LibpngRead(png_structp png, png_bytep target, size_t count) {
  LibpngReader* r = static_cast<LibpngReader*>(png_get_io_ptr(png));
  if (count > r->size - r->at) png_error(png, "read past the end");
  std::memcpy(target, r->data + r->at, count);
  r->at += count;
}

void LibpngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void LibpngWarning(png_structp, png_const_charp) {}

// The classic API with every check it lets one switch off switched off: CRCs
// of critical and ancillary chunks and the zlib stream's Adler-32.
bool DecodeLibpng(const BenchFile& f, Output* out) {
  LibpngReader reader{f.bytes.data(), f.bytes.size(), 0, nullptr, nullptr};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LibpngError, LibpngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    std::free(reader.pixels);
    std::free(reader.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_set_read_fn(png, &reader, LibpngRead);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !trns && !f.Rgb())
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t size = rowBytes * f.height;
  reader.pixels = static_cast<uint8_t*>(std::malloc(size));
  reader.rows = static_cast<png_bytep*>(std::malloc(f.height * sizeof(png_bytep)));
  if (!reader.pixels || !reader.rows || rowBytes != size_t{f.width} * (f.Rgb() ? 3 : 4))
    png_error(png, "memory");
  for (uint32_t y = 0; y < f.height; ++y) reader.rows[y] = reader.pixels + y * rowBytes;
  png_read_image(png, reader.rows);
  Keep(out, reader.pixels, size, true);
  std::free(reader.pixels);
  std::free(reader.rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// libspng with the Adler-32 and every chunk CRC ignored.
bool DecodeSpng(const BenchFile& f, Output* out) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_IGNORE_ADLER32);
  if (!ctx) return false;
  bool ok = false;
  size_t size = 0;
  const int format = f.Rgb() ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
  if (spng_set_crc_action(ctx, SPNG_CRC_USE, SPNG_CRC_USE) == 0 &&
      spng_set_png_buffer(ctx, f.bytes.data(), f.bytes.size()) == 0 &&
      spng_decoded_image_size(ctx, format, &size) == 0) {
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size));
    if (pixels && spng_decode_image(ctx, pixels, size, format, SPNG_DECODE_TRNS) == 0) {
      Keep(out, pixels, size, true);
      ok = true;
    }
    std::free(pixels);
  }
  spng_ctx_free(ctx);
  return ok;
}

// stb_image checks no CRC and no Adler-32 to begin with.
bool DecodeStb(const BenchFile& f, Output* out) {
  int w = 0, h = 0, channels = 0;
  const int wanted = f.Rgb() ? 3 : 4;
  uint8_t* pixels =
      stbi_load_from_memory(f.bytes.data(), int(f.bytes.size()), &w, &h, &channels, wanted);
  if (!pixels) return false;
  Keep(out, pixels, size_t(w) * size_t(h) * wanted, true);
  stbi_image_free(pixels);
  return true;
}

// lodepng with CRCs and the Adler-32 ignored.
bool DecodeLodepng(const BenchFile& f, Output* out) {
  LodePNGState state;
  lodepng_state_init(&state);
  state.info_raw.colortype = f.Rgb() ? LCT_RGB : LCT_RGBA;
  state.info_raw.bitdepth = 8;
  state.decoder.ignore_crc = 1;
  state.decoder.zlibsettings.ignore_adler32 = 1;
  state.decoder.read_text_chunks = 0;
  unsigned char* pixels = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode(&pixels, &w, &h, &state, f.bytes.data(), f.bytes.size());
  if (!error && pixels) Keep(out, pixels, size_t(w) * h * (f.Rgb() ? 3 : 4), true);
  std::free(pixels);
  lodepng_state_cleanup(&state);
  return error == 0;
}

#if QUORVEL_BENCH_WUFFS
// Wuffs with its checksums ignored.
bool DecodeWuffs(const BenchFile& f, Output* out) {
  const uint8_t* pixels = nullptr;
  uint32_t w = 0, h = 0;
  if (!WuffsPeerDecode(f.bytes.data(), f.bytes.size(), f.Rgb(), &pixels, &w, &h)) return false;
  Keep(out, pixels, size_t(w) * h * (f.Rgb() ? 3 : 4), true);
  return true;
}
#endif

// ---- Inflate alone and the memory ceiling ----------------------------------------

// zlib's inflate of the IDAT stream, Adler-32 check off (inflateValidate).
bool InflateZlib(const BenchFile& f, Output*) {
  z_stream& s = g_scratch.zlib;
  if (inflateReset(&s) != Z_OK) return false;
  inflateValidate(&s, 0);
  s.next_in = const_cast<Bytef*>(f.zlibStream.data());
  s.avail_in = uInt(f.zlibStream.size());
  s.next_out = g_scratch.target.data();
  s.avail_out = uInt(f.rawSize);
  int status = inflate(&s, Z_FINISH);
  g_sink = g_sink + g_scratch.target[f.rawSize / 2];
  return status == Z_STREAM_END && s.avail_out == 0;
}

// libdeflate's whole-buffer zlib decompressor (it always checks the Adler-32).
bool InflateLibdeflate(const BenchFile& f, Output*) {
  size_t produced = 0;
  libdeflate_result r =
      libdeflate_zlib_decompress(g_scratch.deflate, f.zlibStream.data(), f.zlibStream.size(),
                                 g_scratch.target.data(), f.rawSize, &produced);
  g_sink = g_sink + g_scratch.target[f.rawSize / 2];
  return r == LIBDEFLATE_SUCCESS && produced == f.rawSize;
}

// libdeflate's raw DEFLATE decompressor on the stream inside the zlib
// wrapper (2 header bytes, 4 Adler-32 bytes): no checksum, as ours.
bool InflateLibdeflateRaw(const BenchFile& f, Output*) {
  if (f.zlibStream.size() < 6) return false;
  size_t produced = 0;
  libdeflate_result r = libdeflate_deflate_decompress(
      g_scratch.deflate, f.zlibStream.data() + 2, f.zlibStream.size() - 6, g_scratch.target.data(),
      f.rawSize, &produced);
  g_sink = g_sink + g_scratch.target[f.rawSize / 2];
  return r == LIBDEFLATE_SUCCESS && produced == f.rawSize;
}

// The least a decoder does: the raw inflate, then one pass that writes the
// output's bytes.
bool FloorInflateAndCopy(const BenchFile& f, Output*) {
  if (!InflateLibdeflateRaw(f, nullptr)) return false;
  std::memcpy(g_scratch.copy.data(), g_scratch.source.data(), f.OutputBytes());
  g_sink = g_sink + g_scratch.copy[f.OutputBytes() / 2];
  return true;
}

bool CopyMemcpy(const BenchFile& f, Output*) {
  std::memcpy(g_scratch.target.data(), g_scratch.source.data(), f.OutputBytes());
  g_sink = g_sink + g_scratch.target[f.OutputBytes() / 2];
  return true;
}

// ---- The rows of the table ---------------------------------------------------------

enum class Kind { Decode, Inflate, Floor, Copy };

struct Variant {
  const char* name;
  Kind kind;
  bool (*run)(const BenchFile&, Output*);
  const char* note;
  // When set, times its own part of the work (seconds, negative on failure);
  // otherwise the whole of `run` is timed.
  double (*timeItself)(const BenchFile&) = nullptr;
};

std::vector<Variant> Variants() {
  std::vector<Variant> v;
#if QUORVEL_BENCH_OURS
  v.push_back({"ours", Kind::Decode, DecodeOurs, "PngDecode, PngCreateBitmap: own layout"});
  v.push_back({"ours (one step)", Kind::Decode, DecodeOursOneStep,
               "RGBA: PngDecodeIntoRows32, the tool's road; others as ours"});
  v.push_back({"ours (reference path)", Kind::Decode, DecodeOursReference,
               "bit-at-a-time inflate, byte-wise rows"});
#endif
  v.push_back({"libpng", Kind::Decode, DecodeLibpng, "RGBA8 or RGB8, CRC and Adler-32 off"});
  v.push_back({"libspng", Kind::Decode, DecodeSpng, "RGBA8 or RGB8, CRC and Adler-32 off"});
  v.push_back({"stb_image", Kind::Decode, DecodeStb, "RGBA8 or RGB8, checks nothing"});
  v.push_back({"lodepng", Kind::Decode, DecodeLodepng, "RGBA8 or RGB8, CRC and Adler-32 off"});
#if QUORVEL_BENCH_WUFFS
  v.push_back(
      {"wuffs", Kind::Decode, DecodeWuffs, "RGBA8 or RGB8, checksums ignored, buffers reused"});
#endif
#if QUORVEL_BENCH_OURS
  v.push_back({"ours inflate", Kind::Inflate, InflateOursFast, "PngInflateFast on a loaded record",
               TimeInflateFast});
  v.push_back({"ours inflate (reference path)", Kind::Inflate, InflateOursReference,
               "PngInflate on a loaded record", TimeInflateReference});
#endif
  v.push_back({"zlib inflate", Kind::Inflate, InflateZlib, "Adler-32 off"});
  v.push_back({"libdeflate", Kind::Inflate, InflateLibdeflate, "zlib stream, Adler-32 checked"});
  v.push_back({"libdeflate raw", Kind::Inflate, InflateLibdeflateRaw, "raw DEFLATE, no checksum"});
  v.push_back({"floor", Kind::Floor, FloorInflateAndCopy, "libdeflate raw inflate + one memcpy"});
  v.push_back({"memcpy", Kind::Copy, CopyMemcpy, "the output's bytes, buffers reused"});
  return v;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Decode:
      return "decode";
    case Kind::Inflate:
      return "inflate";
    case Kind::Floor:
      return "floor";
    case Kind::Copy:
      return "copy";
  }
  return "?";
}

struct Group {
  const char* name;
  std::function<bool(const BenchFile&)> contains;
};

std::vector<Group> Groups() {
  return {
      {"all", [](const BenchFile&) { return true; }},
      {"corpus", [](const BenchFile& f) { return f.set == "corpus"; }},
      {"rgba8",
       [](const BenchFile& f) { return f.colorType == 6 && f.depth == 8 && f.interlace == 0; }},
      {"rgb8",
       [](const BenchFile& f) { return f.colorType == 2 && f.depth == 8 && f.interlace == 0; }},
      {"adam7", [](const BenchFile& f) { return f.interlace == 1; }},
      {"adam7-files", [](const BenchFile& f) { return f.interlace == 1 && f.set != "generated"; }},
      {"adam7-generated",
       [](const BenchFile& f) { return f.interlace == 1 && f.set == "generated"; }},
      {"large", [](const BenchFile& f) { return std::max(f.width, f.height) > 2048; }},
      {"16-bit", [](const BenchFile& f) { return f.depth == 16; }},
      {"pngsuite", [](const BenchFile& f) { return f.set == "pngsuite"; }},
      {"generated", [](const BenchFile& f) { return f.set == "generated"; }},
  };
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listPath, outPath, perFilePath, only;
  int repetitions = 5;
  bool check = true;
  for (int a = 1; a < argc; ++a) {
    std::string arg = argv[a];
    auto value = [&](const char* flag, std::string* into) {
      const size_t n = std::strlen(flag);
      if (arg.size() > n && arg.compare(0, n, flag) == 0 && arg[n] == '=') {
        *into = arg.substr(n + 1);
        return true;
      }
      if (arg == flag && a + 1 < argc) {
        *into = argv[++a];
        return true;
      }
      return false;
    };
    std::string reps;
    if (value("--list", &listPath) || value("--out", &outPath) ||
        value("--per-file", &perFilePath) || value("--only", &only))
      continue;
    if (arg == "--no-check") {
      check = false;
      continue;
    }
    if (value("--reps", &reps)) {
      repetitions = std::max(1, std::atoi(reps.c_str()));
      continue;
    }
    std::fprintf(stderr, "decode_bench: unknown argument %s\n", arg.c_str());
    return 2;
  }
  if (listPath.empty() || outPath.empty()) {
    std::fprintf(stderr,
                 "usage: %s --list LIST --out TSV [--reps N] [--per-file TSV] "
                 "[--only NAME,...] [--no-check]\n",
                 argv[0]);
    return 2;
  }

  // Load every file.
  std::vector<BenchFile> files;
  {
    std::ifstream list(listPath);
    std::string line;
    while (std::getline(list, line)) {
      size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      BenchFile f;
      f.set = line.substr(0, tab);
      f.path = line.substr(tab + 1);
      std::ifstream in(f.path, std::ios::binary | std::ios::ate);
      const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
      f.bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
      in.seekg(0);
      in.read(reinterpret_cast<char*>(f.bytes.data()),
              static_cast<std::streamsize>(f.bytes.size()));
      if (!ParseFile(f)) {
        std::fprintf(stderr, "decode_bench: skipping %s (not a PNG this bench reads)\n",
                     f.path.c_str());
        continue;
      }
      files.push_back(std::move(f));
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "decode_bench: no files in %s\n", listPath.c_str());
    return 1;
  }
  uint64_t maxRaw = 0, maxOut = 0;
  for (const BenchFile& f : files) {
    maxRaw = std::max(maxRaw, f.rawSize);
    maxOut = std::max(maxOut, f.OutputBytes());
  }
  g_scratch.target.assign(std::max(maxRaw, maxOut), 0);
  g_scratch.source.assign(maxOut, 1);
  g_scratch.copy.assign(maxOut, 0);
  if (inflateInit(&g_scratch.zlib) != Z_OK) return 1;
  g_scratch.deflate = libdeflate_alloc_decompressor();

  std::vector<Variant> variants = Variants();
  if (!only.empty()) {
    // Keep the named rows; without libpng the check pass compares nothing.
    std::vector<std::string> wanted;
    for (size_t from = 0; from <= only.size();) {
      size_t comma = std::min(only.find(',', from), only.size());
      wanted.push_back(only.substr(from, comma - from));
      from = comma + 1;
    }
    std::erase_if(variants, [&](const Variant& v) {
      return std::find(wanted.begin(), wanted.end(), v.name) == wanted.end();
    });
  }

  // Check pass: who refuses what, and who agrees with libpng.
  std::vector<bool> usable(files.size(), true);
  std::map<std::string, std::vector<std::string>> refusals;
  std::map<std::string, std::pair<int, int>> agreement;  // name -> (same, compared)
  std::pair<int, int> identity{0, 0};                    // ours against its reference path
  std::vector<std::string> identityFailures;
  auto indexOf = [&](const char* name) {
    size_t k = 0;
    while (k < variants.size() && std::strcmp(variants[k].name, name) != 0) ++k;
    return k;
  };
  const size_t fast = indexOf("ours"), reference = indexOf("ours (reference path)");
  const size_t libpng = indexOf("libpng");
  for (size_t i = 0; check && i < files.size(); ++i) {
    std::vector<uint64_t> hashes(variants.size(), 0), bitmapHashes(variants.size(), 1);
    std::vector<bool> comparable(variants.size(), false);
    for (size_t v = 0; v < variants.size(); ++v) {
      Output out;
      out.keep = variants[v].kind == Kind::Decode;
      if (!variants[v].run(files[i], &out)) {
        refusals[variants[v].name].push_back(files[i].path);
        if (variants[v].kind != Kind::Copy) usable[i] = false;
        continue;
      }
      bitmapHashes[v] = Fnv1a(out.pixels);
      if (out.packed && out.pixels.size() == files[i].OutputBytes()) {
        hashes[v] = bitmapHashes[v];
        comparable[v] = true;
      }
    }
    // Our two paths must make the same bitmap bytes, whatever the layout.
    if (fast < variants.size() && reference < variants.size()) {
      identity.second++;
      if (bitmapHashes[fast] == bitmapHashes[reference]) {
        identity.first++;
      } else if (identityFailures.size() < 10) {
        identityFailures.push_back(files[i].path);
      }
    }
    // 16-bit samples become 8 bits by different rules (libpng strips the low
    // byte; others may round), so only 8-bit and smaller files are compared.
    if (libpng < variants.size() && comparable[libpng] && files[i].depth <= 8) {
      for (size_t v = 0; v < variants.size(); ++v) {
        if (v == libpng || !comparable[v]) continue;
        auto& a = agreement[std::string(variants[v].name) + (files[i].Rgb() ? " RGB8" : " RGBA8")];
        a.second++;
        if (hashes[v] == hashes[libpng]) a.first++;
      }
    }
  }
  for (const auto& [name, paths] : refusals) {
    std::fprintf(stderr, "decode_bench: %s refused %zu files (left out of every group):\n",
                 name.c_str(), paths.size());
    for (size_t k = 0; k < paths.size() && k < 10; ++k)
      std::fprintf(stderr, "  %s\n", paths[k].c_str());
  }
  for (const auto& [name, a] : agreement)
    std::fprintf(stderr, "decode_bench: %s output equals libpng's on %d of %d files\n",
                 name.c_str(), a.first, a.second);
  if (identity.second)
    std::fprintf(stderr,
                 "decode_bench: ours makes the same bitmap bytes as its reference path on %d of "
                 "%d files\n",
                 identity.first, identity.second);
  for (const std::string& path : identityFailures)
    std::fprintf(stderr, "  differs: %s\n", path.c_str());

  // Timed passes: seconds[v][i][r].
  std::vector<std::vector<std::vector<double>>> seconds(
      variants.size(), std::vector<std::vector<double>>(files.size()));
  for (int r = 0; r < repetitions; ++r) {
    for (size_t v = 0; v < variants.size(); ++v) {
      double total = 0;
      for (size_t i = 0; i < files.size(); ++i) {
        if (!usable[i]) continue;
        double s;
        if (variants[v].timeItself) {
          s = std::max(0.0, variants[v].timeItself(files[i]));
        } else {
          auto start = std::chrono::steady_clock::now();
          variants[v].run(files[i], nullptr);
          auto stop = std::chrono::steady_clock::now();
          s = std::chrono::duration<double>(stop - start).count();
        }
        seconds[v][i].push_back(s);
        total += s;
      }
      std::fprintf(stderr, "decode_bench: repetition %d/%d %-14s %8.2f s\n", r + 1, repetitions,
                   variants[v].name, total);
    }
  }

  // Results: one line per (variant, group), the median over repetitions.
  std::ofstream tsv(outPath);
  tsv << "kind\tvariant\tnote\tgroup\tfiles\tmpixels\tout_mb\traw_mb\tin_mb\tmedian_s\tmb_per_s"
         "\tmin_s\tmax_s\n";
  for (size_t v = 0; v < variants.size(); ++v) {
    for (const Group& g : Groups()) {
      std::vector<double> perRep(repetitions, 0);
      uint64_t count = 0, pixels = 0, out = 0, raw = 0, in = 0;
      for (size_t i = 0; i < files.size(); ++i) {
        if (!usable[i] || !g.contains(files[i])) continue;
        ++count;
        pixels += files[i].Pixels();
        out += files[i].OutputBytes();
        raw += files[i].rawSize;
        in += files[i].bytes.size();
        for (int r = 0; r < repetitions; ++r) perRep[r] += seconds[v][i][r];
      }
      if (count == 0) continue;
      double median = Median(perRep);
      double lo = *std::min_element(perRep.begin(), perRep.end());
      double hi = *std::max_element(perRep.begin(), perRep.end());
      char line[512];
      std::snprintf(line, sizeof line,
                    "%s\t%s\t%s\t%s\t%llu\t%.3f\t%.3f\t%.3f\t%.3f\t%.6f\t%.1f\t%.6f\t%.6f\n",
                    KindName(variants[v].kind), variants[v].name, variants[v].note, g.name,
                    static_cast<unsigned long long>(count), pixels / 1e6, out / 1e6, raw / 1e6,
                    in / 1e6, median, out / 1e6 / median, lo, hi);
      tsv << line;
    }
  }
  if (!perFilePath.empty()) {
    std::ofstream pf(perFilePath);
    pf << "path\twidth\theight\tdepth\tctype\tinterlace";
    for (const Variant& v : variants) pf << '\t' << v.name;
    pf << '\n';
    for (size_t i = 0; i < files.size(); ++i) {
      if (!usable[i]) continue;
      const BenchFile& f = files[i];
      pf << f.path << '\t' << f.width << '\t' << f.height << '\t' << int(f.depth) << '\t'
         << int(f.colorType) << '\t' << int(f.interlace);
      for (size_t v = 0; v < variants.size(); ++v) pf << '\t' << Median(seconds[v][i]);
      pf << '\n';
    }
  }
  inflateEnd(&g_scratch.zlib);
  libdeflate_free_decompressor(g_scratch.deflate);
  return 0;
}
