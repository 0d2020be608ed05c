// quorvel-cli started as a child process: it must write exactly the files
// the window's loop writes, byte for byte, name in its messages the files
// the loop names, in the loop's order, print the same whatever the number
// of jobs, and exit with 0, 1 or 2.

#include <gtest/gtest.h>
#include <pty.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/batch_conversion.h"
#include "app/dialog_ids.h"
#include "tests/app/batch_test_support.h"
#include "tests/cli/cli_run.h"

namespace {

using namespace quorvel::test;
namespace fs = std::filesystem;

// The PNG files of a folder, sorted by name.
std::vector<std::string> PngNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every output file of a folder, by name, with its bytes.
std::map<std::string, std::vector<uint8_t>> Outputs(const std::string& folder,
                                                    const std::string& extension) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) {
      files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
  }
  return files;
}

// A copy of the named files in a new folder, and their paths there.
struct Batch {
  TempFolder folder;
  std::vector<std::string> paths;
};

void Fill(Batch* batch, const std::string& from, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string path = batch->folder / name;
    if (fs::exists(from + "/" + name) && !fs::exists(path)) fs::copy_file(from + "/" + name, path);
    batch->paths.push_back(path);
  }
}

// A way of converting, as the command line says it and as the window's
// settings and fields say it.
struct Mode {
  const char* name;
  std::vector<std::string> args;
  int rleOutput;
  const char* width;  // null: resampling off
  const char* height;
  int methodRow;
};

const Mode MODES[] = {
    {"rle", {}, 1, nullptr, nullptr, 0},
    {"uncompressed", {"--uncompressed"}, 0, nullptr, nullptr, 0},
    {"bilinear", {"--resize", "64x48"}, 1, "64", "48", 0},
    {"area_average", {"--resize=37x23", "--filter", "anisotropy-hq"}, 1, "37", "23", 1},
};

void PrintTo(const Mode& mode, std::ostream* out) {
  *out << mode.name;
}

// The window's loop on the batch: its messages as the tool prints them.
std::string RunLoop(const Mode& mode, const Batch& batch) {
  ShellState state;
  RecordingUi ui(&state);
  state.selectedFiles = batch.paths;
  state.selectedCount = static_cast<uint32_t>(batch.paths.size());
  state.settings.rleOutput = mode.rleOutput;
  if (mode.width != nullptr) {
    state.settings.resample = 1;
    ui.fields[IDC_WIDTH] = mode.width;
    ui.fields[IDC_HEIGHT] = mode.height;
    ui.methodRow = mode.methodRow;
  }
  ConvertSelectedFiles(&ui, &state);
  std::string lines;
  for (const std::string& text : ui.MessageTexts()) lines += text + "\n";
  return lines;
}

CliRun RunTool(const Mode& mode, const std::vector<std::string>& extra, const Batch& batch) {
  TempFolder scratch;
  std::vector<std::string> args = mode.args;
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), batch.paths.begin(), batch.paths.end());
  return RunCli(args, scratch);
}

// The same batch converted four ways: by the loop, and by the tool with one,
// three and more jobs than files. All write the same bytes and say the same.
void ExpectSameAsTheLoop(const Mode& mode, const std::string& from,
                         const std::vector<std::string>& names, int expectedStatus) {
  Batch loop, one, three, many;
  for (Batch* batch : {&loop, &one, &three, &many}) Fill(batch, from, names);

  const std::string loopLines = RunLoop(mode, loop);
  const CliRun oneRun = RunTool(mode, {"--jobs", "1"}, one);
  const CliRun threeRun = RunTool(mode, {"--jobs", "3"}, three);
  const CliRun manyRun = RunTool(mode, {"--jobs=64"}, many);

  // The folders differ, so compare the messages with each folder's name
  // replaced by a common one.
  const auto inFolder = [](std::string text, const Batch& batch) {
    for (size_t at = 0; (at = text.find(batch.folder.path(), at)) != std::string::npos;) {
      text.replace(at, batch.folder.path().size(), "<dir>");
    }
    return text;
  };
  EXPECT_EQ(inFolder(threeRun.err, three), inFolder(oneRun.err, one));
  EXPECT_EQ(inFolder(manyRun.err, many), inFolder(oneRun.err, one));
  // The tool words its own lines, one for each of the loop's messages: where
  // the loop's names a file the tool's names the same, and the import's
  // message, which names none, comes back with the file's name in front.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
    }
    return out;
  };
  const auto named = [](const std::string& line) {
    const size_t at = line.find("'<dir>/");
    return at == std::string::npos ? std::string() : line.substr(at, line.find('\'', at + 1) - at);
  };
  const std::vector<std::string> loopList = lines(inFolder(loopLines, loop));
  const std::vector<std::string> toolList = lines(inFolder(oneRun.err, one));
  ASSERT_EQ(toolList.size(), loopList.size()) << oneRun.err;
  for (size_t i = 0; i < loopList.size(); ++i) {
    if (!named(loopList[i]).empty()) {
      EXPECT_EQ(named(toolList[i]), named(loopList[i])) << toolList[i];
    } else {
      EXPECT_NE(toolList[i].find(loopList[i].substr(loopList[i].find(' ') + 1)), std::string::npos)
          << toolList[i];
    }
  }
  EXPECT_EQ(oneRun.status, expectedStatus);
  EXPECT_EQ(threeRun.status, expectedStatus);
  EXPECT_EQ(manyRun.status, expectedStatus);
  EXPECT_EQ(oneRun.out, "");

  const auto expected = Outputs(loop.folder.path(), ".tga");
  EXPECT_FALSE(expected.empty());
  EXPECT_TRUE(Outputs(one.folder.path(), ".tga") == expected);
  EXPECT_TRUE(Outputs(three.folder.path(), ".tga") == expected);
  EXPECT_TRUE(Outputs(many.folder.path(), ".tga") == expected);
}

class CliSameAsTheLoop : public ::testing::TestWithParam<Mode> {};

TEST_P(CliSameAsTheLoop, OnGeneratedFiles) {
  TempFolder source;
  WriteBytes(source / "a_rgba.png", RgbaPng(17, 9, 1));
  WriteBytes(source / "b_tiny.png", RgbaPng(1, 1, 2));
  WriteBytes(source / "c_row.png", RgbaPng(130, 2, 3));
  WriteBytes(
      source / "d_rgba16.png",
      PngFile({.width = 5, .height = 6, .bitDepth = 16, .colorType = 6}, PatternRows(5, 6, 8, 4)));
  WriteBytes(source / "e_rgb.png", RgbPng(4, 4));
  WriteBytes(source / "f_text.png", Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'});
  const std::vector<std::string> names = {"a_rgba.png",    "b_tiny.png", "c_row.png",
                                          "d_rgba16.png",  "e_rgb.png",  "f_text.png",
                                          "h_missing.png", "a_rgba.png"};
  ExpectSameAsTheLoop(GetParam(), source.path(), names, 1);
}

TEST_P(CliSameAsTheLoop, OnThePngSuite) {
  const std::string suite = SuiteFolder();
  if (!fs::is_directory(suite)) GTEST_SKIP() << "the PNG suite is not at " << suite;
  ExpectSameAsTheLoop(GetParam(), suite, PngNames(suite), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, CliSameAsTheLoop, ::testing::ValuesIn(MODES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliExitStatus, ZeroWhenEveryFileIsConverted) {
  TempFolder folder, scratch;
  WriteBytes(folder / "a.png", RgbaPng(3, 3));
  WriteBytes(folder / "b.png", RgbaPng(4, 2));
  const CliRun run = RunCli({folder / "a.png", folder / "b.png"}, scratch);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Completed!\n");
  EXPECT_TRUE(fs::exists(folder / "a.tga"));
  EXPECT_TRUE(fs::exists(folder / "b.tga"));
}

TEST(CliExitStatus, OneWhenAnyFileFails) {
  TempFolder folder, scratch;
  WriteBytes(folder / "a.png", RgbaPng(3, 3));
  const std::string odd = folder / "new\nline.png";
  const CliRun run = RunCli({folder / "a.png", odd}, scratch);
  EXPECT_EQ(run.status, 1);
  // The file name's line break does not break the message's line.
  EXPECT_EQ(run.err, "Error: '" + folder.path() +
                         "/new?line.png': No such file or directory.\nCompleted!\n");
  EXPECT_TRUE(fs::exists(folder / "a.tga"));
}

TEST(CliExitStatus, TwoForAUsageErrorInOneLineAndAPointerToHelp) {
  TempFolder folder, scratch;
  WriteBytes(folder / "a.png", RgbaPng(3, 3));
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no input files"},
      {{"--bmp", "--resize", "64x64", folder / "a.png"}, "--bmp cannot be combined with --resize"},
      {{"--jobs", "0", folder / "a.png"}, "invalid job count '0' for --jobs (1 to 256)"},
      {{"--nonsense", folder / "a.png"}, "unrecognized option '--nonsense'"},
      {{"--files-from", folder / "missing.txt"},
       "'" + (folder / "missing.txt") + "': No such file or directory"},
  };
  for (const auto& [args, error] : cases) {
    const CliRun run = RunCli(args, scratch);
    EXPECT_EQ(run.status, 2);
    const std::string pointer = args.size() == 2 && args[0] == "--files-from"
                                    ? ""
                                    : "Try 'quorvel-cli --help' for more information.\n";
    EXPECT_EQ(run.err, "quorvel-cli: " + error + "\n" + pointer);
    EXPECT_FALSE(fs::exists(folder / "a.tga"));
    EXPECT_FALSE(fs::exists(folder / "a.bmp"));
  }
}

TEST(CliExitStatus, TwoForASizeErrorAndNothingConverted) {
  TempFolder folder, scratch;
  WriteBytes(folder / "a.png", RgbaPng(3, 3));
  for (const char* size : {"2048x2049", "1x64", "0x", "x4000"}) {
    const CliRun run = RunCli({"--resize", size, folder / "a.png"}, scratch);
    EXPECT_EQ(run.status, 2) << size;
    EXPECT_EQ(run.err, "Size error, set correct size.\n") << size;
    EXPECT_FALSE(fs::exists(folder / "a.tga")) << size;
  }
}

TEST(CliExitStatus, HelpAndVersionGoToStandardOutput) {
  TempFolder scratch;
  const CliRun help = RunCli({"--help"}, scratch);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quorvel-cli", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const CliRun version = RunCli({"--version"}, scratch);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quorvel-cli ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

// Runs the tool on a terminal and returns everything it showed there.
std::string RunOnTerminal(const std::vector<std::string>& args) {
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  std::string program = QUORVEL_CLI_PATH;
  argv.push_back(program.data());
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid < 0) return "(no terminal)";
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    shown.append(buffer, static_cast<size_t>(n));
  }
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  return shown;
}

TEST(CliProgress, ShownOnATerminalUnlessQuiet) {
  TempFolder folder;
  WriteBytes(folder / "a.png", RgbaPng(3, 3));
  const std::string missing = folder / "missing.png";

  const std::string shown = RunOnTerminal({"--jobs", "1", folder / "a.png", missing});
  EXPECT_NE(shown.find("Processing 0/2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Processing 2/2"), std::string::npos) << shown;
  // Messages start on a blanked line, and the progress line is gone at the end.
  EXPECT_NE(shown.find("\rError: '" + missing + "': No such file or directory."), std::string::npos)
      << shown;
  EXPECT_GE(shown.size(), 12u);
  EXPECT_EQ(shown.substr(shown.size() - 13), "\rCompleted!\r\n") << shown;

  // --quiet: the errors only.
  const std::string quiet = RunOnTerminal({"--quiet", folder / "a.png", missing});
  EXPECT_EQ(quiet, "Error: '" + missing + "': No such file or directory.\r\n");
}

}  // namespace
