#pragma once

// The command line of quorvel-cli, read the way GNU tools read theirs:
// options and files in any order, short options alone or bundled (-qv,
// -j4, -j 4, -oDIR), long ones with their value after "=" or as the next
// word, "--" ending the options. Numbers are digits only.

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell_state.h"

inline constexpr const char* CLI_PROGRAM_NAME = "quorvel-cli";

inline constexpr const char* CLI_USAGE_TEXT =
    "Usage: quorvel-cli [OPTION]... [FILE|FOLDER]...\n"
    "Converts each PNG FILE to a 32-bit TGA file beside it (or under -o DIR), named\n"
    "like the input with \".png\" replaced by \".tga\" (other names get \".tga\"\n"
    "appended). A FOLDER means its *.png files (any case), in sorted order.\n"
    "\n"
    "Input and output:\n"
    "  -o, --output-dir=DIR   write the outputs into DIR (created when missing);\n"
    "                         the tree below each input folder is kept under DIR\n"
    "  -r, --recursive        take each FOLDER's whole tree\n"
    "      --files-from=FILE  read more inputs from FILE, one a line ('-': standard\n"
    "                         input)\n"
    "  -0, --null             the --files-from list is separated by NUL bytes\n"
    "      --skip-existing    leave every existing output alone\n"
    "      --newer            convert only inputs newer than their output\n"
    "\n"
    "Conversion:\n"
    "      --all-types        convert grey, RGB and palette PNGs too (default: RGBA\n"
    "                         only)\n"
    "      --uncompressed     write uncompressed TGA files (default: RLE)\n"
    "      --resize=WxH       resample every image to W x H pixels (each 2 to 2048);\n"
    "                         Wx or xH keeps the aspect ratio\n"
    "      --filter=NAME      resampling filter: bilinear (default) or anisotropy-hq\n"
    "      --bmp              write the decoded bitmap as BMP instead (any PNG type;\n"
    "                         not with --resize, --uncompressed or --all-types)\n"
    "  -j, --jobs=N           convert N files at once (default: one per processor)\n"
    "      --max-pixels=N     refuse images of more than N pixels (default: 16384 x\n"
    "                         16384)\n"
    "\n"
    "Messages:\n"
    "  -q, --quiet            show errors only\n"
    "  -v, --verbose          show a line for each file written\n"
    "      --json             print one JSON object a line for each file to\n"
    "                         standard output\n"
    "  -h, --help             show this text and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Messages go to standard error, one line each, naming their file. Exit status:\n"
    "0 when every file was converted or skipped, 1 when any file failed, 2 for a\n"
    "usage or size error.\n";

// Images of more pixels are refused unless --max-pixels says otherwise.
inline constexpr uint64_t CLI_DEFAULT_MAX_PIXELS = uint64_t{16384} * 16384;

// The most files converted at once.
inline constexpr uint32_t CLI_MAX_JOBS = 256;

struct CliOptions {
  ConversionSettings settings;  // RLE output and no resampling unless asked
  bool bmp = false;
  bool quiet = false;
  bool verbose = false;
  bool json = false;
  bool recursive = false;
  bool nullSeparated = false;
  bool skipExisting = false;
  bool newer = false;
  uint32_t jobs = 0;  // 0: one per processor
  uint64_t maxPixels = CLI_DEFAULT_MAX_PIXELS;
  std::string outputDir;           // empty: beside the inputs
  std::string filesFrom;           // empty: none; "-": standard input
  std::vector<std::string> files;  // files and folders, as given
};

inline constexpr int CLI_PARSE_RUN = 0;          // options hold a batch to convert
inline constexpr int CLI_PARSE_HELP = 1;         // --help
inline constexpr int CLI_PARSE_VERSION = 2;      // --version
inline constexpr int CLI_PARSE_USAGE_ERROR = 3;  // error says what was wrong
inline constexpr int CLI_PARSE_SIZE_ERROR = 4;   // --resize with a size outside 2..2048

// Reads argv[1 .. argc - 1]. A usage error wins over a size error, and
// --help or --version over both. The first usage error is the one kept.
int CliParseArguments(int argc, const char* const* argv, CliOptions* options, std::string* error);

// The number of files converted at once for these options: --jobs, or the
// processor count, never more than the files nor fewer than one.
uint32_t CliJobCount(const CliOptions& options, size_t files, uint32_t processors);
