#pragma once

// The files of one run of the tool, in the order they are converted: the
// command line's files and folders, then the entries of --files-from; each
// folder stands for its *.png files (any case), sorted, and with -r for
// those of its whole tree. Each file gets its output path:
//
//   beside the input     units/a.png      -> units/a.tga
//   -o DIR, a file       units/a.png      -> DIR/a.tga
//   -o DIR, a folder     units/ + x/a.png -> DIR/x/a.tga (the tree kept)
//   -o DIR, a list entry units/x/a.png    -> DIR/units/x/a.tga (an absolute
//                        entry, or one that climbs out with "..", by name)
//
// A name that ends in ".png" in any case has those four characters
// replaced; any other name has the extension appended.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_same_output.h"
#include "app/cli/cli_options.h"

struct CliInput {
  std::string path;
  std::string output;
  // A message line about this entry that ends it before any conversion (a
  // folder that could not be read), or empty.
  std::string error;
  // The earlier input with the same output, or BATCH_NO_EARLIER_FILE.
  uint32_t earlier = BATCH_NO_EARLIER_FILE;
};

// The output name of `name` with `extension` (".tga", ".bmp").
std::string CliOutputName(std::string_view name, std::string_view extension);

// Splits a --files-from list: one path a line ('\n'), or NUL-separated.
// Empty entries are passed over.
std::vector<std::string> CliSplitList(std::string_view text, bool nullSeparated);

// Gathers the inputs of `options`, with `list` the --files-from entries
// already read, and marks those whose output an earlier one has.
std::vector<CliInput> CliGatherInputs(const CliOptions& options,
                                      const std::vector<std::string>& list);

// Reads the whole --files-from list: "-" is standard input. False, with
// error worded, when it cannot be read.
bool CliReadList(const std::string& name, bool nullSeparated, std::string* text,
                 std::string* error);
