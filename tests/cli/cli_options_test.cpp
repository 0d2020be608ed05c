// The command line as the tool reads it and its message lines, in process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/cli_conversion_ui.h"
#include "app/cli/cli_options.h"

namespace {

// Puts a program name in front, as main's argv has one, and takes the words by value so the
// caller's list stays as it was. The array has no null pointer after the last word, so the count
// alone marks its end. Without an error argument the message goes to a local string.
int Parse(std::vector<const char*> words, CliOptions* options, std::string* error = nullptr) {
  words.insert(words.begin(), "quorvel-cli");
  std::string ignored;
  return CliParseArguments(static_cast<int>(words.size()), words.data(), options,
                           error != nullptr ? error : &ignored);
}

TEST(CliOptions, FilesAloneConvertAsTheWindowStarts) {
  CliOptions options;
  ASSERT_EQ(Parse({"a.png", "b.png"}, &options), CLI_PARSE_RUN);
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.png", "b.png"}));
  EXPECT_EQ(options.settings.rleOutput, 1);
  EXPECT_EQ(options.settings.resample, 0);
  EXPECT_EQ(options.settings.resampleMethod, RESAMPLE_BILINEAR);
  EXPECT_FALSE(options.settings.acceptAllTypes);
  EXPECT_FALSE(options.bmp || options.quiet || options.verbose || options.json ||
               options.recursive || options.nullSeparated || options.skipExisting || options.newer);
  // Zero stands for "not given"; CliJobCount then works from the processor count.
  EXPECT_EQ(options.jobs, 0u);
  EXPECT_EQ(options.outputDir, "");
  EXPECT_EQ(options.filesFrom, "");
  // That is 268435456 pixels, the limit in force when --max-pixels is absent.
  EXPECT_EQ(options.maxPixels, uint64_t{16384} * 16384);
}

TEST(CliOptions, MaxPixelsTakesAPositiveCount) {
  CliOptions options;
  ASSERT_EQ(Parse({"--max-pixels", "1", "a.png"}, &options), CLI_PARSE_RUN);
  EXPECT_EQ(options.maxPixels, 1u);
  ASSERT_EQ(Parse({"--max-pixels=999999999999999999", "a.png"}, &options), CLI_PARSE_RUN);
  EXPECT_EQ(options.maxPixels, 999999999999999999u);
  // The last count is about ten times the largest one accepted above and would still fit a
  // uint64_t, so the parser's own bound refuses it, not the type. "1e9" fails because only digits
  // count, and the empty word because a value is required.
  for (const char* count : {"0", "-1", "1e9", "", "9999999999999999999"}) {
    EXPECT_EQ(Parse({"--max-pixels", count, "a.png"}, &options), CLI_PARSE_USAGE_ERROR) << count;
  }
}

TEST(CliOptions, LongShortBundledAndAttachedSpellingsReadAlike) {
  // In "-qvr0" four flags share one dash, and "-j3" and "-oout" carry their values directly. In
  // "-rvq0j" the last letter takes the next word, 3, as its value. The last spelling also has the
  // file first, so options may follow files.
  const std::vector<std::vector<const char*>> spellings = {
      {"--quiet", "--verbose", "--recursive", "--jobs", "3", "--output-dir", "out", "--files-from",
       "list", "--null", "a.png"},
      {"--quiet", "--verbose", "--recursive", "--jobs=3", "--output-dir=out", "--files-from=list",
       "--null", "a.png"},
      {"-q", "-v", "-r", "-j", "3", "-o", "out", "--files-from", "list", "-0", "a.png"},
      {"-qvr0", "-j3", "-oout", "--files-from", "list", "a.png"},
      {"a.png", "-rvq0j", "3", "-o", "out", "--files-from", "list"},
  };
  for (const auto& words : spellings) {
    // New options for each spelling, so a flag set by one cannot make the next one pass.
    CliOptions options;
    std::string error;
    ASSERT_EQ(Parse(words, &options, &error), CLI_PARSE_RUN) << words[0] << ": " << error;
    EXPECT_TRUE(options.quiet && options.verbose && options.recursive && options.nullSeparated);
    EXPECT_EQ(options.jobs, 3u);
    EXPECT_EQ(options.outputDir, "out");
    EXPECT_EQ(options.filesFrom, "list");
    EXPECT_EQ(options.files, (std::vector<std::string>{"a.png"}));
  }
}

TEST(CliOptions, EveryConversionOption) {
  CliOptions options;
  ASSERT_EQ(Parse({"--uncompressed", "a.png", "--resize", "64x48", "--filter=anisotropy-hq",
                   "--all-types", "--json", "--newer", "--", "--b.png", "-", "-q"},
                  &options),
            CLI_PARSE_RUN);
  // After "--" each word is a file, even one that looks like an option: "-q" lands in the list and
  // quiet stays off. a.png, standing between options, is still the first file.
  EXPECT_EQ(options.files, (std::vector<std::string>{"a.png", "--b.png", "-", "-q"}));
  EXPECT_FALSE(options.quiet);
  EXPECT_EQ(options.settings.rleOutput, 0);
  EXPECT_EQ(options.settings.resample, 1);
  EXPECT_EQ(options.settings.targetWidth, 64);
  EXPECT_EQ(options.settings.targetHeight, 48);
  // The name anisotropy-hq on the command line selects the area average method.
  EXPECT_EQ(options.settings.resampleMethod, RESAMPLE_AREA_AVERAGE);
  EXPECT_TRUE(options.settings.acceptAllTypes);
  EXPECT_TRUE(options.json);
  EXPECT_TRUE(options.newer);

  // A capital X separates the sides as well. 2 and 2048 are the smallest and largest side
  // accepted, and 256 is the highest job count.
  ASSERT_EQ(Parse({"--resize=2X2048", "--filter", "bilinear", "--jobs", "256", "a.png"}, &options),
            CLI_PARSE_RUN);
  EXPECT_EQ(options.settings.targetWidth, 2);
  EXPECT_EQ(options.settings.targetHeight, 2048);
  EXPECT_EQ(options.settings.resampleMethod, RESAMPLE_BILINEAR);
  EXPECT_EQ(options.jobs, 256u);

  // These two need a call of their own: --bmp is refused beside --resize, --uncompressed or
  // --all-types, and --skip-existing beside --newer.
  ASSERT_EQ(Parse({"--bmp", "--skip-existing", "a.png"}, &options), CLI_PARSE_RUN);
  EXPECT_TRUE(options.bmp);
  EXPECT_TRUE(options.skipExisting);
  // A list alone is enough input.
  ASSERT_EQ(Parse({"--files-from", "-"}, &options), CLI_PARSE_RUN);
  // The parser keeps "-" as it was written; it stands for standard input when the list is read.
  EXPECT_EQ(options.filesFrom, "-");
}

TEST(CliOptions, ResizeFormsAndTheirSizeErrors) {
  // The sides default to 0 so that a case expecting an error can leave them out.
  struct Case {
    const char* text;
    int result;
    int32_t width = 0;
    int32_t height = 0;
  };
  // An empty side is stored as 0 and means "follow the ratio", but a written 0 is a size error.
  // Text of the right form with a side outside 2 to 2048 is a size error, even when the number is
  // too long for an integer; text of another form is a usage error. "-5x5" is taken as the value
  // of --resize despite its dash and then fails on its form.
  const Case cases[] = {
      {"64x48", CLI_PARSE_RUN, 64, 48},
      {"256x", CLI_PARSE_RUN, 256, 0},
      {"x256", CLI_PARSE_RUN, 0, 256},
      {"2x2048", CLI_PARSE_RUN, 2, 2048},
      {"2048x2049", CLI_PARSE_SIZE_ERROR},
      {"1x64", CLI_PARSE_SIZE_ERROR},
      {"0x64", CLI_PARSE_SIZE_ERROR},
      {"x1", CLI_PARSE_SIZE_ERROR},
      {"99999999999999999999x5", CLI_PARSE_SIZE_ERROR},
      {"x", CLI_PARSE_USAGE_ERROR},
      {"64", CLI_PARSE_USAGE_ERROR},
      {" 64x32", CLI_PARSE_USAGE_ERROR},
      {"64x32px", CLI_PARSE_USAGE_ERROR},
      {"-5x5", CLI_PARSE_USAGE_ERROR},
      {"+5x5", CLI_PARSE_USAGE_ERROR},
  };
  for (const Case& c : cases) {
    CliOptions options;
    EXPECT_EQ(Parse({"--resize", c.text, "a.png"}, &options), c.result) << c.text;
    // The sides are compared only after a successful parse; what a failed one leaves in the
    // options is not part of the test.
    if (c.result != CLI_PARSE_RUN) continue;
    EXPECT_EQ(options.settings.targetWidth, c.width) << c.text;
    EXPECT_EQ(options.settings.targetHeight, c.height) << c.text;
  }
}

TEST(CliOptions, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<const char*> words;
    const char* error;
  };
  // A message names the option as it was typed: "-j257" is reported for -j and "--jobs 0" for
  // --jobs. From the bundle "-qx" only the unknown letter is named. In the last case the size 1x1
  // is read first and --bmp clashes with --resize, yet the unknown option is what gets reported.
  const Case cases[] = {
      {{}, "no input files"},
      {{"--quiet"}, "no input files"},
      {{"--frobnicate", "a.png"}, "unrecognized option '--frobnicate'"},
      {{"-x", "a.png"}, "invalid option -- 'x'"},
      {{"-qx", "a.png"}, "invalid option -- 'x'"},
      {{"--bmp", "--resize", "64x64", "a.png"}, "--bmp cannot be combined with --resize"},
      {{"--bmp", "--uncompressed", "a.png"}, "--bmp cannot be combined with --uncompressed"},
      {{"--bmp", "--all-types", "a.png"}, "--bmp cannot be combined with --all-types"},
      {{"--skip-existing", "--newer", "a.png"}, "--skip-existing cannot be combined with --newer"},
      {{"-0", "a.png"}, "--null needs --files-from"},
      {{"--jobs", "0", "a.png"}, "invalid job count '0' for --jobs (1 to 256)"},
      {{"-j257", "a.png"}, "invalid job count '257' for -j (1 to 256)"},
      {{"--jobs", "two", "a.png"}, "invalid job count 'two' for --jobs (1 to 256)"},
      {{"--jobs", " 3", "a.png"}, "invalid job count ' 3' for --jobs (1 to 256)"},
      {{"--jobs", "3x", "a.png"}, "invalid job count '3x' for --jobs (1 to 256)"},
      {{"--jobs=", "a.png"}, "invalid job count '' for --jobs (1 to 256)"},
      {{"--filter", "nearest", "a.png"},
       "invalid filter 'nearest' for --filter (bilinear or anisotropy-hq)"},
      {{"a.png", "--resize"}, "option '--resize' requires an argument"},
      {{"a.png", "-j"}, "option requires an argument -- 'j'"},
      {{"--quiet=yes", "a.png"}, "option '--quiet' doesn't allow an argument"},
      {{"-o", "", "a.png"}, "empty folder name for -o"},
      // The first error is the one reported, and a usage error comes before
      // a size error.
      {{"--resize", "1x1", "--bmp", "--nonsense", "a.png"}, "unrecognized option '--nonsense'"},
  };
  for (const Case& c : cases) {
    CliOptions options;
    std::string error;
    EXPECT_EQ(Parse(c.words, &options, &error), CLI_PARSE_USAGE_ERROR) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(CliOptions, HelpAndVersionWinOverEverything) {
  CliOptions options;
  EXPECT_EQ(Parse({"--help"}, &options), CLI_PARSE_HELP);
  // The unknown option stands before -h and still does not win, so the parser cannot return at the
  // first error it meets.
  EXPECT_EQ(Parse({"--frobnicate", "-h"}, &options), CLI_PARSE_HELP);
  EXPECT_EQ(Parse({"-qh"}, &options), CLI_PARSE_HELP);
  // The call has a bad size and no input file, each an error otherwise.
  EXPECT_EQ(Parse({"--version", "--resize", "1x1"}, &options), CLI_PARSE_VERSION);
  EXPECT_EQ(Parse({"-V"}, &options), CLI_PARSE_VERSION);
}

TEST(CliOptions, JobCountIsBoundedByFilesAndAtLeastOne) {
  CliOptions options;
  // The arguments are the number of files and the number of processors, and the smaller one
  // decides: 3 files on 8 processors need 3 jobs, on 2 processors 2. No files, or an unknown
  // processor count of 0, still gives 1.
  EXPECT_EQ(CliJobCount(options, 3, 8), 3u);
  EXPECT_EQ(CliJobCount(options, 3, 2), 2u);
  EXPECT_EQ(CliJobCount(options, 3, 0), 1u);  // the processor count is unknown
  EXPECT_EQ(CliJobCount(options, 0, 8), 1u);
  // A count given by the user takes the place of the processor count: 1 job, although 3 files and
  // 8 processors would allow 3.
  options.jobs = 1;
  EXPECT_EQ(CliJobCount(options, 3, 8), 1u);
  options.jobs = 0;
  // With no count given, 1000 files and 100000 processors still stop at the same maximum that
  // bounds --jobs.
  EXPECT_EQ(CliJobCount(options, 1000, 100000), CLI_MAX_JOBS);
}

TEST(CliMessages, EachMessageIsOneLine) {
  std::string lines;
  // Each control character becomes one question mark, so the CR and tab side by side give two. A
  // file name with a line break therefore cannot pass for a second message. The line end is added
  // by the call, and lines collect in the same string.
  CliAppendMessageLine(&lines, "Error: couldn't load PNG file 'a\nb\r\tc.png'");
  CliAppendMessageLine(&lines, "Completed!");
  EXPECT_EQ(lines, "Error: couldn't load PNG file 'a?b??c.png'\nCompleted!\n");
}

}  // namespace
