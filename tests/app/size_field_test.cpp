// The size fields: a text reads like a "%d" scan, and everything outside
// 2..2048 is invalid. Expected values are worked out by hand, and checked
// against the C library's own scan where that is defined.

#include "app/size_field.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

struct SizeText {
  std::string text;
  int32_t expected;
};

class SizeFieldTexts : public ::testing::TestWithParam<SizeText> {};

TEST_P(SizeFieldTexts, ReadsAsTheScanWouldThenRangeChecks) {
  const SizeText& c = GetParam();
  EXPECT_EQ(ParseSizeField(c.text.c_str()), c.expected) << "text '" << c.text << "'";
  EXPECT_EQ(SizeFieldIsValid(ParseSizeField(c.text.c_str())), c.expected >= 2)
      << "text '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeFieldTexts,
    ::testing::Values(
        // No number at all.
        SizeText{"", 1}, SizeText{"abc", 1}, SizeText{"   ", 1}, SizeText{"+", 1}, SizeText{"-", 1},
        SizeText{"- 5", 1}, SizeText{"x64", 1},
        // Numbers the callers judge: below 2 is invalid, sign and all.
        SizeText{"-5", -5}, SizeText{"0", 0}, SizeText{"1", 1}, SizeText{"2", 2}, SizeText{"+7", 7},
        SizeText{"2048", 2048}, SizeText{"2049", 1},
        // White space first and text after the digits.
        SizeText{"  64", 64}, SizeText{"\t\n\v\f\r64", 64}, SizeText{"64x", 64},
        SizeText{"120px", 120}, SizeText{"64 48", 64},
        // Digit strings too long for 32 bits: far above 2048, never wrapped
        // round to a small number (2^32 + 64 would wrap to 64).
        SizeText{"12345678901234567890", 1}, SizeText{"4294967360", 1}, SizeText{"2147483648", 1},
        SizeText{"00000000000000000000064", 64}, SizeText{"-2147483648", INT32_MIN},
        SizeText{"-99999999999999999999", INT32_MIN}));

TEST(SizeField, OnlyTheFirst127CharactersCount) {
  // The field is read into 128 bytes: a number starting at character 127
  // (counting from 1) is seen in part, one starting after it not at all.
  EXPECT_EQ(ParseSizeField((std::string(125, ' ') + "64").c_str()), 64);
  EXPECT_EQ(ParseSizeField((std::string(126, ' ') + "64").c_str()), 6);
  EXPECT_EQ(ParseSizeField((std::string(127, ' ') + "64").c_str()), 1);
  EXPECT_EQ(ParseSizeField(nullptr), 1);
}

TEST(SizeField, AgreesWithTheLibraryScanInItsDefinedRange) {
  const char* prefixes[] = {"", " ", "\t", "+", "-", "  -", "0", "a"};
  const char* suffixes[] = {"", "x", " 7", "px", "9"};
  for (const char* prefix : prefixes) {
    for (int n = 0; n <= 4100; n += 7) {
      for (const char* suffix : suffixes) {
        const std::string text = prefix + std::to_string(n) + suffix;
        int scanned = 0;
        const bool read = sscanf(text.c_str(), "%d", &scanned) == 1;
        const int32_t expected = !read || scanned > 2048 ? 1 : scanned;
        ASSERT_EQ(ParseSizeField(text.c_str()), expected) << "text '" << text << "'";
      }
    }
  }
}

}  // namespace
