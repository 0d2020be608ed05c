#pragma once

// The tool's own message lines. Each line about a file names it and says
// why where the reason is known: the decoder's reason, the system's text
// for a file error, or the rule that refused the file. (The window programs
// keep their own texts; the road's messages are not shown here.)

#include <string>

#include "app/batch_conversion.h"

// The line for a file that ended with outcome.result other than
// BATCH_FILE_CONVERTED; `input` and `output` are its paths, `earlierInput`
// the file that has the same output (for BATCH_FILE_SAME_OUTPUT).
std::string CliFailureLine(const BatchFileOutcome& outcome, const std::string& input,
                           const std::string& output, const std::string& earlierInput);

// The --verbose line for a file written.
std::string CliWrittenLine(const std::string& input, const std::string& output);

// "Error: '<path>': <why>.": the one form of every line about a file or
// folder that failed.
std::string CliErrorLine(const std::string& path, const std::string& why);
