// quorvel-cli as a build step: odd names, folders and trees, file lists in
// both separators, files that share an output, the overwrite policy, the
// message of every kind of failure, JSON lines read back by another
// program, and every PNG type converted to what libpng expands it to.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/batch_test_support.h"
#include "tests/cli/cli_run.h"
#if __has_include(<png.h>)
#include "tests/png/png_libpng_oracle.h"
#endif

namespace {

using namespace quorvel::test;
namespace fs = std::filesystem;

// Every file below `folder`, by its path there, with its bytes.
std::map<std::string, Bytes> Tree(const std::string& folder) {
  // The map sorts by relative path, so two trees compare with == whatever order the folders were
  // walked in.
  std::map<std::string, Bytes> files;
  // A folder that was never made gives an empty map; the iterator would throw on it.
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder).string()] = ReadBytes(entry.path().string());
    }
  }
  return files;
}

// Names a shell or a line-based tool gets wrong.
const std::vector<std::string> ODD_NAMES = {
    "with space.png", "quote'single.png", "quote\"double.png", "-leading-dash.png",
    "new\nline.png",  "latin1-\xE9.png",  "tab\there.png",     "sub dir/inner.png",
};

TEST(CliNames, OddNamesGoThroughFoldersListsAndOperandsAlike) {
  // RunCli works in scratch, apart from work, so nothing it leaves there can turn up in the trees
  // compared below.
  TempFolder work, scratch;
  const std::string src = work / "src";
  for (size_t i = 0; i < ODD_NAMES.size(); ++i) {
    fs::create_directories(fs::path(src + "/" + ODD_NAMES[i]).parent_path());
    // Each image has its own width, from 3 to 10, so two outputs that changed places would make
    // the comparison fail.
    WriteBytes(src + "/" + ODD_NAMES[i], RgbaPng(3 + static_cast<uint32_t>(i), 2, i));
  }

  const CliRun walked = RunCli({"-r", "-o", work / "walked", src}, scratch);
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_EQ(walked.err, "Completed!\n");
  const auto expected = Tree(work / "walked");
  EXPECT_EQ(expected.size(), ODD_NAMES.size());
  for (const std::string& name : ODD_NAMES) {
    // Dropping the last four characters takes ".png" off; the rest of the name must come through
    // unchanged, odd bytes included.
    EXPECT_EQ(expected.count(name.substr(0, name.size() - 4) + ".tga"), 1u) << name;
  }

  // The same files as a NUL-separated list on standard input, relative to
  // the folder the tool runs in, keep the same tree below "src".
  std::string list;
  // The NUL is added as a character. As the string literal "\0" it would count as empty and
  // nothing would separate the names.
  for (const std::string& name : ODD_NAMES) list += "src/" + name + '\0';
  const std::string cwd = fs::current_path().string();
  // The list holds paths relative to work, and the tool inherits the current folder from this
  // process. That folder is shared by all tests in the process, so it is put back as soon as the
  // three runs are over, before the checks.
  fs::current_path(work.path());
  const CliRun listed = RunCli({"--files-from", "-", "-0", "-o", "listed"}, scratch, list);
  // One path a line works for every name without a line break.
  std::string lines;
  for (const std::string& name : ODD_NAMES) {
    if (name.find('\n') == std::string::npos) lines += "src/" + name + "\n";
  }
  WriteBytes(work / "list.txt", lines);
  const CliRun byLine = RunCli({"--files-from=list.txt", "-o", "by-line"}, scratch);
  // Operands after "--", a leading dash included, beside their inputs.
  const CliRun operands =
      RunCli({"-v", "--", "src/-leading-dash.png", "src/with space.png"}, scratch);
  fs::current_path(cwd);

  EXPECT_EQ(listed.status, 0) << listed.err;
  std::map<std::string, Bytes> underSrc;
  // List entries keep "src/" in the output while the folder walk drops the folder's name. Cutting
  // those four characters makes the keys of both trees alike.
  for (const auto& [name, bytes] : Tree(work / "listed")) underSrc[name.substr(4)] = bytes;
  EXPECT_TRUE(underSrc == expected);
  EXPECT_EQ(byLine.status, 0) << byLine.err;
  // One fewer than the names, because the one with a line break was left out of the list.
  EXPECT_EQ(Tree(work / "by-line").size(), ODD_NAMES.size() - 1);
  EXPECT_EQ(operands.status, 0) << operands.err;
  EXPECT_EQ(operands.err,
            "'src/-leading-dash.png' -> 'src/-leading-dash.tga'\n"
            "'src/with space.png' -> 'src/with space.tga'\nCompleted!\n");
  // Written beside its input or through the folder walk, the same image must give the same bytes.
  EXPECT_EQ(ReadBytes(work / "src/with space.tga"), expected.at("with space.tga"));
}

TEST(CliFolders, OnlyTheTopWithoutRecursiveAndTheWholeTreeWithIt) {
  TempFolder work, scratch;
  fs::create_directories(work / "in/deep/er");
  WriteBytes(work / "in/a.png", RgbaPng(2, 2));
  WriteBytes(work / "in/deep/er/b.PNG", RgbaPng(3, 2));
  WriteBytes(work / "in/notes.txt", Bytes{'x'});
  // This leaves a.tga inside "in". The next run walks the same folder and must pass over it, as it
  // does notes.txt.
  const CliRun top = RunCli({work / "in"}, scratch);
  EXPECT_EQ(top.status, 0);
  EXPECT_TRUE(fs::exists(work / "in/a.tga"));
  EXPECT_FALSE(fs::exists(work / "in/deep/er/b.tga"));
  // Neither out nor out/new exists yet, so the tool has to make both, and the subfolders deep/er
  // below them.
  const CliRun tree = RunCli({"-r", work / "in", "--output-dir", work / "out/new"}, scratch);
  EXPECT_EQ(tree.status, 0);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Tree(work / "out")) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"new/a.tga", "new/deep/er/b.tga"}));
}

// a.png and a.PNG both become a.tga: the later one is refused, whatever the
// number of jobs, and the earlier one's output is the one on disk.
TEST(CliCollisions, TheLaterFileIsRefusedWhateverTheJobs) {
  // Both job counts get fresh folders. With 8 jobs the files may be converted at the same time, so
  // the result must not depend on which finishes first.
  for (const char* jobs : {"1", "8"}) {
    TempFolder work, scratch;
    WriteBytes(work / "a.png", RgbaPng(3, 3, 1));
    WriteBytes(work / "a.PNG", RgbaPng(4, 4, 2));
    WriteBytes(work / "b.png", RgbaPng(2, 2, 3));
    const CliRun run = RunCli(
        {"-j", jobs, work / "a.png", work / "a.PNG", work / "b.png", work / "a.png"}, scratch);
    EXPECT_EQ(run.status, 1);
    // Both refusals come in the order of the inputs and name the first a.png as the file that has
    // the output, also for a.png given a second time.
    EXPECT_EQ(run.err, "Error: '" + (work / "a.PNG") + "': same output file '" + (work / "a.tga") +
                           "' as '" + (work / "a.png") + "'.\nError: '" + (work / "a.png") +
                           "': same output file '" + (work / "a.tga") + "' as '" +
                           (work / "a.png") + "'.\nCompleted!\n");
    const Bytes tga = ReadBytes(work / "a.tga");
    // Stops here on a file shorter than the 18-byte TGA header, since the next line reads inside
    // it.
    ASSERT_GE(tga.size(), 18u);
    // Byte 12 is the low byte of the width: 3 for a.png, where a.PNG would have left 4.
    EXPECT_EQ(tga[12], 3);  // the width of a.png
  }
}

void SetAge(const std::string& path, int secondsAgo) {
  // Ages are set directly, so the test need not wait between writes, and they lie far enough apart
  // for a file system with coarse times.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST(CliOverwrite, ReplaceByDefaultSkipExistingAndNewer) {
  TempFolder work, scratch;
  const Bytes stale = {'o', 'l', 'd'};
  WriteBytes(work / "old.png", RgbaPng(2, 2));   // older than its output
  WriteBytes(work / "new.png", RgbaPng(3, 3));   // newer than its output
  WriteBytes(work / "none.png", RgbaPng(4, 4));  // no output yet
  // Runs before each call of the tool, because a run replaces the outputs that the next one needs
  // stale. The ages are set after the writing, which would otherwise set the time to now.
  const auto reset = [&] {
    for (const char* name : {"old.tga", "new.tga"}) WriteBytes(work / name, stale);
    fs::remove(work / "none.tga");
    SetAge(work / "old.png", 200);
    SetAge(work / "old.tga", 100);
    SetAge(work / "new.tga", 200);
    SetAge(work / "new.png", 100);
  };
  const std::vector<std::string> files = {work / "old.png", work / "new.png", work / "none.png"};
  const auto run = [&](std::vector<std::string> args) {
    reset();
    args.insert(args.end(), files.begin(), files.end());
    const CliRun result = RunCli(args, scratch);
    EXPECT_EQ(result.status, 0) << result.err;
    // The three answers are: old.tga replaced, new.tga replaced, none.tga made. The stale content
    // is 3 bytes, shorter than a TGA header, so no converted file can equal it.
    return std::vector<bool>{ReadBytes(work / "old.tga") != stale,
                             ReadBytes(work / "new.tga") != stale, fs::exists(work / "none.tga")};
  };
  EXPECT_EQ(run({}), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(run({"--skip-existing"}), (std::vector<bool>{false, false, true}));
  // old.png is 200 seconds old and its output 100, so the output is up to date and stays. new.png
  // is 100 seconds old and its output 200, so it is converted again. A missing output always
  // counts as out of date.
  EXPECT_EQ(run({"--newer"}), (std::vector<bool>{false, true, true}));
}

TEST(CliMessages, EveryLineNamesItsFileAndSaysWhy) {
  TempFolder work, scratch;
  const Bytes good = RgbaPng(3, 3);
  WriteBytes(work / "text.png", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!',
                                      '!', '!', '!', '!', '!'});
  Bytes truncated = good;
  // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, together 33. The 7 bytes
  // left are too few even for the length and type of the next chunk.
  truncated.resize(40);  // the signature and IHDR, the image data cut short
  WriteBytes(work / "cut.png", truncated);
  // In PNG a capital first letter marks a chunk as critical, which a decoder that does not know it
  // may not skip.
  WriteBytes(work / "critical.png",
             PngBuilder()
                 .Ihdr({.width = 1, .height = 1, .bitDepth = 8, .colorType = 6})
                 .Chunk("ABCD", Bytes{})
                 .Iend()
                 .Build());
  // The first byte of a row is its filter, and PNG defines 0 to 4, so 7 is invalid. The other four
  // bytes are the one RGBA pixel.
  WriteBytes(work / "filter.png", PngFile({.width = 1, .height = 1, .bitDepth = 8, .colorType = 6},
                                          Bytes{7, 1, 2, 3, 4}));
  WriteBytes(work / "rgb.png", RgbPng(2, 2));
  WriteBytes(work / "to-folder.png", good);
  // A folder already has the name of the output, so reading and decoding succeed and only the
  // writing fails. That is why its message names the .tga and not the .png.
  fs::create_directory(work / "to-folder.tga");
  WriteBytes(work / "fine.png", good);
  const std::vector<std::string> names = {"missing.png",   "text.png",   "cut.png",
                                          "critical.png",  "filter.png", "rgb.png",
                                          "to-folder.png", "fine.png"};
  std::vector<std::string> args;
  for (const std::string& name : names) args.push_back(work / name);
  const CliRun run = RunCli(args, scratch);
  // One failure is enough for status 1, but the run goes on: fine.png stands last and its output
  // must still appear.
  EXPECT_EQ(run.status, 1);
  const std::string d = work.path() + "/";
  EXPECT_EQ(run.err, "Error: '" + d + "missing.png': No such file or directory.\n" + "Error: '" +
                         d + "text.png': not a PNG file.\n" + "Error: '" + d +
                         "cut.png': corrupt or truncated image data.\n" + "Error: '" + d +
                         "critical.png': unsupported PNG chunk or format.\n" + "Error: '" + d +
                         "filter.png': corrupt image data (bad row filter).\n" + "Error: '" + d +
                         "rgb.png': 24 bit file instead of 32 bit.\n" + "Error: '" + d +
                         "to-folder.tga': couldn't write TGA file: Is a directory.\n" +
                         "Completed!\n");
  EXPECT_TRUE(fs::exists(work / "fine.tga"));

  // A folder in the list that cannot be read, and an output folder that
  // cannot be made (a file is in its place).
  WriteBytes(work / "blocker", Bytes{'x'});
  const CliRun blocked = RunCli({"-o", work / "blocker/out", work / "fine.png"}, scratch);
  EXPECT_EQ(blocked.status, 1);
  // Only the part up to the colon is compared; the system's reason after it is left open.
  EXPECT_EQ(blocked.err.rfind("Error: '" + d + "blocker/out': couldn't create folder: ", 0), 0u)
      << blocked.err;
  // Root may read a folder whatever its mode, so the refusal could not be seen there.
  if (geteuid() != 0) {
    fs::create_directory(work / "locked");
    chmod((work / "locked").c_str(), 0);
    const CliRun locked = RunCli({"-r", work / "locked"}, scratch);
    // The mode is restored before the check, so that the folder can be read and removed again when
    // the test is over.
    chmod((work / "locked").c_str(), 0700);
    EXPECT_EQ(locked.err, "Error: '" + d + "locked': Permission denied.\nCompleted!\n");
  }
}

TEST(CliMessages, QuietShowsErrorsOnlyVerboseEachFileWritten) {
  TempFolder work, scratch;
  WriteBytes(work / "a.png", RgbaPng(2, 2));
  const std::string missing = work / "b.png";
  const CliRun quiet = RunCli({"-q", work / "a.png", missing}, scratch);
  // Quiet drops the closing "Completed!" too, not just the lines for files written.
  EXPECT_EQ(quiet.err, "Error: '" + missing + "': No such file or directory.\n");
  // a.tga is still there from the quiet run. It is replaced, as is the default, and so gets its
  // line again.
  const CliRun verbose = RunCli({"-v", work / "a.png", missing}, scratch);
  EXPECT_EQ(verbose.err, "'" + (work / "a.png") + "' -> '" + (work / "a.tga") + "'\nError: '" +
                             missing + "': No such file or directory.\nCompleted!\n");
  // Given together, quiet wins over verbose.
  const CliRun both = RunCli({"-qv", work / "a.png"}, scratch);
  EXPECT_EQ(both.err, "");
  EXPECT_EQ(both.status, 0);
}

// The JSON lines as Python's json module reads them, one field a line.
TEST(CliJson, LinesReadBackByAnotherParser) {
  if (system("python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  TempFolder work, scratch;
  WriteBytes(work / "a.png", RgbaPng(5, 4));
  // The name has a byte that is not UTF-8 and a line break, which a JSON line must escape to stay
  // one valid line. The file is RGB, so without --all-types it fails and its name is tested in an
  // error record.
  WriteBytes(work / "b\xFF\n.png", RgbPng(2, 2));
  WriteBytes(work / "c.png", RgbaPng(640, 480));
  // Only the width is given, so each height follows its own image: 64 * 4 / 5 = 51.2 gives 51, and
  // 64 * 480 / 640 gives 48.
  const CliRun run = RunCli({"--json", "--resize", "64x", "-o", work / "out", work / "a.png",
                             work / "b\xFF\n.png", work / "c.png"},
                            scratch);
  EXPECT_EQ(run.status, 1);
  WriteBytes(scratch / "lines.json", run.out);
  const std::string script = scratch / "read.py";
  WriteBytes(script, std::string("import json, os, sys\n"
                                 "for line in open(sys.argv[1], encoding='utf-8'):\n"
                                 "  r = json.loads(line)\n"
                                 "  name = os.fsencode(r['input']).decode('latin-1')\n"
                                 "  print(ascii(os.path.basename(name)), r['status'], r['width'], "
                                 "r['height'], r['bytes'] == (os.path.getsize(r['output']) "
                                 "if r['status'] == 'converted' else 0), bool(r['message']))\n"));
  const std::string command =
      "python3 " + script + " " + (scratch / "lines.json") + " > " + (scratch / "read.txt");
  ASSERT_EQ(system(command.c_str()), 0) << run.out;
  EXPECT_EQ(FileText(scratch / "read.txt"),
            "'a.png' converted 64 51 True False\n"
            "'b\\xff\\n.png' failed None None True True\n"
            "'c.png' converted 64 48 True False\n");

  // Once more, leaving what exists alone.
  const CliRun again = RunCli({"--json", "--skip-existing", "--resize", "64x", "-o", work / "out",
                               work / "a.png", work / "b\xFF\n.png", work / "c.png"},
                              scratch);
  // The RGB file left no output in the first run, so there is nothing to skip: it fails again and
  // the status is still 1.
  EXPECT_EQ(again.status, 1);
  // Replaces the first run's lines under the same name, so the same command can read them. A
  // skipped file reports no size and 0 bytes although its output exists, and its message says
  // something.
  WriteBytes(scratch / "lines.json", again.out);
  ASSERT_EQ(system(command.c_str()), 0) << again.out;
  EXPECT_EQ(FileText(scratch / "read.txt"),
            "'a.png' skipped None None True True\n"
            "'b\\xff\\n.png' failed None None True True\n"
            "'c.png' skipped None None True True\n");
}

#if __has_include(<png.h>)
// Each TGA pixel, bottom row first in the file, against libpng's RGBA.
std::string CompareTga(const Bytes& tga, uint32_t width, uint32_t height,
                       const std::vector<uint8_t>& rgba) {
  // The header takes 18 bytes and a pixel 4; type 2 is uncompressed true colour. The size is
  // tested first, so an empty or missing file never gets as far as tga[2].
  if (tga.size() != 18 + size_t{width} * height * 4 || tga[2] != 2)
    return "not an uncompressed TGA";
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* ours = &tga[18 + (size_t{row} * width + x) * 4];
      // Turns the row round, since libpng's rows start at the top: with a height of 3, row 0 of
      // the TGA is held against row 2.
      const uint8_t* theirs = &rgba[(size_t{height - 1 - row} * width + x) * 4];
      // TGA stores blue, green, red, alpha, and libpng's data is red, green, blue, alpha, so the
      // first and third bytes trade places.
      if (ours[0] != theirs[2] || ours[1] != theirs[1] || ours[2] != theirs[0] ||
          ours[3] != theirs[3]) {
        return "pixel " + std::to_string(x) + ", row " + std::to_string(row) + " from the bottom";
      }
    }
  }
  return "";
}

TEST(CliAllTypes, EverySuiteFileBecomesLibpngsRgba) {
  const std::string suite = SuiteFolder();
  if (!fs::is_directory(suite)) GTEST_SKIP() << "the PNG suite is not at " << suite;
  TempFolder out, scratch;
  // The run without --all-types is the counterpart for the check further down of which files are
  // converted or refused by default.
  const CliRun plain = RunCli({"-q", "-o", out / "plain", suite}, scratch);
  const CliRun run =
      RunCli({"-q", "--all-types", "--uncompressed", "-o", out / "all", suite}, scratch);
  EXPECT_EQ(run.status, 1);  // the damaged files of the suite
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const std::string name = entry.path().filename().string();
    // In the PNG suite a leading x marks the deliberately damaged files, for which libpng gives no
    // pixels to compare with.
    if (entry.path().extension() != ".png" || name[0] == 'x') continue;
    SCOPED_TRACE(name);
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    // Stops the test if libpng cannot read the file, since the size and pixels below would mean
    // nothing.
    ASSERT_TRUE(LibpngReadRgba(ReadBytes(entry.path().string()), &width, &height, &rgba));
    const std::string tga = out / ("all/" + name.substr(0, name.size() - 4) + ".tga");
    EXPECT_EQ(CompareTga(ReadBytes(tga), width, height, rgba), "");
    // Without the option only RGBA files are converted, each refused one
    // with its message.
    const bool rgbaFile = name[4] == '6';
    EXPECT_EQ(fs::exists(out / ("plain/" + name.substr(0, name.size() - 4) + ".tga")), rgbaFile);
    if (!rgbaFile) {
      EXPECT_NE(plain.err.find("'" + suite + "/" + name + "': "), std::string::npos);
    }
    ++compared;
  }
  // Guards against a suite folder that is there but nearly empty, where the loop would pass
  // without having compared much.
  EXPECT_GT(compared, 100);
  // Every message line is about one of the files.
  for (size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1) {
    // Moves from line to line; 8 is the length of "Error: '", so the comparison covers that and
    // the folder's path. With -q no "Completed!" line is printed, so this must hold for the last
    // line too.
    EXPECT_EQ(run.err.compare(at, 8 + suite.size(), "Error: '" + suite), 0) << run.err.substr(at);
  }
}
#endif

}  // namespace
