#pragma once

// The row converters' SIMD forms, each giving exactly its reference
// converter's bytes (png_row_converters.cpp) and writing no more of them.
// Each file is compiled for its instruction set alone (png/CMakeLists.txt)
// and its forms run only where the processor has it (PngRowKernelsFor).

#include <cstdint>

#if defined(QUORVEL_PNG_ROWS_SSSE3)
// RowRgbToBgr, RowRgbaToBgra, RowFirstOfTwo, RowFirstOfFour, RowRgb16ToBgr
// and RowRgba16ToBgra.
uint32_t RowRgbToBgrSsse3(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgbaToBgraSsse3(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowFirstOfTwoSsse3(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowFirstOfFourSsse3(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgb16ToBgrSsse3(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgba16ToBgraSsse3(const uint8_t* source, uint32_t count, uint8_t* destination);
#endif

#if defined(QUORVEL_PNG_ROWS_AVX2)
// RowFirstOfTwo, RowFirstOfFour, RowRgbaToBgra and RowRgba16ToBgra.
uint32_t RowFirstOfTwoAvx2(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowFirstOfFourAvx2(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgbaToBgraAvx2(const uint8_t* source, uint32_t count, uint8_t* destination);
uint32_t RowRgba16ToBgraAvx2(const uint8_t* source, uint32_t count, uint8_t* destination);
#endif
