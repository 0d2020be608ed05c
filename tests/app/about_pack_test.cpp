// The packer against the unpacker: every text we care about comes back byte
// for byte, the form is the one the text calls for, and the prefix code is
// as short as a hand count says. The program's own block unpacks to
// resources/about.txt.

#include "tools/about_pack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/about_block.h"
#include "app/about_text.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Range(int from, int to) {
  Bytes text;
  for (int v = from; v <= to; ++v) text.push_back(static_cast<uint8_t>(v));
  return text;
}

Bytes Text(const char* text) {
  return Bytes(text, text + std::strlen(text));
}

// Weights 1, 1, 2, 3, 5, 8, ... make the deepest code a text of 255 bytes
// can have: one more level per symbol.
Bytes FibonacciText() {
  Bytes text;
  int a = 1, b = 1;
  for (uint8_t symbol = 'a'; text.size() + static_cast<size_t>(a) <= 255; ++symbol) {
    text.insert(text.end(), static_cast<size_t>(a), symbol);
    const int next = a + b;
    a = b;
    b = next;
  }
  return text;
}

// A fixed pseudo-random text over a skewed alphabet.
Bytes SkewedText(size_t length) {
  Bytes text;
  uint32_t state = 12345;
  for (size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    const uint32_t r = (state >> 16) & 0xff;
    text.push_back(static_cast<uint8_t>(r < 128 ? 'e' : r < 192 ? 't' : r));
  }
  return text;
}

void ExpectRoundTrip(const Bytes& text) {
  Bytes block;
  ASSERT_EQ(AboutPack(text, &block), ABOUT_PACK_OK);
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block[0], text.size());
  ASSERT_EQ(UnpackAboutText(block.data(), block.size()), ABOUT_OK);
  ASSERT_EQ(Bytes(AboutText, AboutText + text.size()), text);
  for (size_t i = text.size(); i < ABOUT_TEXT_CAPACITY; ++i) ASSERT_EQ(AboutText[i], 0);
  // Any byte fewer cuts the stream.
  const Bytes cut(block.begin(), block.end() - 1);
  EXPECT_NE(UnpackAboutText(cut.data(), cut.size()), ABOUT_OK);
}

TEST(AboutPack, TextsComeBackByteForByte) {
  const std::vector<Bytes> texts = {
      {},
      Text("a"),
      Text("ab"),
      Text("Quorvel converter 1.0\r\nBatch converter\r\nMIT License"),
      Bytes(255, 'z'),
      Bytes(255, 0),
      Range(0, 254),
      Range(1, 255),
      FibonacciText(),
      SkewedText(255),
      SkewedText(17),
  };
  for (const Bytes& text : texts) {
    SCOPED_TRACE(testing::Message() << "length " << text.size());
    ExpectRoundTrip(text);
  }
}

// Every byte value as a leaf, at either end of a two-leaf tree, and as the
// value of the fill form.
TEST(AboutPack, EveryByteValueComesBack) {
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(testing::Message() << "value " << v);
    const uint8_t byte = static_cast<uint8_t>(v);
    const uint8_t other = static_cast<uint8_t>(255 - v / 2);
    ExpectRoundTrip(Bytes(3, byte));
    if (other != byte) {
      ExpectRoundTrip(Bytes{byte, other, byte});
      ExpectRoundTrip(Bytes{other, byte, byte, other});
    }
  }
}

struct SizeCase {
  const char* text;
  size_t blockSize;
  uint8_t formBit;
};

// Sizes counted by hand: a block is the length byte and ceil(bits / 8)
// bytes; a fill form is 1 + 8 bits; a tree form is 1 bit, 9 bits a leaf,
// 1 bit each inner node below the root, then the codes.
TEST(AboutPack, FormAndSizeFollowTheText) {
  const SizeCase cases[] = {
      {"", 3, 1},       // 9 bits
      {"aaaaa", 3, 1},  // 9 bits
      {"ab", 4, 0},     // 1 + 18 + 2 = 21 bits
      // a 4, b 2, c 1: codes 1, 2, 2 bits long, 10 bits for the text;
      // 1 + 27 + 1 + 10 = 39 bits
      {"aaaabbc", 6, 0},
      // four bytes of weight 1: codes 2 bits each; 1 + 36 + 2 + 8 = 47 bits
      {"abcd", 7, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes block;
    ASSERT_EQ(AboutPack(Text(c.text), &block), ABOUT_PACK_OK);
    EXPECT_EQ(block.size(), c.blockSize);
    EXPECT_EQ(block[1] & 1, c.formBit);
  }
}

TEST(AboutPack, RefusesTextsLongerThanTheLengthByte) {
  Bytes block = {1, 2, 3};
  EXPECT_EQ(AboutPack(Bytes(256, 'a'), &block), ABOUT_PACK_TOO_LONG);
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(AboutPack(Bytes(255, 'a'), &block), ABOUT_PACK_OK);
}

TEST(AboutBlock, UnpacksToTheAboutTextFile) {
  const std::string path = std::string(QUORVEL_SOURCE_DIR) + "/resources/about.txt";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr) << path;
  char bytes[512];
  const size_t size = std::fread(bytes, 1, sizeof(bytes), file);
  std::fclose(file);
  ASSERT_LE(size, 255u);

  ASSERT_EQ(UnpackAboutText(ABOUT_BLOCK, ABOUT_BLOCK_SIZE), ABOUT_OK);
  const std::string text(AboutText);
  EXPECT_EQ(text, std::string(bytes, size));
  EXPECT_EQ(text.rfind("Quorvel converter 1.0\r\n", 0), 0u);
  EXPECT_NE(text.find("MIT License"), std::string::npos);
  // Lines end in CR LF for the Windows static control; no bare LF.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "offset " << i;
    }
  }
}

}  // namespace
