// The row kernels: which routines each is made of, and the table of them
// by instruction set, best first and the reference last. The product runs
// the best kernel of the probed set; tests and fuzzers run every kernel the
// machine allows. The routines themselves are in the files of their forms
// (png_row_kernels.h, png_unfilter_reference.cpp).

#include "png/rows/png_row_kernels.h"

#include "png/png_pixel_format.h"
#include "png/rows/png_row_converters_simd.h"
#include "png/rows/png_row_walk.h"

// The SSSE3 converters are in a file built for SSSE3 alone, the AVX2 ones
// in one built for AVX2 (png/CMakeLists.txt); the sse4.1 and avx2 kernels
// take the SSSE3 converters where AVX2 has none.
#if defined(QUORVEL_PNG_ROWS_SSSE3) && defined(__SSE2__)
#define QUORVEL_HAVE_SSSE3_ROWS 1
#endif
#if defined(QUORVEL_PNG_ROWS_SSE41) && defined(QUORVEL_HAVE_SSSE3_ROWS)
#define QUORVEL_HAVE_SSE41_ROWS 1
#endif
#if defined(QUORVEL_HAVE_SSE41_ROWS) && defined(QUORVEL_PNG_ROWS_AVX2_LANES)
#define QUORVEL_HAVE_AVX2_ROWS 1
#endif

namespace {

// The converters of the fast kernels: the reference's, but for the two
// that swap red and blue, which move whole pixels; with SSSE3 those are one
// shuffle a block.
PngRowConverter FastConverter(PngPixelFormat format) {
  const PngRowConverter reference = PngConverterTable[format & 0xFF];
  return reference == RowRgbaToBgra ? RowRgbaToBgraFast : reference;
}

#if defined(QUORVEL_HAVE_SSSE3_ROWS)
PngRowConverter Ssse3Converter(PngPixelFormat format) {
  const PngRowConverter reference = PngConverterTable[format & 0xFF];
  if (reference == RowRgbaToBgra) return RowRgbaToBgraSsse3;
  if (reference == RowRgbToBgr) return RowRgbToBgrSsse3;
  if (reference == RowFirstOfTwo) return RowFirstOfTwoSsse3;
  if (reference == RowFirstOfFour) return RowFirstOfFourSsse3;
  if (reference == RowRgb16ToBgr) return RowRgb16ToBgrSsse3;
  if (reference == RowRgba16ToBgra) return RowRgba16ToBgraSsse3;
  return reference;
}
#endif

#if defined(QUORVEL_HAVE_AVX2_ROWS)
// The AVX2 converters where a 32-byte step serves; the 3-byte pixels of
// the RGB rows cross the halves of a 32-byte register, and keep SSSE3's.
PngRowConverter Avx2Converter(PngPixelFormat format) {
  const PngRowConverter reference = PngConverterTable[format & 0xFF];
  if (reference == RowRgbaToBgra) return RowRgbaToBgraAvx2;
  if (reference == RowFirstOfTwo) return RowFirstOfTwoAvx2;
  if (reference == RowFirstOfFour) return RowFirstOfFourAvx2;
  if (reference == RowRgba16ToBgra) return RowRgba16ToBgraAvx2;
  return Ssse3Converter(format);
}
#endif

constexpr PngRowKernel FAST_KERNEL = {
    {png_rows_fast::UnfilterRowFastImpl, FastConverter, PngScatterBytesFast,
     png_rows_fast::RowPairFastImpl, png_rows_fast::UnfilterRowSwappedImpl,
     png_rows_fast::RowPairSwappedImpl, nullptr},
    png_rows_fast::PaethPredictMany};
#if defined(QUORVEL_HAVE_SSSE3_ROWS)
constexpr PngRowKernel SSSE3_KERNEL = {
    {png_rows_fast::UnfilterRowFastImpl, Ssse3Converter, PngScatterBytesFast,
     png_rows_fast::RowPairFastImpl, png_rows_fast::UnfilterRowSwappedImpl,
     png_rows_fast::RowPairSwappedImpl, nullptr},
    png_rows_fast::PaethPredictMany};
#endif
#if defined(QUORVEL_HAVE_SSE41_ROWS)
constexpr PngRowKernel SSE41_KERNEL = {
    {png_rows_sse41::UnfilterRowFastImpl, Ssse3Converter, PngScatterBytesFast,
     png_rows_sse41::RowPairFastImpl, png_rows_sse41::UnfilterRowSwappedImpl,
     png_rows_sse41::RowPairSwappedImpl, nullptr},
    png_rows_sse41::PaethPredictMany};
#endif

#if defined(QUORVEL_HAVE_AVX2_ROWS)
constexpr PngRowKernel AVX2_KERNEL = {
    {png_rows_avx2::UnfilterRowFastImpl, Avx2Converter, PngScatterBytesFast,
     png_rows_avx2::RowPairFastImpl, png_rows_avx2::UnfilterRowSwappedImpl,
     png_rows_avx2::RowPairSwappedImpl, png_rows_avx2::RowQuadSwappedImpl},
    png_rows_avx2::PaethPredictMany};
#endif

constexpr KernelEntry<const PngRowKernel*> ROW_KERNELS[] = {
#if defined(QUORVEL_HAVE_AVX2_ROWS)
    {"avx2", CPU_FEATURE_AVX2 | CPU_FEATURE_SSE41 | CPU_FEATURE_SSSE3, &AVX2_KERNEL},
#endif
#if defined(QUORVEL_HAVE_SSE41_ROWS)
    {"sse4.1", CPU_FEATURE_SSE41 | CPU_FEATURE_SSSE3, &SSE41_KERNEL},
#endif
#if defined(QUORVEL_HAVE_SSSE3_ROWS)
    {"ssse3", CPU_FEATURE_SSSE3, &SSSE3_KERNEL},
#endif
    {"fast", 0, &FAST_KERNEL},
    {"reference", 0, &PNG_ROW_KERNEL_REFERENCE},
};

}  // namespace

PngRowKernels PngRowKernelsFor(CpuFeatures features) {
  return KernelsAllowed<5>(ROW_KERNELS, features);
}

const PngRowPath* PngRowPathBest() {
  static const PngRowKernel* const best = PngRowKernelsFor(CpuFeaturesProbed()).Best().kernel;
  return &best->path;
}
