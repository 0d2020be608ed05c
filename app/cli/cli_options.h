#pragma once

// The command line of quorvel-cli:
//
//   quorvel-cli [--uncompressed] [--resize WxH] [--filter bilinear|anisotropy-hq]
//               [--bmp] [--jobs N] [--max-pixels N] [--quiet] FILE...
//
// Options may come before, between or after the files; "--" ends them, and
// an option's value may follow it as the next word or after "=".

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell_state.h"

inline constexpr const char* CLI_PROGRAM_NAME = "quorvel-cli";

inline constexpr const char* CLI_USAGE_TEXT =
    "Usage: quorvel-cli [OPTION]... FILE...\n"
    "Converts each RGBA PNG FILE to a 32-bit TGA file beside it, named like the\n"
    "input with its last four characters replaced by \".tga\".\n"
    "\n"
    "  --uncompressed        write uncompressed TGA files (default: RLE compressed)\n"
    "  --resize WxH          resample every image to W x H pixels (each 2 to 2048)\n"
    "  --filter NAME         resampling filter: bilinear (default) or anisotropy-hq\n"
    "  --bmp                 write the decoded bitmap as a BMP file instead (any PNG\n"
    "                        type; not with --resize or --uncompressed)\n"
    "  --jobs N              convert N files at once (default: one per processor)\n"
    "  --max-pixels N        refuse images of more than N pixels (default: 16384 x 16384)\n"
    "  --quiet               show no progress line\n"
    "  --help                show this text and exit\n"
    "  --version             show the version and exit\n"
    "\n"
    "Messages go to standard error, one line each. Exit status: 0 when every file\n"
    "was converted, 1 when any file failed, 2 for a usage or size error.\n";

// Images of more pixels are refused unless --max-pixels says otherwise.
inline constexpr uint64_t CLI_DEFAULT_MAX_PIXELS = uint64_t{16384} * 16384;

// The most files converted at once.
inline constexpr uint32_t CLI_MAX_JOBS = 256;

struct CliOptions {
  ConversionSettings settings;  // RLE output and no resampling unless asked
  bool bmp = false;
  bool quiet = false;
  uint32_t jobs = 0;  // 0: one per processor
  uint64_t maxPixels = CLI_DEFAULT_MAX_PIXELS;
  std::vector<std::string> files;
};

inline constexpr int CLI_PARSE_RUN = 0;          // options hold a batch to convert
inline constexpr int CLI_PARSE_HELP = 1;         // --help
inline constexpr int CLI_PARSE_VERSION = 2;      // --version
inline constexpr int CLI_PARSE_USAGE_ERROR = 3;  // error says what was wrong
inline constexpr int CLI_PARSE_SIZE_ERROR = 4;   // --resize with a size outside 2..2048

// Reads argv[1 .. argc - 1]. A usage error wins over a size error, and
// --help or --version over both.
int CliParseArguments(int argc, const char* const* argv, CliOptions* options, std::string* error);

// The number of files converted at once for these options: --jobs, or the
// processor count, never more than the files nor fewer than one.
uint32_t CliJobCount(const CliOptions& options, uint32_t processors);
