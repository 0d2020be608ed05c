// Nothing is lost: when the output cannot be written whole (a full disk, a
// file-size limit, a folder where the file should go, a folder that is a
// file) the file road reports it, an existing output file keeps its bytes,
// no temporary file is left, and the input is never touched.
//
// The tga tests cover SaveTga alone for a missing folder, a target that is a
// folder and a write cut short by a size limit; these go through the batch
// road as the window and the command-line tool run it.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch_conversion.h"
#include "image/pixel_image.h"
#include "tests/app/batch_test_support.h"
#include "tga/tga_writer.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::ReadBytes;
using quorvel::test::RecordingUi;
using quorvel::test::RgbaPng;
using quorvel::test::TempFolder;
using quorvel::test::WriteBytes;
namespace fs = std::filesystem;

const Bytes OLD_OUTPUT = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Converted {
  int result;
  std::vector<std::string> messages;
};

// One file down the road with the given output type, resized to 2048 x 2048
// when `enlarge` is set so that a small input makes a 16 MiB output.
Converted ConvertOne(const std::string& input, int rle, bool enlarge) {
  ShellState state;
  RecordingUi ui(&state);
  state.settings.resample = enlarge ? 1 : 0;
  state.settings.resampleMethod = RESAMPLE_BILINEAR;
  state.settings.targetWidth = 2048;
  state.settings.targetHeight = 2048;
  state.settings.rleOutput = rle;
  state.selectedCount = 1;
  PixelImage image{};
  const int result = BatchConvertFile(&ui, &state, &image, input.c_str(), 0);
  PixelImageRelease(&image);
  return {result, ui.MessageTexts()};
}

// In a child process: the checks of a conversion that must fail to write,
// as an exit status (0 when all hold, else the number of the first that
// failed, its reason on standard error).
int CheckFailedWrite(const std::string& folder, int rle, bool withOldOutput, bool enlarge) {
  const std::string input = folder + "/picture.png";
  const std::string output = folder + "/picture.tga";
  const Bytes png = ReadBytes(input);
  if (withOldOutput) WriteBytes(output, OLD_OUTPUT);
  const Converted c = ConvertOne(input, rle, enlarge);
  auto fail = [](int code, const char* what) {
    fprintf(stderr, "%s\n", what);
    return code;
  };
  if (c.result != BATCH_FILE_WRITE_FAILED) return fail(2, "the file was not reported unwritten");
  if (c.messages != std::vector<std::string>{"Error: couldn't write TGA file '" + output + "'"}) {
    return fail(3, "not the write message");
  }
  if (ReadBytes(input) != png) return fail(4, "the input changed");
  std::vector<std::string> expected = {"picture.png"};
  if (withOldOutput) {
    if (ReadBytes(output) != OLD_OUTPUT) return fail(5, "the old output changed");
    expected.push_back("picture.tga");
  }
  if (Names(folder) != expected) return fail(6, "a new or temporary file was left");
  if (withOldOutput) fs::remove(output);
  return 0;
}

// Runs body in a child process and returns its exit status (-1 if it did
// not exit).
template <typename Body>
int InChild(Body body) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr int CHILD_SKIPPED = 77;

// A real full disk: a 1 MiB tmpfs mounted in a mount namespace of the
// child's own (so it vanishes with the child), holding the input; the 16 MiB
// output cannot fit.
TEST(HostileNothingLost, FullDiskKeepsTheOldOutputAndTheInput) {
  TempFolder folder;
  const std::string disk = folder / "disk";
  fs::create_directory(disk);
  const Bytes png = RgbaPng(8, 8, 5);
  const int status = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
      return CHILD_SKIPPED;
    }
    WriteBytes(disk + "/picture.png", png);
    for (int rle = 0; rle < 2; ++rle) {
      for (bool old : {true, false}) {
        const int code = CheckFailedWrite(disk, rle, old, true);
        if (code != 0) return code + 10 * (rle * 2 + (old ? 1 : 0));
      }
    }
    return 0;
  });
  if (status == CHILD_SKIPPED) GTEST_SKIP() << "no rights to mount a tmpfs here";
  EXPECT_EQ(status, 0);
}

// The same with a file-size limit, which needs no rights: past it a write
// fails with EFBIG once SIGXFSZ is ignored.
TEST(HostileNothingLost, FileSizeLimitKeepsTheOldOutputAndTheInput) {
  TempFolder folder;
  WriteBytes(folder / "picture.png", RgbaPng(40, 30, 2));
  for (int rle = 0; rle < 2; ++rle) {
    for (bool old : {true, false}) {
      SCOPED_TRACE(testing::Message() << "rle " << rle << (old ? ", old output" : ""));
      EXPECT_EQ(InChild([&] {
                  signal(SIGXFSZ, SIG_IGN);
                  const struct rlimit limit = {1000, 1000};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  return CheckFailedWrite(folder.path(), rle, old, false);
                }),
                0);
    }
  }
}

TEST(HostileNothingLost, OutputThatIsAFolderIsLeftAsItIs) {
  TempFolder folder;
  const std::string input = folder / "picture.png";
  const Bytes png = RgbaPng(5, 4, 1);
  WriteBytes(input, png);
  fs::create_directory(folder / "picture.tga");
  WriteBytes(folder / "picture.tga/inside", OLD_OUTPUT);
  struct stat before {};
  ASSERT_EQ(stat(input.c_str(), &before), 0);
  for (int rle = 0; rle < 2; ++rle) {
    const Converted c = ConvertOne(input, rle, false);
    EXPECT_EQ(c.result, BATCH_FILE_WRITE_FAILED);
    EXPECT_EQ(c.messages, std::vector<std::string>{"Error: couldn't write TGA file '" +
                                                   (folder / "picture.tga") + "'"});
  }
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"picture.png", "picture.tga"}));
  EXPECT_EQ(Names(folder / "picture.tga"), std::vector<std::string>{"inside"});
  EXPECT_EQ(ReadBytes(folder / "picture.tga/inside"), OLD_OUTPUT);
  EXPECT_EQ(ReadBytes(input), png);
  struct stat after {};
  ASSERT_EQ(stat(input.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// As root no permission stops a write, but a folder that is a plain file
// does: nothing can be created in it, and the file stays as it was.
TEST(HostileNothingLost, FolderThatIsAFileTakesNoOutput) {
  TempFolder folder;
  WriteBytes(folder / "not-a-folder", OLD_OUTPUT);
  const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
  const PixelImage image{3, 2, const_cast<uint32_t*>(pixels)};
  for (int rle = 0; rle < 2; ++rle) {
    EXPECT_EQ(SaveTga(&image, (folder / "not-a-folder/out.tga").c_str(), rle), TGA_ERROR_CREATE);
  }
  EXPECT_EQ(ReadBytes(folder / "not-a-folder"), OLD_OUTPUT);
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"not-a-folder"});
}

}  // namespace
