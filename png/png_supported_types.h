#pragma once

// The (bit depth, colour type) pairs the decoder accepts, one 16-bit word
// each: bit depth in the high byte, colour type in the low byte, ended by
// 0xFFFF. These are exactly the pairs the PNG standard allows.

#include <cstdint>

inline constexpr uint16_t PNG_SUPPORTED_TYPES_END = 0xFFFF;

inline constexpr uint16_t PngSupportedTypes[16] = {
    0x0100,
    0x0200,
    0x0400,
    0x0800,
    0x1000,  // greyscale: 1, 2, 4, 8, 16
    0x0802,
    0x1002,  // truecolour: 8, 16
    0x0103,
    0x0203,
    0x0403,
    0x0803,  // indexed: 1, 2, 4, 8
    0x0804,
    0x1004,  // greyscale with alpha: 8, 16
    0x0806,
    0x1006,  // truecolour with alpha: 8, 16
    PNG_SUPPORTED_TYPES_END,
};
