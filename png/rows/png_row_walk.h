#pragma once

// The walk over rawData that unfilters every row and converts it into the
// bitmap (png_row_walk.cpp), and the kernels it runs (png_row_kernels.cpp).

#include <cstddef>
#include <cstdint>

#include "platform/cpu_features.h"
#include "platform/kernel_table.h"
#include "png/png_decoder.h"
#include "png/png_pixel_format.h"

// The filter types, a row's first byte in rawData.
constexpr uint8_t PNG_ROW_FILTER_NONE = 0;
constexpr uint8_t PNG_ROW_FILTER_SUB = 1;
constexpr uint8_t PNG_ROW_FILTER_UP = 2;
constexpr uint8_t PNG_ROW_FILTER_AVERAGE = 3;
constexpr uint8_t PNG_ROW_FILTER_PAETH = 4;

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

// Reconstructs four consecutive rows of n bytes of type `type`: raw[i] into
// out[i], each under the one before and out[0] under `prev` (never null).
// The same bytes as four calls of a PngUnfilterRoutine; the out rows are
// neither `prev` nor each other.
using PngUnfilterQuadRoutine = void (*)(uint8_t type, const uint8_t* const raw[4],
                                        const uint8_t* prev, uint8_t* const out[4], uint32_t n,
                                        uint32_t d);

// The routines the walk over rawData calls: how a row is unfiltered, which
// converter a format code selects (never null for one of the fifteen codes),
// how a converted pass row of 8 or more bits a pixel is placed, and how two
// Average or two Paeth rows in a row are unfiltered together (null: one row
// at a time).
//
// unfilterSwapped and pairSwapped, where a path has them (both or
// neither), and quadSwapped, where a path has it, unfilter 8-bit RGB and
// RGBA rows (distance 3 or 4) into their bitmap rows at once: the raw row is
// read with red and blue exchanged in every pixel, the row above is a
// result (exchanged already), and the row comes out as the converter would
// make it, written into `out` for every filter type, None included; they
// write exactly n bytes, so `out` may be the bitmap's row itself. Null for
// other distances.
struct PngRowPath {
  PngUnfilterRoutine unfilter;
  PngRowConverter (*converter)(PngPixelFormat format);
  PngScatterRoutine scatterBytes;
  PngUnfilterPairRoutine pair;
  PngUnfilterRoutine unfilterSwapped;
  PngUnfilterPairRoutine pairSwapped;
  PngUnfilterQuadRoutine quadSwapped;
};

// PngUnfilterRows over the routines of `path`. PngUnfilterRows takes the
// best row kernel of the processor; PngUnfilterRowsReference the reference
// routines, byte by byte. All give the same bitmap bytes and results.
int PngUnfilterRowsWith(const PngDecoder* decoder, void* bits, uint32_t format,
                        const PngRowPath* path);
int PngUnfilterRowsReference(const PngDecoder* decoder, void* bits, uint32_t format);

// PngUnfilterRowsWith into rows that lie `pitch` bytes apart: row y of the
// picture (0 the top) starts at top + y * pitch. A top-down bitmap passes
// its first row and its stride; a bottom-up grid its last row and minus its
// row bytes. 0 as PngUnfilterRowsWith, and for a pitch shorter than the
// format's stride.
int PngUnfilterRowsTo(const PngDecoder* decoder, uint8_t* top, ptrdiff_t pitch, uint32_t format,
                      const PngRowPath* path);

// The walk of an image into rows `pitch` apart, as PngUnfilterRowsTo makes
// them, a band at a time: the rows are unfiltered (and an interlaced
// image's pass rows placed) as the inflate delivers their bytes, while those
// are still in cache, and the stream never needs to lie whole in memory.
// The same bytes in the picture as PngUnfilterRowsTo over the same stream;
// PngUnfilterRowsTo is this walk over the whole of rawData at once.
class PngRowBandWalk {
 public:
  PngRowBandWalk() = default;
  PngRowBandWalk(const PngRowBandWalk&) = delete;
  PngRowBandWalk& operator=(const PngRowBandWalk&) = delete;
  ~PngRowBandWalk();

  // PngUnfilterRowsTo's checks of the image, the format and the pitch, and
  // the row buffers: 1, or 0 where it would refuse. The rows of an
  // interlaced image of fewer than 8 bits a pixel are cleared here.
  int Begin(const PngDecoder* decoder, uint8_t* top, ptrdiff_t pitch, uint32_t format,
            const PngRowPath* path);
  // Unfilters every row not made yet that lies whole before stream offset
  // `end`, from the stream's bytes at `bytes`, the one at offset `base`
  // first (base at most NextRowOffset()). 1, or 0 for a filter type above 4,
  // for a base past NextRowOffset() and before a successful Begin.
  int Advance(const uint8_t* bytes, uint64_t base, uint64_t end);
  // Whether the walk can gather the pixels of passes 1 to 5 below their
  // rows until pass 6 (PlaceGathered), so that each even row is written
  // once: an interlaced image of swapped rows, 2 x 2 or larger. A walk that
  // gathers and then fails leaves gathered pixels in rows they do not
  // belong to, so the caller lets it (before the first Advance) where a
  // failure's rows are not used, or where no row can fail.
  bool CanGather() const;
  void AllowGathering() { gathers_ = CanGather(); }
  // The stream offset of the first row not made yet (the stream's end once
  // every row is made): every byte before it may go.
  uint64_t NextRowOffset() const {
    return passStart_ + uint64_t{next_} * (uint64_t{rowLength_} + 1);
  }

 private:
  // From pass `pass` on, the first pass the image holds (past the last: the
  // walk is done).
  void EnterPass(int pass);
  // Rows next_ to last - 1 of the current pass, from `in`.
  int WalkPass(const uint8_t* in, uint32_t last);
  // Places row `row` of passes 1 to 6, for image row y, where the walk
  // gathers.
  void PlaceGathered(const uint8_t* row, uint32_t y) const;

  PngUnfilterRoutine unfilter_ = nullptr;
  PngUnfilterPairRoutine pair_ = nullptr;
  PngUnfilterQuadRoutine quad_ = nullptr;
  PngRowConverter convert_ = nullptr;
  PngScatterRoutine scatter_ = nullptr;
  bool swapped_ = false;
  bool gathers_ = false;  // passes 1 to 5 gathered below their rows
  uint8_t* top_ = nullptr;
  ptrdiff_t pitch_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bitsPerPixel_ = 0;
  uint32_t outputBitsPerPixel_ = 0;
  uint32_t stride_ = 0;
  uint32_t distance_ = 0;
  uint32_t passSet_ = 0;
  int pass_ = 0;            // 0 a plain image, 1..7 the Adam7 pass, 8 done
  uint64_t passStart_ = 0;  // stream offset of the pass's first row
  uint32_t rowLength_ = 0;  // of the pass's rows, without the filter byte
  uint32_t passHeight_ = 0;
  uint32_t next_ = 0;               // the pass's first row not made yet
  const uint8_t* above_ = nullptr;  // the row above it, null before row 0
  uint8_t* buffers_ = nullptr;      // the row slots, then the pass row
  uint8_t* passRow_ = nullptr;      // a converted pass row before its placing
  size_t slot_ = 0;
};

// The routines of the processor's best row kernel, the ones PngUnfilterRows
// runs.
const PngRowPath* PngRowPathBest();
const uint8_t* PngUnfilterRowReference(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                       uint8_t* out, uint32_t n, uint32_t d);

// One kernel of the row walk: its row routines, and the Paeth predictor of
// its lanes for `count` triples.
struct PngRowKernel {
  PngRowPath path;
  void (*paethPredictMany)(const uint8_t* left, const uint8_t* up, const uint8_t* upLeft,
                           uint8_t* out, size_t count);
};
// The reference kernel (png_unfilter_reference.cpp): the filters byte by
// byte, no pair routine, the plain Paeth rule.
extern const PngRowKernel PNG_ROW_KERNEL_REFERENCE;

// The row kernels the features allow, best first (png_row_kernels.cpp):
// - "avx2": the lanes built for AVX2, with four swapped rows at once, the
//   AVX2 converters (the SSSE3 ones for RGB rows);
// - "sse4.1": the Paeth lanes built for SSE4.1, the SSSE3 converters;
// - "ssse3": the base lanes, the SSSE3 converters;
// - "fast": the base lanes (SSE2 where the compiler targets it, as it does
//   on every x86-64), converters that move whole pixels;
// - "reference".
using PngRowKernels = KernelTable<const PngRowKernel*, 5>;
PngRowKernels PngRowKernelsFor(CpuFeatures features);

// The Paeth predictor without branches: equal to the rule (left when pa <=
// pb and pa <= pc, else up when pb <= pc, else upleft) for all 2^24 inputs.
// Inline, so that the fast kernels' files each build it into their loops.
inline uint8_t PngPaethPredictBranchFree(uint8_t left, uint8_t up, uint8_t upLeft) {
  // pa = |up - upLeft|, pb = |left - upLeft|, pc = |left + up - 2 upLeft|;
  // left when pa <= pb and pa <= pc, else up when pb <= pc, else upLeft.
  // The choices become masks instead of branches.
  const int32_t a = left;
  const int32_t b = up;
  const int32_t c = upLeft;
  const int32_t p = b - c;
  const int32_t q = a - c;
  const int32_t r = p + q;
  const int32_t pa = (p ^ (p >> 31)) - (p >> 31);
  const int32_t pb = (q ^ (q >> 31)) - (q >> 31);
  const int32_t pc = (r ^ (r >> 31)) - (r >> 31);
  const int32_t notA = -static_cast<int32_t>((pa > pb) | (pa > pc));
  const int32_t useC = -static_cast<int32_t>(pb > pc);
  const int32_t bc = (c & useC) | (b & ~useC);
  return static_cast<uint8_t>((bc & notA) | (a & ~notA));
}

// Place the converted row of Adam7 pass `pass` (1..7), `count` bytes, into
// its image row `destination` of `stride` bytes. The sub-byte routines OR
// into a cleared row; none writes at `stride` or beyond.
void PngScatter1Bit(int pass, uint32_t outputBitsPerPixel, uint32_t stride, const uint8_t* passRow,
                    uint32_t count, uint8_t* destination);
void PngScatter4Bit(int pass, uint32_t outputBitsPerPixel, uint32_t stride, const uint8_t* passRow,
                    uint32_t count, uint8_t* destination);
void PngScatterBytes(int pass, uint32_t outputBitsPerPixel, uint32_t stride, const uint8_t* passRow,
                     uint32_t count, uint8_t* destination);
