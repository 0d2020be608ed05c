// The About unpacker on any block, and the packer's texts back through it.
//
// Any block: the unpacker stops cleanly, the text stays zero-terminated, a
// refused block leaves it empty and a fill block gives its byte L times.
// The input as a text: packed by the build-time packer and unpacked again it
// must come back byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "app/about_text.h"
#include "tools/about_pack.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "fuzz_about_text: %s\n", what);
  abort();
}

bool TextIsEmpty() {
  for (char c : AboutText) {
    if (c != 0) return false;
  }
  return true;
}

void CheckAnyBlock(const uint8_t* data, size_t size) {
  const int result = UnpackAboutText(data, size);
  if (AboutText[ABOUT_TEXT_CAPACITY - 1] != 0) Fault("text not terminated");
  if (result != ABOUT_OK) {
    if (result != ABOUT_ERROR_TRUNCATED && result != ABOUT_ERROR_TREE) Fault("unknown result");
    if (!TextIsEmpty()) Fault("refused block left text behind");
    return;
  }
  const uint32_t length = data[0];
  for (size_t i = length; i < ABOUT_TEXT_CAPACITY; ++i) {
    if (AboutText[i] != 0) Fault("bytes after the text");
  }
  // The fill form: bit 0 of the first packed byte set, the value in the
  // next eight bits.
  if (size >= 2 && (data[1] & 1) != 0) {
    if (size < 3) Fault("a cut fill block was accepted");
    const auto value = static_cast<char>(data[1] >> 1 | (data[2] & 1) << 7);
    for (uint32_t i = 0; i < length; ++i) {
      if (AboutText[i] != value) Fault("fill text differs");
    }
  }
}

void CheckRoundTrip(const uint8_t* data, size_t size) {
  const size_t length = size < ABOUT_PACK_MAX_LENGTH ? size : ABOUT_PACK_MAX_LENGTH;
  std::vector<uint8_t> block;
  if (AboutPack(std::span<const uint8_t>(data, length), &block) != ABOUT_PACK_OK) {
    Fault("packer refused a text that fits");
  }
  if (UnpackAboutText(block.data(), block.size()) != ABOUT_OK) Fault("packed text refused");
  if (std::memcmp(AboutText, data, length) != 0) Fault("text did not come back");
  for (size_t i = length; i < ABOUT_TEXT_CAPACITY; ++i) {
    if (AboutText[i] != 0) Fault("bytes after the round-trip text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAnyBlock(data, size);
  CheckRoundTrip(data, size);
  return 0;
}
