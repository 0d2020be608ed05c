#pragma once

// The About text as the program keeps it: a length byte and a bit stream,
// read least significant bit first, holding either one byte value to repeat
// (the fill form) or a prefix-code tree in preorder followed by the codes of
// the text (the tree form). UnpackAboutText turns the block into plain text
// in AboutText once, at start; nothing here touches the heap.
//
//   block:  [L]  [form:1] ...
//   fill:   form 1, value:8                      -> value repeated L times
//   tree:   form 0, root's two subtrees, L codes  (root has no bit of its own)
//   node:   1 value:8  (leaf)  |  0 first second  (inner)

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int ABOUT_OK = 0;
inline constexpr int ABOUT_ERROR_TRUNCATED = 1;  // a read would pass the end of the block
inline constexpr int ABOUT_ERROR_TREE = 2;       // the tree needs more nodes than the pool has

// 255 text bytes and the zero byte that always follows them.
inline constexpr size_t ABOUT_TEXT_CAPACITY = 256;
// A full tree over all 256 byte values: 256 leaves and 255 inner nodes.
inline constexpr uint32_t ABOUT_NODE_POOL_SIZE = 511;

// The unpacked text, zero-terminated; empty until UnpackAboutText succeeds.
extern char AboutText[ABOUT_TEXT_CAPACITY];

// Position in the packed bytes (the bytes behind the length byte).
struct BitReader {
  const uint8_t* data = nullptr;
  uint32_t size = 0;     // bytes at data
  uint32_t bytePos = 0;  // 0 .. size
  uint32_t bitPos = 0;   // 0 .. 7, next bit of data[bytePos]
  bool overrun = false;  // a read asked for bits past the end; it read zeros
};

// A node of the code tree; children are pool indices, and 0 (the root, which
// is nobody's child) means none. A node without children is a leaf.
struct CodeNode {
  uint16_t first = 0;   // followed on a 0 bit
  uint16_t second = 0;  // followed on a 1 bit
  uint8_t value = 0;    // the byte of a leaf
};

// Reads width (1 .. 8) bits, the first one read being the least significant.
uint32_t AboutReadBits(BitReader* reader, uint32_t width);

// Reads the subtree rooted at pool[node]. The root (node 0) is inner without
// a bit of its own; an inner node takes the next two free nodes as its
// children before either subtree is read. Stops with ABOUT_ERROR_TREE when
// the pool would overflow, which also bounds the depth of the recursion
// (every inner level uses two nodes), and with ABOUT_ERROR_TRUNCATED when
// the bits run out.
int BuildCodeTree(uint32_t node, std::span<CodeNode> pool, uint32_t* nextFree, BitReader* reader);

// Walks from the root pool[0] to a leaf, one bit per inner node.
uint8_t DecodeSymbol(std::span<const CodeNode> pool, BitReader* reader);

// Unpacks a block of size bytes into AboutText. On any result other than
// ABOUT_OK the text is left empty.
int UnpackAboutText(const uint8_t* block, size_t size);
