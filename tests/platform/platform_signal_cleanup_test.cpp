// The temporaries registered for the signal cleanup go when a signal ends
// the program, which still ends by that signal; an ignored signal stays
// ignored. Each case runs in a child process of its own.

#include "platform/platform_signal_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PlatformSignalCleanup : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quorvel_signal_" + std::to_string(getpid()) + "_" + std::to_string(GetParam()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Makes the file, registers it, then raises the signal in a child, with
  // the signal ignored first when `ignored`. The wait status of the child.
  int RaiseWithTemporary(const std::string& path, bool ignored) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (ignored) signal(GetParam(), SIG_IGN);
      PlatformRemoveTemporariesOnSignals();
      std::ofstream(path) << "partial";
      const std::string forgotten = path + ".kept";
      std::ofstream(forgotten) << "done";
      PlatformCleanupForget(PlatformCleanupRegister(forgotten.c_str()));
      PlatformCleanupRegister(path.c_str());
      raise(GetParam());
      _exit(3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  fs::path dir_;
};

TEST_P(PlatformSignalCleanup, RemovesTheTemporaryAndEndsByTheSignal) {
  const std::string path = (dir_ / ".quorvel-temp.tmp").string();
  const int status = RaiseWithTemporary(path, false);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path + ".kept")) << "a forgotten slot was removed";
}

TEST_P(PlatformSignalCleanup, AnIgnoredSignalStaysIgnored) {
  const std::string path = (dir_ / ".quorvel-temp.tmp").string();
  const int status = RaiseWithTemporary(path, true);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(fs::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Signals, PlatformSignalCleanup,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
