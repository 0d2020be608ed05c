// The output path: the input's last four characters replaced, whatever they
// were, unless that would reach past the file's own name, where ".tga" is
// appended; empty or too long paths refused, never cut.

#include "app/output_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
  std::string input;
  const char* extension;
  int result;
  std::string output;
};

class OutputPathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPathRule, ReplacesTheLastFourCharactersWithinTheName) {
  const PathCase& c = GetParam();
  char buffer[OUTPUT_PATH_CAPACITY];
  memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(OutputPathFor(c.input.c_str(), c.extension, buffer, sizeof buffer), c.result);
  EXPECT_EQ(std::string(buffer), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputPathRule,
    ::testing::Values(
        PathCase{R"(C:\img\photo.png)", ".tga", OUTPUT_PATH_OK, R"(C:\img\photo.tga)"},
        PathCase{R"(C:\img\photo.PNG)", ".tga", OUTPUT_PATH_OK, R"(C:\img\photo.tga)"},
        PathCase{R"(C:\img\a.jpeg)", ".tga", OUTPUT_PATH_OK, R"(C:\img\a..tga)"},
        PathCase{R"(C:\img\image)", ".tga", OUTPUT_PATH_OK, R"(C:\img\i.tga)"},
        PathCase{"/srv/x.png", ".bmp", OUTPUT_PATH_OK, "/srv/x.bmp"},
        PathCase{"pic.tga", ".tga", OUTPUT_PATH_OK, "pic.tga"},
        PathCase{"b.png", ".tga", OUTPUT_PATH_OK, "b.tga"},
        // A name of four characters or fewer would be replaced whole, and
        // anything shorter reaches into the folder above: appended instead.
        PathCase{"data/x", ".tga", OUTPUT_PATH_OK, "data/x.tga"},
        PathCase{"photos/2024/ab", ".tga", OUTPUT_PATH_OK, "photos/2024/ab.tga"},
        PathCase{"dir/abcd", ".tga", OUTPUT_PATH_OK, "dir/abcd.tga"},
        PathCase{"dir/abcde", ".tga", OUTPUT_PATH_OK, "dir/a.tga"},
        PathCase{"dir/.png", ".tga", OUTPUT_PATH_OK, "dir/.png.tga"},
        PathCase{R"(C:\img\ab)", ".tga", OUTPUT_PATH_OK, R"(C:\img\ab.tga)"},
        PathCase{"C:abc", ".tga", OUTPUT_PATH_OK, "C:abc.tga"},
        PathCase{"dir/", ".bmp", OUTPUT_PATH_OK, "dir/.bmp"},
        PathCase{"a.pn", ".tga", OUTPUT_PATH_OK, "a.pn.tga"},
        PathCase{".png", ".tga", OUTPUT_PATH_OK, ".png.tga"},
        PathCase{"x", ".tga", OUTPUT_PATH_OK, "x.tga"},
        PathCase{"", ".tga", OUTPUT_PATH_TOO_SHORT, ""}));

TEST(OutputPath, APathThatDoesNotFitIsRefusedNotCut) {
  char buffer[OUTPUT_PATH_CAPACITY];
  // 3259 characters and the zero fill the buffer exactly.
  const std::string fits = std::string(OUTPUT_PATH_CAPACITY - 5, 'd') + ".png";
  ASSERT_EQ(OutputPathFor(fits.c_str(), ".tga", buffer, sizeof buffer), OUTPUT_PATH_OK);
  EXPECT_EQ(std::string(buffer), fits.substr(0, fits.size() - 4) + ".tga");

  const std::string tooLong = std::string(OUTPUT_PATH_CAPACITY - 4, 'd') + ".png";
  EXPECT_EQ(OutputPathFor(tooLong.c_str(), ".tga", buffer, sizeof buffer), OUTPUT_PATH_TOO_LONG);
  EXPECT_STREQ(buffer, "");

  // A small buffer is bounded the same way.
  char small[8];
  EXPECT_EQ(OutputPathFor("abc.png", ".tga", small, sizeof small), OUTPUT_PATH_OK);
  EXPECT_STREQ(small, "abc.tga");
  EXPECT_EQ(OutputPathFor("abcd.png", ".tga", small, sizeof small), OUTPUT_PATH_TOO_LONG);
  EXPECT_STREQ(small, "");
  // An appended name is four characters longer than its input.
  EXPECT_EQ(OutputPathFor("d/ab", ".tga", small, sizeof small), OUTPUT_PATH_TOO_LONG);
  EXPECT_EQ(OutputPathFor("d/a", ".tga", small, sizeof small), OUTPUT_PATH_OK);
  EXPECT_STREQ(small, "d/a.tga");
}

}  // namespace
