#pragma once

// Packs a text of at most 255 bytes into the About block that
// UnpackAboutText (app/about_text.h) reads: the length byte, then a bit
// stream written least significant bit first. A text of one repeated byte
// (or none) takes the fill form; any other text a prefix code built from its
// byte frequencies, the tree in preorder, then the codes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int ABOUT_PACK_OK = 0;
inline constexpr int ABOUT_PACK_TOO_LONG =
    1;  // more than 255 bytes: the length byte cannot hold it

inline constexpr size_t ABOUT_PACK_MAX_LENGTH = 255;

// Replaces block by the packed text. On ABOUT_PACK_TOO_LONG block is left
// empty.
int AboutPack(std::span<const uint8_t> text, std::vector<uint8_t>* block);

// Writes block as a C++ source defining ABOUT_BLOCK and ABOUT_BLOCK_SIZE
// (app/about_block.h); origin names the text in the file's heading comment.
std::vector<char> AboutPackSource(std::span<const uint8_t> block, const char* origin);
