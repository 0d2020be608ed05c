#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Decodes a PNG held in memory with Wuffs: RGBA8, or RGB8 when rgb is set.
// Returns 1 and *pixels, valid until the next call, on success; 0 otherwise.
// One thread at a time: the buffers are kept from call to call.
int WuffsPeerDecode(const uint8_t* data, size_t size, int rgb, const uint8_t** pixels,
                    uint32_t* width, uint32_t* height);

#ifdef __cplusplus
}
#endif
