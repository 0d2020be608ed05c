// quorvel-cli: the converter for scripts and big batches. The same road as
// the window, with message lines that name their file on standard error.

#include <cstdio>
#include <new>
#include <string>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/batch_conversion.h"
#include "app/cli/cli_batch.h"
#include "app/cli/cli_inputs.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_wildcards.h"
#include "platform/platform_signal_cleanup.h"
#include "platform/platform_standard_streams.h"

namespace {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

// Returns 2 for the caller to pass on as the exit status, which keeps a usage error apart from the
// 1 of a batch with failed files.
int UsageError(const std::string& error) {
  fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", CLI_PROGRAM_NAME,
          error.c_str(), CLI_PROGRAM_NAME);
  return 2;
}

}  // namespace

// Works in stages: parse the arguments, expand wildcards, read and split the list, gather the
// inputs, then convert. Help and version end with 0; a bad argument or an unreadable list ends
// with 2 before any file is converted. Otherwise the batch's own status is returned.
int main(int argc, char** argv) {
  // Before any file is opened: no output may take a standard number.
  PlatformOpenStandardStreams();
  PlatformRemoveTemporariesOnSignals();
  try {
    CliOptions options;
    std::string error;
    switch (CliParseArguments(argc, argv, &options, &error)) {
      case CLI_PARSE_HELP:
        fputs(CLI_USAGE_TEXT, stdout);
        return 0;
      case CLI_PARSE_VERSION:
        printf("%s %s\n", CLI_PROGRAM_NAME, QUORVEL_VERSION);
        return 0;
      case CLI_PARSE_USAGE_ERROR:
        return UsageError(error);
      case CLI_PARSE_SIZE_ERROR:
        fprintf(stderr, "%s\n", BATCH_SIZE_ERROR_MESSAGE);
        return 2;
      default:
        break;
    }
    // Only the names from the command line are expanded; list entries are used as they were read.
    options.files = CliExpandWildcards(options.files);

    std::vector<std::string> list;
    if (!options.filesFrom.empty()) {
      std::string text;
      if (!CliReadList(options.filesFrom, options.nullSeparated, &text, &error)) {
        fprintf(stderr, "%s: %s\n", CLI_PROGRAM_NAME, error.c_str());
        return 2;
      }
      list = CliSplitList(text, options.nullSeparated);
    }
    const std::vector<CliInput> inputs = CliGatherInputs(options, list);
    // hardware_concurrency is a hint and may be 0 when the number of processors is unknown.
    const uint32_t jobs = CliJobCount(options, inputs.size(), std::thread::hardware_concurrency());
    // Messages and records go to separate streams, so --json output can be piped on its own.
    // Progress is shown only on a terminal, because it rewrites its line with carriage returns.
    return CliRunBatch(options, inputs, jobs, stderr, stdout,
                       !options.quiet && StandardErrorIsTerminal());
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "%s: not enough memory\n", CLI_PROGRAM_NAME);
    return 1;
  }
}
