// What the tool makes of its inputs before converting anything: output
// names and paths, folders and trees, file lists, files that share an
// output, wildcards, and the JSON it prints. In process, so the Windows
// build runs it under Wine too.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/batch_conversion.h"
#include "app/batch_same_output.h"
#include "app/cli/cli_inputs.h"
#include "app/cli/cli_json.h"
#include "app/cli/cli_wildcards.h"
#include "tests/app/batch_test_support.h"

namespace {

using quorvel::test::TempFolder;
namespace fs = std::filesystem;

// Makes the parent folders first, since an ofstream creates a file but not the folders above it.
// The single byte is no image; the gather and wildcard tests that use this look only at names.
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << "x";
}

// Returns input and output pairs in the order CliGatherInputs gave them, so a comparison checks
// the sorting too. The temporary folder differs from run to run; putting "<dir>" in its place lets
// the expectations be fixed text.
std::vector<std::pair<std::string, std::string>> PathsAndOutputs(
    const std::vector<CliInput>& inputs, const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto local = [&](std::string text) {
    // rfind with position 0 matches only at the start, so a path that merely contains the folder
    // stays as it is. Relative paths pass through unchanged, which shows in the expectation
    // whether an entry was made absolute.
    if (text.rfind(folder, 0) == 0) text = "<dir>" + text.substr(folder.size());
    return text;
  };
  for (const CliInput& input : inputs) out.emplace_back(local(input.path), local(input.output));
  return out;
}

TEST(CliOutputName, PngInAnyCaseIsReplacedAnythingElseGetsTheExtension) {
  // Only the last ".png" is replaced, so x.png.png gives x.png.tga. A name that is nothing but
  // ".png", with or without a folder before it, has no stem to keep; it counts as a name without
  // the extension and becomes .png.tga.
  const std::pair<const char*, const char*> cases[] = {
      {"a.png", "a.tga"},       {"units/a.PNG", "units/a.tga"}, {"a.Png", "a.tga"},
      {"a.jpeg", "a.jpeg.tga"}, {"image", "image.tga"},         {"a.tga", "a.tga.tga"},
      {".png", ".png.tga"},     {"dir/.png", "dir/.png.tga"},   {"x.png.png", "x.png.tga"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(CliOutputName(input, ".tga"), output);
  EXPECT_EQ(CliOutputName("a.png", ".bmp"), "a.bmp");
}

TEST(CliLists, LinesOrNulBytesSeparateEntriesAndEmptyOnesAreSkipped) {
  // The blank line between a.png and "b c.png" gives no entry, a space does not split, and "last"
  // counts although no line break follows it.
  const std::string lines = "a.png\n\nb c.png\nlast";
  EXPECT_EQ(CliSplitList(lines, false), (std::vector<std::string>{"a.png", "b c.png", "last"}));
  // The length is given because the text holds NUL bytes, at the first of which a plain literal
  // would end: 7 bytes of "a\nb.png", 2 NULs, 5 of "c.png" and 1 NUL make 15. The doubled NUL
  // stands for an empty entry, and the line break stays part of the first name.
  const std::string nul("a\nb.png\0\0c.png\0", 15);
  EXPECT_EQ(CliSplitList(nul, true), (std::vector<std::string>{"a\nb.png", "c.png"}));
  EXPECT_TRUE(CliSplitList("", true).empty());
}

TEST(CliLists, AListFileIsReadWholeAndAMissingOneSaysWhy) {
  TempFolder folder;
  quorvel::test::WriteBytes(folder / "list.txt", std::string("a.png\r\nb c.png\r\n"));
  std::string text;
  std::string error;
  ASSERT_TRUE(CliReadList(folder / "list.txt", false, &text, &error));
#ifdef _WIN32
  // Read as text: a Windows list's CR LF ends a line.
  EXPECT_EQ(CliSplitList(text, false), (std::vector<std::string>{"a.png", "b c.png"}));
#else
  // Elsewhere a CR is a character a name may hold.
  EXPECT_EQ(CliSplitList(text, false), (std::vector<std::string>{"a.png\r", "b c.png\r"}));
#endif
  // With NUL separators the same file must come back byte for byte on every platform, CR LF
  // included, because line ends mean nothing in such a list.
  ASSERT_TRUE(CliReadList(folder / "list.txt", true, &text, &error));
  EXPECT_EQ(text, "a.png\r\nb c.png\r\n");
  EXPECT_FALSE(CliReadList(folder / "none.txt", false, &text, &error));
  // Only the start of the message is compared: the quoted path and a colon. The reason that
  // follows is left open.
  std::string expected = "'";
  expected += folder / "none.txt";
  expected += "': ";
  EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
}

TEST(CliGather, FoldersGiveTheirPngFilesSortedAndTheTreeUnderTheOutputFolder) {
  TempFolder tree;
  // The set mixes extensions in three spellings, two levels of subfolders, another type, and
  // f.png.bak, where .png is not at the end.
  for (const char* name : {"b.png", "A.PNG", "c.txt", "sub/d.png", "sub/deeper/e.Png", "f.png.bak"})
    Touch(tree / ("in/" + std::string(name)));
  // A folder whose name ends in .png must not be listed as an image; it is missing from both
  // expectations below.
  fs::create_directory(tree / "in/folder.png");
  const std::string in = tree / "in";

  CliOptions options;
  options.files = {in};
  // Without recursive, nothing under sub appears, and with no output folder each output lies
  // beside its input.
  EXPECT_EQ(PathsAndOutputs(CliGatherInputs(options, {}), tree.path()),
            (std::vector<std::pair<std::string, std::string>>{
                {"<dir>/in/A.PNG", "<dir>/in/A.tga"}, {"<dir>/in/b.png", "<dir>/in/b.tga"}}));

  options.recursive = true;
  // The path below the named folder is kept and the folder's own name is dropped: in/sub/d.png
  // becomes out/sub/d.tga, not out/in/sub/d.tga.
  options.outputDir = tree / "out";
  EXPECT_EQ(PathsAndOutputs(CliGatherInputs(options, {}), tree.path()),
            (std::vector<std::pair<std::string, std::string>>{
                {"<dir>/in/A.PNG", "<dir>/out/A.tga"},
                {"<dir>/in/b.png", "<dir>/out/b.tga"},
                {"<dir>/in/sub/d.png", "<dir>/out/sub/d.tga"},
                {"<dir>/in/sub/deeper/e.Png", "<dir>/out/sub/deeper/e.tga"}}));

  // A file named on the command line goes into the folder by its name; a
  // list entry keeps its relative path, unless it is absolute or climbs out.
  options.recursive = false;
  options.files = {in + "/sub/d.png"};
  // "./x/../in/b.png" reduces to in/b.png and so goes to out/in/b.tga, while its input path stays
  // as written. "../up.png" would leave the output folder, so just its name is used. The test
  // never creates up.png: an entry that does not exist is still listed.
  const std::vector<std::string> list = {"in/sub/d.png", "./x/../in/b.png", "../up.png",
                                         in + "/A.PNG"};
  // Files from the command line come first and list entries follow in their own order; unlike the
  // contents of a folder they are not sorted.
  EXPECT_EQ(
      PathsAndOutputs(CliGatherInputs(options, list), tree.path()),
      (std::vector<std::pair<std::string, std::string>>{{"<dir>/in/sub/d.png", "<dir>/out/d.tga"},
                                                        {"in/sub/d.png", "<dir>/out/in/sub/d.tga"},
                                                        {"./x/../in/b.png", "<dir>/out/in/b.tga"},
                                                        {"../up.png", "<dir>/out/up.tga"},
                                                        {"<dir>/in/A.PNG", "<dir>/out/A.tga"}}));
}

TEST(CliGather, LaterInputsWithAnEarlierOnesOutputAreMarked) {
  TempFolder tree;
  CliOptions options;
  // The mark is the index of the first input with that output, not of the nearest one: entries 1,
  // 3 and 4 all point to 0. "./a.png" meets a.png although its output is spelled differently. None
  // of these files needs to exist.
  options.files = {"a.png", "a.PNG", "b.png", "./a.png", "a.png"};
  const std::vector<CliInput> beside = CliGatherInputs(options, {});
  std::vector<uint32_t> earlier;
  for (const CliInput& input : beside) earlier.push_back(input.earlier);
  // a.png and a.PNG both become a.tga.
  EXPECT_EQ(earlier,
            (std::vector<uint32_t>{BATCH_NO_EARLIER_FILE, 0, BATCH_NO_EARLIER_FILE, 0, 0}));
  // Under -o, files of two folders with one name meet.
  options.files = {"x/a.png", "y/a.png"};
  options.outputDir = tree / "out";
  // x/a.png and y/a.png have separate outputs when written beside their inputs. With an output
  // folder each keeps only its name, so both lead to out/a.tga and the second is marked with index
  // 0.
  const std::vector<CliInput> flat = CliGatherInputs(options, {});
  EXPECT_EQ(flat[1].earlier, 0u);
}

TEST(BatchSameOutput, SpellingsOfOnePathMeetEmptyOnesNever) {
  // Entries 2, 3 and 5 name d/a.tga with a dot, a step up and a doubled slash, so each points to
  // entry 0. Entries 1 and 4 are both empty, yet neither is marked as a repeat of the other.
  const std::vector<std::string> outputs = {"d/a.tga", "",         "d/./a.tga", "d/x/../a.tga",
                                            "",        "d//a.tga", "d/b.tga"};
  EXPECT_EQ(BatchEarlierSameOutputPaths(outputs),
            (std::vector<uint32_t>{BATCH_NO_EARLIER_FILE, BATCH_NO_EARLIER_FILE, 0, 0,
                                   BATCH_NO_EARLIER_FILE, 0, BATCH_NO_EARLIER_FILE}));
}

TEST(BatchKeepAspect, TheFreeSideFollowsTheRatioRoundedAndBounded) {
  struct Case {
    int32_t width, height, targetWidth, targetHeight, expectedWidth, expectedHeight;
  };
  // A target of 0 marks the free side. 640x480 at width 256 gives 256 * 480 / 640 = 192. 1000x3 at
  // width 256 gives 0.77, which is raised to 2, and 2x1000 at width 2048 gives 1024000, which is
  // cut to 2048.
  const Case cases[] = {
      {640, 480, 256, 0, 256, 192},                               // exact
      {3, 2, 100, 0, 100, 67},                                    // 66.67 rounds up
      {3, 2, 0, 100, 150, 100},       {1000, 3, 256, 0, 256, 2},  // 0.77 kept at the smallest size
      {2, 1000, 2048, 0, 2048, 2048},                             // 1024000 kept at the largest
      {5, 4, 64, 48, 64, 48},                                     // both sides given: unchanged
  };
  for (const Case& c : cases) {
    // The two sides go in as targets and come back as results through the same variables, so each
    // case works on copies.
    int32_t width = c.targetWidth;
    int32_t height = c.targetHeight;
    BatchKeepAspect(c.width, c.height, &width, &height);
    EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height;
  }
}

TEST(CliWildcards, StarAndQuestionMarkInAnyCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // A question mark takes exactly one character, so "a?c" refuses "ac", while a star may take
  // none, so "*" matches an empty name. "*a*a*a" on "aaaa" needs three of the four letters and
  // leaves one for a star. "*.*" wants a real dot and therefore refuses "noext".
  const Case cases[] = {
      {"*.png", "a.png", true},   {"*.png", "a.PNG", true},   {"*.png", "a.png.bak", false},
      {"a?c", "abc", true},       {"a?c", "ac", false},       {"*", "", true},
      {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"*a*a*a", "aaaa", true},
      {"??", "abc", false},       {"*.*", "noext", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CliWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(CliWildcards, ArgumentsExpandToSortedNamesOrStayAsTheyAre) {
  TempFolder folder;
  for (const char* name : {"b.png", "a.PNG", "c.txt", ".hidden.png"}) Touch(folder / name);
  // The first pattern gives two names in sorted order, without .hidden.png, and the second gives
  // one. The other three come back unchanged and in place: a pattern without a match, a name
  // without wildcards, and a pattern with its star in the folder part.
  const std::vector<std::string> expanded = CliExpandWildcardsIn(
      {folder / "*.png", folder / "?.txt", folder / "none*.png", "plain.png", folder / "*/x.png"});
  EXPECT_EQ(expanded,
            (std::vector<std::string>{folder / "a.PNG", folder / "b.png", folder / "c.txt",
                                      folder / "none*.png", "plain.png", folder / "*/x.png"}));
}

#ifdef _WIN32
// The Windows shell passes "*.png" on as it is; the program expands it.
TEST(CliWildcards, TheWindowsProgramExpandsItsOwnArguments) {
  TempFolder folder;
  quorvel::test::WriteBytes(folder / "a.png", quorvel::test::RgbaPng(3, 2));
  quorvel::test::WriteBytes(folder / "B.PNG", quorvel::test::RgbaPng(2, 3));
  // c.txt holds a real PNG, so it would be converted if the pattern wrongly took it in; a text
  // file would fail either way and prove less.
  quorvel::test::WriteBytes(folder / "c.txt", quorvel::test::RgbaPng(2, 2));
  std::string pattern = folder / "?.png";
  // _spawnl joins its arguments into one command line with spaces between them. The quotes keep a
  // folder path that contains a space together as one argument.
  pattern.insert(pattern.begin(), '"');
  pattern.push_back('"');
  // With _P_WAIT the call returns the program's exit status. The path is passed twice, first as
  // the program to start and then as its argv[0]; the null pointer ends the list.
  const intptr_t status =
      _spawnl(_P_WAIT, QUORVEL_CLI_PATH, QUORVEL_CLI_PATH, "-q", pattern.c_str(), nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(folder / "a.tga"));
  EXPECT_TRUE(fs::exists(folder / "B.tga"));
  // Both names are checked because a file without .png at its end would get the extension added:
  // c.txt would become c.txt.tga.
  EXPECT_FALSE(fs::exists(folder / "c.tga"));
  EXPECT_FALSE(fs::exists(folder / "c.txt.tga"));
}
#endif

TEST(CliJson, NamesOfAnyBytesBecomeValidJson) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"plain.png", "\"plain.png\""},
      {"quote\" back\\slash", "\"quote\\\" back\\\\slash\""},
      {"new\nline\ttab", "\"new\\u000aline\\u0009tab\""},
      {"caf\xC3\xA9.png", "\"caf\xC3\xA9.png\""},     // UTF-8 kept
      {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},           // three-byte sequence
      {"bad\xFF.png", "\"bad\\udcff.png\""},          // not UTF-8
      {"\xC0\xAF", "\"\\udcc0\\udcaf\""},             // overlong '/'
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},  // a surrogate's bytes
      {"cut\xE2\x82", "\"cut\\udce2\\udc82\""},       // cut sequence
  };
  for (const Case& c : cases) {
    std::string out;
    CliAppendJsonString(&out, c.text);
    EXPECT_EQ(out, c.json);
  }
  // The message is never set, yet its field is printed as an empty string: a reader finds the same
  // keys in every line.
  CliJsonRecord record;
  record.input = "a.png";
  record.output = "a.tga";
  record.status = "converted";
  record.written = true;
  record.width = 3;
  record.height = 2;
  record.bytes = 42;
  EXPECT_EQ(CliJsonLine(record),
            "{\"input\":\"a.png\",\"output\":\"a.tga\",\"status\":\"converted\",\"message\":\"\","
            "\"width\":3,\"height\":2,\"bytes\":42}\n");
  // For a file that was not written, width and height print as null although the record still
  // holds 3 and 2. The byte count stays a number.
  record.written = false;
  record.status = "failed";
  record.bytes = 0;
  EXPECT_EQ(CliJsonLine(record),
            "{\"input\":\"a.png\",\"output\":\"a.tga\",\"status\":\"failed\",\"message\":\"\","
            "\"width\":null,\"height\":null,\"bytes\":0}\n");
}

}  // namespace
