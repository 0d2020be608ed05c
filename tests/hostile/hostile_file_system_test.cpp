// Nothing is lost whatever the file system, the names or the signals do:
// outputs only where they belong, never over the input through a link,
// read-only and private files respected, no output taking a standard
// descriptor, no wait on a FIFO or device, no temporary left by a signal,
// and every legal name writable. Each case runs quorvel-cli as a user
// would, and the cases that the batch loop decides run through it too.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/batch_conversion.h"
#include "image/pixel_image.h"
#include "tests/app/batch_test_support.h"

namespace {

using quorvel::test::Bytes;
using quorvel::test::ReadBytes;
using quorvel::test::RecordingUi;
using quorvel::test::RgbaPng;
using quorvel::test::TempFolder;
using quorvel::test::WriteBytes;
namespace fs = std::filesystem;

const Bytes OLD_OUTPUT = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};

// The user the permission cases run as when the tests run as root, who
// ignores permission bits.
constexpr uid_t ORDINARY_USER = 65534;
constexpr gid_t ORDINARY_GROUP = 65534;

struct CliRun {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string err;
};

struct RunOptions {
  std::string cwd = {};
  bool closeStandardError = false;  // start with descriptor 2 closed
  bool asOrdinaryUser = false;
  mode_t umask = 022;
  // Called with the child's pid while it runs; may signal it.
  std::function<void(pid_t)> whileRunning = nullptr;
  int stderrFd = -1;  // standard error goes here when set
};

// Starts quorvel-cli with args and waits for it, killing it if it has not
// ended within a minute (a wait for ever is a failure, not a hang).
CliRun RunCli(const std::vector<std::string>& args, const TempFolder& scratch,
              const RunOptions& options = {}) {
  const std::string errPath = scratch / "stderr.txt";
  std::vector<std::string> words = {QUORVEL_CLI_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    umask(options.umask);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(120);
    if (options.asOrdinaryUser && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(ORDINARY_GROUP) != 0 || setuid(ORDINARY_USER) != 0) {
        _exit(121);
      }
    }
    if (options.closeStandardError) {
      close(2);
    } else {
      const int err = options.stderrFd >= 0
                          ? options.stderrFd
                          : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(err, 2);
    }
    execv(argv[0], argv.data());
    _exit(122);
  }
  if (options.whileRunning) options.whileRunning(pid);
  CliRun run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "quorvel-cli did not end within a minute";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (!options.closeStandardError && options.stderrFd < 0) {
    const Bytes err = ReadBytes(errPath);
    run.err.assign(err.begin(), err.end());
    fs::remove(errPath);
  }
  return run;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text + "Completed!\n";
}

// Every name under folder, relative to it.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).generic_string());
  }
  return names;
}

// The TGA bytes of a PNG file as the tool writes them with no other file
// in the way.
Bytes ConvertedAlone(const Bytes& png, std::vector<std::string> options = {}) {
  TempFolder scratch;
  WriteBytes(scratch / "alone.png", png);
  options.push_back(scratch / "alone.png");
  const CliRun run = RunCli(options, scratch);
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadBytes(scratch / "alone.tga");
}

// One file down the batch road in this process, as the window runs it.
std::vector<std::string> ConvertInProcess(const std::string& path, int* result) {
  ShellState state;
  RecordingUi ui(&state);
  state.selectedCount = 1;
  PixelImage image{};
  *result = BatchConvertFile(&ui, &state, &image, path.c_str(), 0);
  PixelImageRelease(&image);
  return ui.MessageTexts();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(HostileFileSystem, OutputsStayInsideTheInputsName) {
  TempFolder folder;
  fs::create_directories(folder / "data");
  fs::create_directories(folder / "photos/2024");
  const Bytes png = RgbaPng(3, 2, 4);
  for (const char* name : {"data/x", "photos/2024/ab", "ab", "a.pn"})
    WriteBytes(folder / name, png);
  // What the old rule would have written over.
  for (const char* name : {"da.tga", "photos/202.tga", "a.tga"})
    WriteBytes(folder / name, OLD_OUTPUT);

  const CliRun run =
      RunCli({"data/x", "photos/2024/ab", "ab", "a.pn"}, folder, {.cwd = folder.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, Lines({}));
  for (const char* name : {"da.tga", "photos/202.tga", "a.tga"}) {
    EXPECT_EQ(ReadBytes(folder / name), OLD_OUTPUT) << name;
  }
  const Bytes tga = ConvertedAlone(png);
  for (const char* name : {"data/x.tga", "photos/2024/ab.tga", "ab.tga", "a.pn.tga"}) {
    EXPECT_EQ(ReadBytes(folder / name), tga) << name;
  }
}

// photo.png leads to photo.tga by a symbolic or a hard link, so writing
// photo.tga would destroy the PNG: refused, through the tool and the loop.
TEST(HostileFileSystem, ALinkFromInputToOutputIsRefused) {
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    TempFolder folder;
    const Bytes png = RgbaPng(4, 4, 1);
    const std::string input = folder / "photo.png";
    WriteBytes(folder / "photo.tga", png);
    if (hard) {
      fs::create_hard_link(folder / "photo.tga", input);
    } else {
      fs::create_symlink("photo.tga", input);
    }
    const std::string message = "Error: output would overwrite the input file '" + input + "'";

    const CliRun run = RunCli({input}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Lines({"Error: '" + input + "': output would overwrite the input file."}));
    int result = 0;
    EXPECT_EQ(ConvertInProcess(input, &result), std::vector<std::string>{message});
    EXPECT_EQ(result, BATCH_FILE_OVERWRITES_INPUT);
    EXPECT_EQ(ReadBytes(input), png);
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"photo.png", "photo.tga"}));
  }
}

// As an ordinary user: an output the user could not open for writing
// (read-only, or someone else's without a write right) is refused and
// kept; a replaced private output stays private; a new one gets the mode
// the umask gives.
TEST(HostileFileSystem, PermissionsOfOutputsAreRespected) {
  TempFolder folder;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(folder.path().c_str(), ORDINARY_USER, ORDINARY_GROUP), 0);
  }
  const Bytes png = RgbaPng(5, 3, 2);
  const Bytes tga = ConvertedAlone(png);
  struct Case {
    const char* name;
    mode_t oldMode;  // 0: no old output
    bool othersFile;
    mode_t umask;
    bool refused;
    mode_t newMode;
  };
  const Case cases[] = {
      {"read-only", 0444, false, 022, true, 0444},
      {"no write bit for the owner", 0464, false, 022, true, 0464},
      {"someone else's, readable", 0644, true, 022, true, 0644},
      {"private", 0600, false, 022, false, 0600},
      {"group-shared", 0660, false, 077, false, 0660},
      {"new, umask 022", 0, false, 022, false, 0644},
      {"new, umask 077", 0, false, 077, false, 0600},
  };
  int index = 0;
  size_t made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = folder / ("f" + std::to_string(index++));
    WriteBytes(stem + ".png", png);
    if (root) {
      ASSERT_EQ(chown((stem + ".png").c_str(), ORDINARY_USER, ORDINARY_GROUP), 0);
    }
    if (c.oldMode != 0) {
      WriteBytes(stem + ".tga", OLD_OUTPUT);
      if (root && !c.othersFile) {
        ASSERT_EQ(chown((stem + ".tga").c_str(), ORDINARY_USER, ORDINARY_GROUP), 0);
      }
      if (!root && c.othersFile) {  // no one else to own it
        ++made;
        continue;
      }
      ASSERT_EQ(chmod((stem + ".tga").c_str(), c.oldMode), 0);
    }
    made += 2;
    const CliRun run = RunCli({stem + ".png"}, folder, {.asOrdinaryUser = true, .umask = c.umask});
    if (c.refused) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err,
                Lines({"Error: '" + stem + ".tga': couldn't write TGA file: Permission denied."}));
      EXPECT_EQ(ReadBytes(stem + ".tga"), OLD_OUTPUT);
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(ReadBytes(stem + ".tga"), tga);
    }
    EXPECT_EQ(ModeOf(stem + ".tga"), c.newMode);
  }
  // Nothing but the inputs and outputs: no temporary of a refused write.
  EXPECT_EQ(Names(folder.path()).size(), made);
}

// The batch loop refuses the read-only output the same way, as an ordinary
// user in a child process.
TEST(HostileFileSystem, TheLoopRefusesAReadOnlyOutput) {
  TempFolder folder;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(folder.path().c_str(), ORDINARY_USER, ORDINARY_GROUP), 0);
  }
  WriteBytes(folder / "a.png", RgbaPng(2, 2));
  WriteBytes(folder / "a.tga", OLD_OUTPUT);
  ASSERT_EQ(chmod((folder / "a.tga").c_str(), 0444), 0);
  if (root) {
    ASSERT_EQ(chown((folder / "a.tga").c_str(), ORDINARY_USER, ORDINARY_GROUP), 0);
  }
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (root && (setgid(ORDINARY_GROUP) != 0 || setuid(ORDINARY_USER) != 0)) _exit(2);
    int result = 0;
    const std::vector<std::string> messages = ConvertInProcess(folder / "a.png", &result);
    const bool right = result == BATCH_FILE_WRITE_FAILED &&
                       messages == std::vector<std::string>{"Error: couldn't write TGA file '" +
                                                            (folder / "a.tga") + "'"};
    _exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(ReadBytes(folder / "a.tga"), OLD_OUTPUT);
  EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"a.png", "a.tga"}));
}

// A replaced output keeps its owner and group where the process may set
// them (here, as root, someone else's file).
TEST(HostileFileSystem, AReplacedOutputKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempFolder folder;
  const Bytes png = RgbaPng(3, 3, 7);
  WriteBytes(folder / "a.png", png);
  WriteBytes(folder / "a.tga", OLD_OUTPUT);
  ASSERT_EQ(chown((folder / "a.tga").c_str(), 4321, 4322), 0);
  ASSERT_EQ(chmod((folder / "a.tga").c_str(), 0640), 0);
  const CliRun run = RunCli({folder / "a.png"}, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat st {};
  ASSERT_EQ(stat((folder / "a.tga").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(folder / "a.tga"), ConvertedAlone(png));
}

// Started with standard error closed (2>&-), the tool's messages must not
// land in an output that took its number.
TEST(HostileFileSystem, ClosedStandardStreamsTakeNoOutput) {
  constexpr int PAIRS = 20;
  TempFolder folder;
  std::vector<std::string> args = {"--jobs", "4"};
  // Outputs that take a while to write, so that messages come meanwhile.
  const std::vector<std::string> options = {"--uncompressed", "--resize", "1024x1024"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<Bytes> pngs;
  for (int i = 0; i < PAIRS; ++i) {
    pngs.push_back(RgbaPng(6 + i, 5, i));
    args.push_back(folder / ("p" + std::to_string(i) + ".png"));
    WriteBytes(args.back(), pngs.back());
    args.push_back(folder / ("missing" + std::to_string(i) + ".png"));
  }
  const CliRun run = RunCli(args, folder, {.closeStandardError = true});
  EXPECT_EQ(run.status, 1);
  for (int i = 0; i < PAIRS; ++i) {
    EXPECT_EQ(ReadBytes(folder / ("p" + std::to_string(i) + ".tga")),
              ConvertedAlone(pngs[i], options))
        << i;
  }
  EXPECT_EQ(Names(folder.path()).size(), 2u * PAIRS);
}

// A FIFO with no writer, a device, a socket and a folder among the inputs:
// each refused at once with the load message, the batch going on. (The
// tool takes a folder for its PNG files, and this one holds none.)
TEST(HostileFileSystem, InputsThatAreNotFilesAreRefusedAtOnce) {
  TempFolder folder;
  const std::string fifo = folder / "fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string device = folder / "device.png";
  fs::create_symlink("/dev/zero", device);
  const std::string socketPath = folder / "socket.png";
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string dir = folder / "folder.png";
  fs::create_directory(dir);
  WriteBytes(folder / "good.png", RgbaPng(2, 2));

  std::vector<std::string> messages;
  for (const std::string& path : {fifo, device, socketPath, dir}) {
    messages.push_back("Error: couldn't load PNG file '" + path + "'");
    int result = 0;
    EXPECT_EQ(ConvertInProcess(path, &result), std::vector<std::string>{messages.back()});
    EXPECT_EQ(result, BATCH_FILE_NOT_LOADED);
  }
  const CliRun run = RunCli({fifo, device, socketPath, dir, folder / "good.png"}, folder);
  close(server);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Lines({"Error: '" + fifo + "': not a regular file.",
                            "Error: '" + device + "': not a regular file.",
                            "Error: '" + socketPath + "': not a regular file."}));
  EXPECT_TRUE(fs::exists(folder / "good.tga"));
}

// Existing outputs and the batch's inputs, for the interruption cases: big
// enough outputs (2048 x 2048 after resizing) that a signal finds some
// being written. In `dir` when given, else in a folder of its own; every
// other input has an old output when `oldOutputs`.
struct InterruptedBatch {
  TempFolder scratch;
  std::string dir;
  std::vector<std::string> inputs;
  std::set<std::string> names;
  bool oldOutputs;

  explicit InterruptedBatch(std::string in = {}, bool withOldOutputs = true)
      : dir(in.empty() ? scratch.path() : in), oldOutputs(withOldOutputs) {
    for (int i = 0; i < 24; ++i) {
      const std::string stem = "p" + std::to_string(i);
      WriteBytes(dir + "/" + stem + ".png", RgbaPng(16, 16, i));
      inputs.push_back(dir + "/" + stem + ".png");
      names.insert(stem + ".png");
      names.insert(stem + ".tga");
      if (oldOutputs && i % 2 == 0) WriteBytes(dir + "/" + stem + ".tga", OLD_OUTPUT);
    }
  }

  std::vector<std::string> Args() const {
    std::vector<std::string> args = {"--uncompressed", "--resize", "2048x2048", "--jobs", "4"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    return args;
  }

  // Empty when nothing but inputs and outputs is left, each output old or
  // whole; else what is wrong.
  std::string WhatWasLost() const {
    for (const std::string& name : Names(dir)) {
      if (!names.count(name)) return "left behind: " + name;
    }
    constexpr uintmax_t WHOLE = 18 + 2048u * 2048u * 4u;
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string tga = dir + "/p" + std::to_string(i) + ".tga";
      if (!fs::exists(tga)) continue;
      const uintmax_t size = fs::file_size(tga);
      if (size != WHOLE && !(i % 2 == 0 && ReadBytes(tga) == OLD_OUTPUT)) {
        return tga + " is " + std::to_string(size) + " bytes";
      }
    }
    return "";
  }

  // Runs the tool on the batch and signals it once the first new output is
  // complete.
  CliRun RunAndSignal(int signalNumber) {
    return RunCli(
        Args(), scratch, {.whileRunning = [&](pid_t pid) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (!fs::exists(dir + "/p1.tga") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          kill(pid, signalNumber);
        }});
  }
};

class HostileInterrupted : public ::testing::TestWithParam<int> {};

TEST_P(HostileInterrupted, LeavesNoTemporaryAndEndsByTheSignal) {
  // An old output is replaced through a name that lives from the link of
  // the finished file to its rename over the target; nothing but a
  // handled signal can clear that, so SIGKILL meets new outputs only,
  // which take their name directly.
  InterruptedBatch batch({}, GetParam() != SIGKILL);
  const CliRun run = batch.RunAndSignal(GetParam());
  EXPECT_EQ(run.signal, GetParam()) << "exit status " << run.status;
  EXPECT_EQ(batch.WhatWasLost(), "");
}

// SIGKILL cannot be caught: only outputs that never had another name leave
// none.
INSTANTIATE_TEST_SUITE_P(Signals, HostileInterrupted,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Where an unnamed file cannot be given its name (here /proc is hidden
// under an empty tmpfs, in a mount namespace of a child's own), the outputs
// are written under short names, and the signal handler removes them.
TEST(HostileFileSystem, NamedTemporariesGoWithTheSignalToo) {
  TempFolder folder;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", 0, "size=1m") != 0) {
      _exit(77);
    }
    if (access("/proc/self/fd", F_OK) == 0) _exit(78);
    int code = 0;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
      ++code;
      const std::string dir = folder / std::to_string(signalNumber);
      fs::create_directory(dir);
      InterruptedBatch batch(dir);
      const CliRun run = batch.RunAndSignal(signalNumber);
      const std::string lost = batch.WhatWasLost();
      if (run.signal != signalNumber || !lost.empty()) {
        fprintf(stderr, "signal %d: ended by %d, %s\n", signalNumber, run.signal, lost.c_str());
        _exit(code);
      }
      fs::remove_all(dir);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no rights to mount a tmpfs here";
  ASSERT_NE(WEXITSTATUS(status), 78) << "/proc still shows through";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// `quorvel-cli ... 2>&1 | head -1`: standard error is a pipe whose reader
// has gone, so the first message line raises SIGPIPE.
TEST(HostileFileSystem, ABrokenPipeLeavesNoTemporary) {
  InterruptedBatch batch;
  int pipeEnds[2];
  // Close-on-exec: the tool's only end is its standard error.
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  std::vector<std::string> args = batch.Args();
  // A file that fails at once, after some that are being written.
  args.insert(args.begin() + 5 + 6, batch.dir + "/missing.png");
  const CliRun run =
      RunCli(args, batch.scratch,
             {.whileRunning = [&](pid_t) { close(pipeEnds[0]); }, .stderrFd = pipeEnds[1]});
  close(pipeEnds[1]);
  EXPECT_EQ(run.signal, SIGPIPE) << "exit status " << run.status;
  EXPECT_EQ(batch.WhatWasLost(), "");
}

// Names up to the longest a folder entry may have (255 bytes): the
// temporary's name does not grow with the target's.
TEST(HostileFileSystem, TheLongestLegalNamesAreWritten) {
  TempFolder folder;
  std::vector<std::string> args;
  for (const size_t length : {244u, 245u, 250u, 255u}) {
    const std::string stem = folder / std::string(length - 4, 'n');
    WriteBytes(stem + ".png", RgbaPng(2, 2));
    args.push_back(stem + ".png");
  }
  const CliRun run = RunCli(args, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& input : args) {
    EXPECT_TRUE(fs::exists(input.substr(0, input.size() - 4) + ".tga")) << input.size();
  }
}

// Files of a few dozen bytes that claim huge images: refused from the
// header where the road can only refuse, by the pixel limit where asked,
// and a stream that ends early fails at once (how soon is the benchmark's
// business; here the results).
TEST(HostileFileSystem, SmallFilesWithHugeHeadersAreRefusedFromTheHeader) {
  using quorvel::test::PngBuilder;
  TempFolder folder;
  const Bytes ended = {0x78, 0x9c, 0x03, 0x00};  // a final fixed block, empty at once
  const auto file = [&](const char* name, uint32_t width, uint32_t height, uint8_t colorType,
                        const Bytes& idat) {
    WriteBytes(folder / name,
               PngBuilder()
                   .Ihdr({.width = width, .height = height, .bitDepth = 8, .colorType = colorType})
                   .Idat(idat)
                   .Iend()
                   .Build());
    return folder / name;
  };
  // A Huffman-only stream cut short: past its end the code of zero bits is
  // a literal, which would fill rawData to its end before failing.
  Bytes rows(4000);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 % 5 == 0 ? i : 0);
  Bytes cut = quorvel::test::ZlibCompressWith(rows, 9, quorvel::test::ZlibStrategy::HuffmanOnly);
  cut.resize(88);
  const std::string grey = file("grey.png", 65536, 32768, 0, ended);
  const std::string wide = file("wide.png", 40000, 2, 6, ended);
  const std::string many = file("many.png", 32767, 32767, 6, cut);
  const std::string shortStream = file("short.png", 8960, 8960, 6, cut);

  CliRun run = RunCli({grey, wide, many, shortStream}, folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, Lines({"Error: '" + grey + "': 8 bit file instead of 32 bit.",
                            "Error: '" + wide + "': wider or higher than 32767 pixels.",
                            "Error: '" + many + "': more pixels than --max-pixels allows.",
                            "Error: '" + shortStream + "': corrupt or truncated image data."}));
  run = RunCli({"--max-pixels", "2000000000", many}, folder);
  EXPECT_EQ(run.err, Lines({"Error: '" + many + "': corrupt or truncated image data."}));
  // --bmp decodes every type.
  const std::string grey2 = file("grey2.png", 3, 2, 0, quorvel::test::ZlibCompress(Bytes(8), 9));
  run = RunCli({"--bmp", grey2}, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(folder / "grey2.bmp"));
}

}  // namespace
