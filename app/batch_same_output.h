#pragma once

// Two files of one batch must never write one output: the later one would
// silently replace the earlier one's file (and with several files at once,
// which one wins would depend on timing). Both the window's loop and the
// command-line tool find such files before any file is converted, so the
// later one in the list is refused however the work is spread.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t BATCH_NO_EARLIER_FILE = 0xFFFFFFFFu;

// For each output path, the index of the first earlier entry that names the
// same file as this platform compares names (any case on Windows, where
// '/' and '\' are one separator too; "./" and "a/../" spellings alike
// everywhere), or BATCH_NO_EARLIER_FILE. Empty entries have no output and
// match nothing.
std::vector<uint32_t> BatchEarlierSameOutputPaths(const std::vector<std::string>& outputs);

// The same for the first `count` input paths, each with the output path the
// window's loop derives for it.
std::vector<uint32_t> BatchEarlierSameOutputs(const std::vector<std::string>& inputs,
                                              uint32_t count);
