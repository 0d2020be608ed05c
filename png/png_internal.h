#pragma once

// What the decoder's source files and its tests share. Not for callers
// outside png/ (except tests, fuzz targets and benchmarks).

#include <cstddef>
#include <cstdint>

#include "platform/kernel_table.h"
#include "platform/platform_bitmap.h"
#include "png/png_decoder.h"
#include "png/png_pixel_format.h"

// ---- Record support (png_record.cpp) -------------------------------------

// Heap blocks of the decoder: uncleared, or null.
void* PngAlloc(size_t bytes);
void PngFree(void* block);

// A heap block of the decoder that goes back on every path.
struct PngWorkBlock {
  uint8_t* bytes = nullptr;
  explicit PngWorkBlock(size_t size) : bytes(static_cast<uint8_t*>(PngAlloc(size))) {}
  ~PngWorkBlock() { PngFree(bytes); }
  PngWorkBlock(const PngWorkBlock&) = delete;
  PngWorkBlock& operator=(const PngWorkBlock&) = delete;
};
// Clears `count` bytes.
void PngZeroFill(void* start, size_t count);

// PngLoadFile without the file: copies `size` bytes of an in-memory file into
// a block of the record's own and runs the chunk walk, with the same states,
// results and errors. For fuzz targets, benchmarks and tests.
int PngLoadMemory(PngDecoder* decoder, const uint8_t* data, uint32_t size);

// ---- Chunk walk (png_chunks.cpp) -----------------------------------------

inline constexpr uint32_t PNG_CHUNK_ANCILLARY = 0;
inline constexpr uint32_t PNG_CHUNK_IHDR = 1;
inline constexpr uint32_t PNG_CHUNK_PLTE = 2;
inline constexpr uint32_t PNG_CHUNK_IDAT = 3;
inline constexpr uint32_t PNG_CHUNK_IEND = 4;
inline constexpr uint32_t PNG_CHUNK_OTHER_CRITICAL = 5;

struct PngChunkInfo {
  uint32_t kind;
  uint32_t length;
  uint32_t crc;  // read, never compared
};

// 1 when the chunk at `cursor` lies wholly inside the file, with `info` filled.
int PngReadChunk(const PngDecoder* decoder, PngChunkInfo* info);
int PngParseChunks(PngDecoder* decoder);

// ---- Inflate (png_inflate.cpp, png_huffman.cpp) ----------------------------

// Inflates the IDAT stream into rawData (rawSize bytes). 1 or 0; every
// failure leaves PNG_ERROR_CORRUPT. Every kernel reads the same streams to
// the same bytes and failures.
using PngInflateKernel = int (*)(PngDecoder* decoder);

// The inflate kernels the features allow, best first
// (png_inflate_fast.cpp): "bmi2" and "fast", the lookup-table steps built
// with and without BMI2's shifts, and "reference" (png_inflate.cpp, one bit
// at a time).
using PngInflateKernels = KernelTable<PngInflateKernel, 3>;
PngInflateKernels PngInflateKernelsFor(CpuFeatures features);

// The reference kernel, the table's last.
int PngInflate(PngDecoder* decoder);
// The best kernel of the processor's features: what PngDecode runs.
int PngInflateFast(PngDecoder* decoder);

// PngDecode with the inflate kernel of the caller's choice, through the same
// allocation and state rules.
int PngDecodeWith(PngDecoder* decoder, PngInflateKernel inflate);

// ---- Geometry (png_geometry.cpp) -------------------------------------------

// rawSize of the record, or more than 0xFFFFFFFF when it does not fit in 32
// bits (PngDecode then refuses with PNG_ERROR_OUT_OF_MEMORY).
uint64_t PngRawSize64(const PngDecoder* decoder);
// The same size in 32 bits, or 0 when it does not fit (no image that fits has
// a raw size of 0: every row carries a filter byte).
uint32_t PngRawSize(const PngDecoder* decoder);

// ---- Rows and bitmap (rows/png_unfilter.cpp, png_bitmap.cpp) ---------------

// What a DIB header can describe: biWidth and -biHeight are signed 32-bit,
// biSizeImage is a 32-bit byte count.
inline constexpr uint32_t PNG_DIB_MAX_DIMENSION = 0x7FFFFFFFu;
inline constexpr uint64_t PNG_DIB_MAX_BYTES = 0xFFFFFFFFu;

// Undoes the filters of every row in rawData and writes the rows, converted
// by `format` (one of the fifteen codes, the one of the decoder's pair), into
// `bits`: height rows of `stride` bytes, top row first. 1, or 0 for a filter
// type above 4, a format or layout that does not fit the decoder, or working
// memory that cannot be had. Never touches `error` or `state`.
int PngUnfilterRows(const PngDecoder* decoder, void* bits, uint32_t format);

// Reconstructs one row of n bytes from `raw` into `out`, with the row above
// in `prev` (null for the first row of the image or of a pass, where up and
// upleft are 0) and the filter distance d. Returns the reconstructed row:
// `raw` itself for None, `out` for the others, null for a filter type above
// 4. Every sum is mod 256. `out` has room for n + 8 bytes; `raw` and `prev`
// are read only inside their n bytes.
using PngUnfilterRoutine = const uint8_t* (*)(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                              uint8_t* out, uint32_t n, uint32_t d);
using PngScatterRoutine = void (*)(int pass, uint32_t outputBitsPerPixel, uint32_t stride,
                                   const uint8_t* passRow, uint32_t count, uint8_t* destination);

// Reconstructs two consecutive rows of n bytes that both have filter type
// `type` (the walk passes 3, Average, and 4, Paeth): raw0 under `prev`
// (never null) into out0, then raw1 under out0 into out1. The same bytes as
// two calls of a PngUnfilterRoutine, for None rows copied into out0 and
// out1, which have room for n + 8 bytes each and are neither `prev` nor
// each other. Filter types above 4 leave the rows as they were.
using PngUnfilterPairRoutine = void (*)(uint8_t type, const uint8_t* raw0, const uint8_t* raw1,
                                        const uint8_t* prev, uint8_t* out0, uint8_t* out1,
                                        uint32_t n, uint32_t d);

// The routines the walk over rawData calls: how a row is unfiltered, which
// converter a format code selects (never null for one of the fifteen codes),
// how a converted pass row of 8 or more bits a pixel is placed, and how two
// Average or two Paeth rows in a row are unfiltered together (null: one row
// at a time).
struct PngRowPath {
  PngUnfilterRoutine unfilter;
  PngRowConverter (*converter)(PngPixelFormat format);
  PngScatterRoutine scatterBytes;
  PngUnfilterPairRoutine pair;
};

// PngUnfilterRows over the routines of `path`. PngUnfilterRows takes the
// best row kernel of the processor; PngUnfilterRowsReference the reference
// routines, byte by byte. All give the same bitmap bytes and results.
int PngUnfilterRowsWith(const PngDecoder* decoder, void* bits, uint32_t format,
                        const PngRowPath* path);
int PngUnfilterRowsReference(const PngDecoder* decoder, void* bits, uint32_t format);
const uint8_t* PngUnfilterRowReference(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                       uint8_t* out, uint32_t n, uint32_t d);

// One kernel of the row walk: its row routines, and the Paeth predictor of
// its lanes for `count` triples.
struct PngRowKernel {
  PngRowPath path;
  void (*paethPredictMany)(const uint8_t* left, const uint8_t* up, const uint8_t* upLeft,
                           uint8_t* out, size_t count);
};
// The reference kernel (rows/png_unfilter.cpp): the filters byte by byte, no pair
// routine, the plain Paeth rule.
extern const PngRowKernel PNG_ROW_KERNEL_REFERENCE;

// The row kernels the features allow, best first (rows/png_unfilter_fast.cpp):
// - "sse4.1": the Paeth lanes built for SSE4.1, the SSSE3 converters;
// - "ssse3": the base lanes, the SSSE3 converters;
// - "fast": the base lanes (SSE2 where the compiler targets it, as it does
//   on every x86-64), converters that move whole pixels;
// - "reference".
using PngRowKernels = KernelTable<const PngRowKernel*, 4>;
PngRowKernels PngRowKernelsFor(CpuFeatures features);

// The Paeth predictor without branches: equal to the rule (left when pa <=
// pb and pa <= pc, else up when pb <= pc, else upleft) for all 2^24 inputs.
uint8_t PngPaethPredictBranchFree(uint8_t left, uint8_t up, uint8_t upLeft);

// Bytes of one bitmap row: ceil(width * outputBitsPerPixel / 8) rounded up
// to a multiple of 4, the DIB rule (width * bits + 31) / 32 * 4.
uint64_t PngBitmapStride(uint32_t width, uint32_t outputBitsPerPixel);

// Place the converted row of Adam7 pass `pass` (1..7), `count` bytes, into
// its image row `destination` of `stride` bytes. The sub-byte routines OR
// into a cleared row; none writes at `stride` or beyond.
void PngScatter1Bit(int pass, uint32_t outputBitsPerPixel, uint32_t stride, const uint8_t* passRow,
                    uint32_t count, uint8_t* destination);
void PngScatter4Bit(int pass, uint32_t outputBitsPerPixel, uint32_t stride, const uint8_t* passRow,
                    uint32_t count, uint8_t* destination);
void PngScatterBytes(int pass, uint32_t outputBitsPerPixel, uint32_t stride, const uint8_t* passRow,
                     uint32_t count, uint8_t* destination);

// Fills the 40-byte header and the colour table for the decoder's image and
// stores its default format code. The whole table is cleared first, so
// entries that no grey level or PLTE entry fills are black. Always 1.
int PngBuildBitmapInfo(const PngDecoder* decoder, PlatformBitmapInfo* info, uint32_t* format);
