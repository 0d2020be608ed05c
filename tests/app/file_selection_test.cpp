// The answer of the multi-select open-file dialog, as it lies in the
// selection buffer: one full path, or the directory and the names, each
// zero-terminated, and an empty string at the end.

#include "app/file_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer holds exactly the given bytes (a heap copy, so a read past its
// end is caught by the address sanitizer).
std::vector<char> Buffer(const std::string& bytes) {
  return {bytes.begin(), bytes.end()};
}

struct ParseCase {
  const char* name;
  std::string buffer;
  uint32_t fileOffset;
  SelectedFileList paths;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class SelectFilesParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SelectFilesParse, GivesThePathsInOrder) {
  const ParseCase& c = GetParam();
  const std::vector<char> buffer = Buffer(c.buffer);
  SelectedFileList paths = {"stale"};
  ASSERT_EQ(SelectFilesParseBuffer(buffer.data(), buffer.size(), c.fileOffset, &paths),
            SELECT_FILES_OK);
  EXPECT_EQ(paths, c.paths);
}

using namespace std::string_literals;

const ParseCase PARSE_CASES[] = {
    // "C:\a\" is 5 bytes, so the name starts at 5
    {"OneFile", "C:\\a\\b.png\0"s, 5, {"C:\\a\\b.png"}},
    // what follows the path's zero byte is left over from earlier use
    {"OneFileIgnoresTheRest", "C:\\a\\b.png\0old.png\0\0"s, 5, {"C:\\a\\b.png"}},
    {"OneFileInTheRoot", "C:\\b.png\0\0"s, 3, {"C:\\b.png"}},
    {"SeveralFiles", "C:\\a\0x.png\0y.png\0\0"s, 5, {"C:\\a\\x.png", "C:\\a\\y.png"}},
    {"SeveralFilesKeepTheDialogsOrder",
     "D:\\pics\0z.png\0a.png\0m.png\0\0"s,
     8,
     {"D:\\pics\\z.png", "D:\\pics\\a.png", "D:\\pics\\m.png"}},
    // the separator is added even behind a directory that ends in one
    {"SeparatorAlwaysAdded", "C:\\\0x.png\0y.png\0\0"s, 4, {"C:\\\\x.png", "C:\\\\y.png"}},
    // the same name twice is two entries
    {"DuplicatesStay", "C:\\a\0x.png\0x.png\0\0"s, 5, {"C:\\a\\x.png", "C:\\a\\x.png"}},
    // the last name's zero byte is the last byte of the buffer: the list
    // ends there, nothing past it is read
    {"EndOfBufferEndsTheList", "C:\\a\0x.png\0y.png\0"s, 5, {"C:\\a\\x.png", "C:\\a\\y.png"}},
    {"DirectoryAndNothingElse", "C:\\a\0\0"s, 5, {}},
};

INSTANTIATE_TEST_SUITE_P(Buffers, SelectFilesParse, testing::ValuesIn(PARSE_CASES),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

struct CutCase {
  const char* name;
  std::string buffer;
  uint32_t fileOffset;
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class SelectFilesParseCut : public testing::TestWithParam<CutCase> {};

// A string that runs into the end of the buffer was cut off: the answer is
// refused and the caller's list stays as it was.
TEST_P(SelectFilesParseCut, RefusesAndKeepsThePaths) {
  const CutCase& c = GetParam();
  const std::vector<char> buffer = Buffer(c.buffer);
  SelectedFileList paths = {"C:\\kept.png"};
  EXPECT_EQ(SelectFilesParseBuffer(buffer.data(), buffer.size(), c.fileOffset, &paths),
            SELECT_FILES_CANCELLED);
  EXPECT_EQ(paths, SelectedFileList{"C:\\kept.png"});
}

const CutCase CUT_CASES[] = {
    {"EmptyBuffer", ""s, 0},
    {"NoZeroAtAll", "C:\\a\\b.png"s, 5},
    {"WholeBufferWithoutZero", std::string(SELECT_FILES_BUFFER_SIZE, 'a'), 3},
    {"LastNameCutOff", "C:\\a\0x.png\0y.p"s, 5},
    // the only zero byte lies beyond the 3260 bytes that are looked at
    {"ZeroPastTheBufferSize", std::string(SELECT_FILES_BUFFER_SIZE + 10, 'a') + "\0"s, 3},
};

INSTANTIATE_TEST_SUITE_P(Buffers, SelectFilesParseCut, testing::ValuesIn(CUT_CASES),
                         [](const testing::TestParamInfo<CutCase>& info) {
                           return std::string(info.param.name);
                         });

// The longest answer that fits: the directory and names fill all 3260
// bytes, and every path is built whole.
TEST(SelectFilesParseFull, LongestAnswerIsBuiltWhole) {
  const std::string directory = "C:\\" + std::string(200, 'd');
  std::string buffer = directory + '\0';
  SelectedFileList expected;
  for (char n = 'a'; buffer.size() + 101 + 1 <= SELECT_FILES_BUFFER_SIZE; ++n) {
    const std::string name = std::string(96, n) + ".png";
    buffer += name + '\0';
    expected.push_back(directory + "\\" + name);
  }
  buffer += '\0';
  buffer.resize(SELECT_FILES_BUFFER_SIZE, '\0');
  SelectedFileList paths;
  ASSERT_EQ(SelectFilesParseBuffer(buffer.data(), buffer.size(),
                                   static_cast<uint32_t>(directory.size() + 1), &paths),
            SELECT_FILES_OK);
  EXPECT_EQ(paths, expected);
}

// The filter list as the Win32 dialog reads it: strings up to an empty one.
TEST(SelectFilesFilter, IsOneEntryAndTheListsEnd) {
  const std::string expected("png files\0*.png\0\0", 17);
  EXPECT_EQ(std::string(SELECT_FILES_FILTER.data(), SELECT_FILES_FILTER.size()), expected);
}

TEST(SelectFilesReplace, SuccessReplacesTheWholeList) {
  SelectedFileList files = {"C:\\1.png", "C:\\2.png", "C:\\3.png"};
  SelectedFileList chosen = {"D:\\x.png"};
  EXPECT_EQ(SelectFilesReplace(&files, SELECT_FILES_OK, &chosen), SELECT_FILES_OK);
  EXPECT_EQ(files, SelectedFileList{"D:\\x.png"});
  EXPECT_TRUE(chosen.empty());
}

TEST(SelectFilesReplace, CancelKeepsTheList) {
  SelectedFileList files = {"C:\\1.png", "C:\\2.png"};
  SelectedFileList chosen = {"D:\\x.png"};
  EXPECT_EQ(SelectFilesReplace(&files, SELECT_FILES_CANCELLED, &chosen), SELECT_FILES_CANCELLED);
  EXPECT_EQ(files, (SelectedFileList{"C:\\1.png", "C:\\2.png"}));
}

}  // namespace
