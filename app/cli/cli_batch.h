#pragma once

// The batch of the command-line tool: every file down the shared road, on
// several worker threads, each with its own ShellState, PixelImage and
// message lines. The lines are printed in file order as soon as every file
// before them is done, so any number of jobs prints exactly what one job
// prints.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/cli/cli_inputs.h"
#include "app/cli/cli_options.h"

inline constexpr const char* CLI_WRITE_BMP_FAILED_FORMAT = "Error: couldn't write BMP file '%s'";

// Converts `inputs` with `jobs` workers (at least one) and prints their
// message lines to `messages`, then "Completed!" unless --quiet, and with
// --json one object a line for each file to `records`. With `progress` a
// "Processing i/n" line is kept at the bottom of `messages` and erased at
// the end. Returns the exit status: 0 when every file was converted or
// skipped, 1 otherwise.
int CliRunBatch(const CliOptions& options, const std::vector<CliInput>& inputs, uint32_t jobs,
                FILE* messages, FILE* records, bool progress);
