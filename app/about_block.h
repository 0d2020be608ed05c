#pragma once

// The packed About text, generated at build time from resources/about.txt by
// tools/about_packer (library quorvel_about_block). Hand it to
// UnpackAboutText (app/about_text.h) with its size.

#include <cstddef>
#include <cstdint>

extern const uint8_t ABOUT_BLOCK[];
extern const size_t ABOUT_BLOCK_SIZE;
