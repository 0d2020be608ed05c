#include "app/about_text.h"

#include <array>
#include <cstring>

char AboutText[ABOUT_TEXT_CAPACITY] = {};

uint32_t AboutReadBits(BitReader* reader, uint32_t width) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < width; ++i) {
    if (reader->bytePos >= reader->size) {
      reader->overrun = true;
      return value;
    }
    const uint32_t bit = (reader->data[reader->bytePos] >> reader->bitPos) & 1u;
    value |= bit << i;
    if (++reader->bitPos == 8) {
      reader->bitPos = 0;
      ++reader->bytePos;
    }
  }
  return value;
}

int BuildCodeTree(uint32_t node, std::span<CodeNode> pool, uint32_t* nextFree, BitReader* reader) {
  if (node != 0) {
    const uint32_t leaf = AboutReadBits(reader, 1);
    if (leaf != 0) {
      pool[node].value = static_cast<uint8_t>(AboutReadBits(reader, 8));
      pool[node].first = 0;
      pool[node].second = 0;
      return reader->overrun ? ABOUT_ERROR_TRUNCATED : ABOUT_OK;
    }
    if (reader->overrun) return ABOUT_ERROR_TRUNCATED;
  }
  // Each inner node takes two fresh nodes, so the children's indices exceed
  // their parent's and the depth stays below pool.size() / 2.
  if (*nextFree > pool.size() || pool.size() - *nextFree < 2) return ABOUT_ERROR_TREE;
  const uint32_t first = *nextFree;
  *nextFree += 2;
  pool[node].first = static_cast<uint16_t>(first);
  pool[node].second = static_cast<uint16_t>(first + 1);
  const int result = BuildCodeTree(first, pool, nextFree, reader);
  if (result != ABOUT_OK) return result;
  return BuildCodeTree(first + 1, pool, nextFree, reader);
}

uint8_t DecodeSymbol(std::span<const CodeNode> pool, BitReader* reader) {
  uint32_t node = 0;
  // Children always lie further into the pool, so the walk ends within
  // pool.size() steps whatever the bits say.
  while (pool[node].first != 0) {
    const uint32_t bit = AboutReadBits(reader, 1);
    node = bit == 0 ? pool[node].first : pool[node].second;
  }
  return pool[node].value;
}

int UnpackAboutText(const uint8_t* block, size_t size) {
  std::memset(AboutText, 0, sizeof(AboutText));
  if (block == nullptr || size == 0) return ABOUT_ERROR_TRUNCATED;

  const uint32_t length = block[0];
  // The text is unpacked into a local copy first, so that a block that
  // turns out to be malformed leaves the text empty rather than half-written.
  std::array<char, ABOUT_TEXT_CAPACITY> text{};
  BitReader reader;
  reader.data = block + 1;
  reader.size = static_cast<uint32_t>(size - 1 > UINT32_MAX ? UINT32_MAX : size - 1);

  const uint32_t fill = AboutReadBits(&reader, 1);
  if (fill != 0) {
    const uint8_t value = static_cast<uint8_t>(AboutReadBits(&reader, 8));
    if (reader.overrun) return ABOUT_ERROR_TRUNCATED;
    std::memset(text.data(), value, length);
  } else {
    std::array<CodeNode, ABOUT_NODE_POOL_SIZE> pool{};
    uint32_t nextFree = 1;
    const int result = BuildCodeTree(0, pool, &nextFree, &reader);
    if (result != ABOUT_OK) return result;
    for (uint32_t i = 0; i < length; ++i) {
      text[i] = static_cast<char>(DecodeSymbol(pool, &reader));
    }
    if (reader.overrun) return ABOUT_ERROR_TRUNCATED;
  }
  std::memcpy(AboutText, text.data(), sizeof(AboutText));
  return ABOUT_OK;
}
