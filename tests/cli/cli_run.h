#pragma once

// Starts quorvel-cli as a child process and collects what it printed.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/batch_test_support.h"

extern char** environ;

namespace quorvel::test {

struct CliRun {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// The PNG suite: $QUORVEL_SHARED_DIR/pngsuite, or the folder the build was
// configured with.
inline std::string SuiteFolder() {
  const char* shared = std::getenv("QUORVEL_SHARED_DIR");
  return std::string(shared != nullptr && *shared != '\0' ? shared : QUORVEL_SHARED_DIR) +
         "/pngsuite";
}

inline std::string FileText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the tool with args; standard output and error go to files in scratch,
// and standard input comes from `input`.
inline CliRun RunCli(const std::vector<std::string>& args, const TempFolder& scratch,
                     const std::string& input = {}) {
  const std::string inPath = scratch / "stdin.txt";
  WriteBytes(inPath, input);
  const std::string outPath = scratch / "stdout.txt";
  const std::string errPath = scratch / "stderr.txt";
  std::vector<char*> argv;
  std::string program = QUORVEL_CLI_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  CliRun run;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = FileText(outPath);
  run.err = FileText(errPath);
  return run;
}

}  // namespace quorvel::test
