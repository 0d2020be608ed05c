// The unpacker on blocks written by hand as bit strings, in the order the
// stream is read: a block is its length byte, then the bits, the first one
// going into bit 0 of the first packed byte. Byte values inside a bit string
// are written least significant bit first, as they are read.

#include "app/about_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Length byte, then the bits packed LSB first; spaces are for reading only.
std::vector<uint8_t> Block(uint8_t length, const char* bits) {
  std::vector<uint8_t> block{length};
  int used = 8;
  for (const char* c = bits; *c != 0; ++c) {
    if (*c == ' ') continue;
    if (used == 8) {
      block.push_back(0);
      used = 0;
    }
    if (*c == '1') block.back() = static_cast<uint8_t>(block.back() | (1u << used));
    ++used;
  }
  return block;
}

std::string Unpacked() {
  return std::string(AboutText);
}

// Everything from byte L on is zero: the terminator and no stale text.
void ExpectZeroFrom(size_t from) {
  for (size_t i = from; i < ABOUT_TEXT_CAPACITY; ++i) {
    ASSERT_EQ(AboutText[i], 0) << "byte " << i;
  }
}

// Byte values, least significant bit first.
#define B_a "10000110"  // 0x61
#define B_b "01000110"  // 0x62
#define B_x "00011110"  // 0x78
#define B_y "10011110"  // 0x79
#define B_z "01011110"  // 0x7a
#define B_Q "10001010"  // 0x51
#define B_00 "00000000"
#define B_FF "11111111"

struct UnpackCase {
  const char* name;
  uint8_t length;
  const char* bits;
  std::string text;
};

void PrintTo(const UnpackCase& c, std::ostream* os) {
  *os << c.name;
}

class AboutUnpack : public testing::TestWithParam<UnpackCase> {};

TEST_P(AboutUnpack, GivesTextAndZeroAfterIt) {
  const UnpackCase& c = GetParam();
  std::memset(AboutText, '#', sizeof(AboutText));
  const std::vector<uint8_t> block = Block(c.length, c.bits);
  ASSERT_EQ(UnpackAboutText(block.data(), block.size()), ABOUT_OK);
  EXPECT_EQ(std::string(AboutText, c.text.size()), c.text);
  ExpectZeroFrom(c.text.size());
}

const UnpackCase UNPACK_CASES[] = {
    // form 1, value 'Q': five times 'Q'
    {"FillFiveTimes", 5, "1 " B_Q, "QQQQQ"},
    {"FillEmpty", 0, "1 " B_Q, ""},
    {"FillZeroByteIsEmptyText", 3, "1 " B_00, ""},
    {"FillWholeLength", 255, "1 " B_FF, std::string(255, '\xff')},
    // form 0; root: leaf 'a', leaf 'b'; no codes
    {"TreeEmpty", 0, "0 1" B_a " 1" B_b, ""},
    // form 0; root: leaf 'a' (code 0), leaf 'b' (code 1); codes a b b a
    {"TwoLeavesOneBitCodes", 4, "0 1" B_a " 1" B_b " 0 1 1 0", "abba"},
    // the second leaf read is the one behind the 1 bit, whatever its value
    {"SecondLeafOnOneBit", 3, "0 1" B_b " 1" B_a " 0 0 1", "bba"},
    // form 0; root: leaf 'x' (0), inner (leaf 'y' (10), leaf 'z' (11)).
    // The tree takes 29 bits, so the codes z y x z start at bit 5 of the
    // fourth packed byte and the last one ends in the fifth.
    {"CodesAcrossByteBoundaries", 4, "0 1" B_x " 0 1" B_y " 1" B_z " 11 10 0 11", "zyxz"},
    // form 0; root: inner (inner (leaf 'a' 000, leaf 'b' 001), leaf 'x' 01),
    // leaf 'y' 1: codes of three lengths in one stream
    {"DeepLeftTree", 6, "0 0 0 1" B_a " 1" B_b " 1" B_x " 1" B_y " 1 000 001 01 1 01", "yabxyx"},
};

INSTANTIATE_TEST_SUITE_P(Blocks, AboutUnpack, testing::ValuesIn(UNPACK_CASES),
                         [](const testing::TestParamInfo<UnpackCase>& info) {
                           return std::string(info.param.name);
                         });

// A full tree over all 256 byte values, eight levels deep, uses every one of
// the 511 nodes; each code is the byte's own bits, most significant first.
TEST(AboutUnpackTree, FullTreeOverEveryByteFillsThePool) {
  std::string bits = "0";
  // Preorder of a complete tree of depth 8 below the root: at each level
  // below the root an inner node is a 0, each leaf 1 and its value.
  std::string tree;
  auto emit = [&](auto&& self, int depth, int prefix) -> void {
    if (depth == 8) {
      tree += '1';
      for (int i = 0; i < 8; ++i) tree += ((prefix >> i) & 1) ? '1' : '0';
      return;
    }
    if (depth != 0) tree += '0';
    self(self, depth + 1, prefix * 2);
    self(self, depth + 1, prefix * 2 + 1);
  };
  emit(emit, 0, 0);
  bits += tree;
  const uint8_t text[] = {0x00, 0xff, 0x80, 0x01, 0x5a};
  for (uint8_t byte : text) {
    for (int i = 7; i >= 0; --i) bits += ((byte >> i) & 1) ? '1' : '0';
  }
  const std::vector<uint8_t> block = Block(sizeof(text), bits.c_str());
  ASSERT_EQ(UnpackAboutText(block.data(), block.size()), ABOUT_OK);
  // The first byte is zero, so the text is compared byte by byte.
  EXPECT_EQ(std::memcmp(AboutText, text, sizeof(text)), 0);
  ExpectZeroFrom(sizeof(text));
}

struct MalformedCase {
  const char* name;
  std::vector<uint8_t> block;
  int result;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<uint8_t> Zeros(uint8_t length, size_t packed) {
  std::vector<uint8_t> block(packed + 1, 0);
  block[0] = length;
  return block;
}

// 257 leaves (values repeat): one leaf more than the pool has room for.
std::vector<uint8_t> OverfullTree() {
  std::string bits = "0";
  // A comb: every inner node's first child is a leaf, its second the rest.
  for (int i = 0; i < 255; ++i) bits += std::string("1" B_a) + "0";
  bits += std::string("1" B_a) + "1" B_b;
  return Block(1, bits.c_str());
}

class AboutUnpackMalformed : public testing::TestWithParam<MalformedCase> {};

// The block is a heap copy of exactly its size, so that a read past its end
// is caught by the address sanitizer; the text is left empty.
TEST_P(AboutUnpackMalformed, StopsCleanlyWithEmptyText) {
  const MalformedCase& c = GetParam();
  const std::vector<uint8_t> good = Block(3, "1" B_Q);
  ASSERT_EQ(UnpackAboutText(good.data(), good.size()), ABOUT_OK);
  ASSERT_EQ(Unpacked(), "QQQ");

  const std::vector<uint8_t> block(c.block);
  EXPECT_EQ(UnpackAboutText(block.empty() ? nullptr : block.data(), block.size()), c.result);
  ExpectZeroFrom(0);
}

const MalformedCase MALFORMED_CASES[] = {
    {"NoBlock", {}, ABOUT_ERROR_TRUNCATED},
    {"LengthByteOnly", {5}, ABOUT_ERROR_TRUNCATED},
    {"FillValueCutShort", Block(5, "1 1000"), ABOUT_ERROR_TRUNCATED},
    // tree cut inside the second leaf's value
    {"TreeCutShort",
     Block(2, "0 1" B_a " 1"
              "010"),
     ABOUT_ERROR_TRUNCATED},
    // ten symbols announced, codes for three in the padding of the last byte
    {"CodesCutShort", Block(10, "0 1" B_a " 1" B_b " 010"), ABOUT_ERROR_TRUNCATED},
    // form 0 then only zero bits: inner nodes without end
    {"EndlessInnerNodes", Zeros(1, 64), ABOUT_ERROR_TREE},
    {"EndlessInnerNodesCutShort", Zeros(1, 8), ABOUT_ERROR_TRUNCATED},
    {"MoreLeavesThanThePool", OverfullTree(), ABOUT_ERROR_TREE},
};

INSTANTIATE_TEST_SUITE_P(Blocks, AboutUnpackMalformed, testing::ValuesIn(MALFORMED_CASES),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                           return std::string(info.param.name);
                         });

// The pool and the reader on their own: the root reads no bit, every inner
// node takes the next two nodes before its subtrees are read.
TEST(AboutCodeTree, ChildrenTakeTheNextTwoNodesInPreorder) {
  const std::vector<uint8_t> block = Block(0, "0 1" B_x " 1" B_y " 1" B_z);
  BitReader reader;
  reader.data = block.data() + 1;
  reader.size = static_cast<uint32_t>(block.size() - 1);
  std::vector<CodeNode> pool(ABOUT_NODE_POOL_SIZE);
  uint32_t nextFree = 1;
  ASSERT_EQ(BuildCodeTree(0, pool, &nextFree, &reader), ABOUT_OK);
  EXPECT_EQ(nextFree, 5u);
  EXPECT_EQ(pool[0].first, 1);
  EXPECT_EQ(pool[0].second, 2);
  EXPECT_EQ(pool[1].first, 3);
  EXPECT_EQ(pool[1].second, 4);
  EXPECT_EQ(pool[2].value, 'z');
  EXPECT_EQ(pool[3].value, 'x');
  EXPECT_EQ(pool[4].value, 'y');
  EXPECT_EQ(reader.bytePos * 8 + reader.bitPos, 28u);
}

}  // namespace
