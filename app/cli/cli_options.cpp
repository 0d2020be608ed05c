/*
 * Turns the argument words into a CliOptions and a result code, and works out how many jobs to
 * run. CliParseArguments walks the words and gives those that are options to a Parser, which finds
 * them in the OPTIONS table and stores their effect through Apply. A mistake does not stop the
 * walk: its message goes into the caller's error string, where an empty string means no error so
 * far. Rules about combinations are checked after the last word, so the order of the options does
 * not matter to them.
 */
#include "app/cli/cli_options.h"

#include <algorithm>
#include <string_view>

#include "app/size_field.h"

namespace {

enum class Option {
  Help,
  Version,
  Quiet,
  Verbose,
  Json,
  Jobs,
  MaxPixels,
  OutputDir,
  Recursive,
  Null,
  FilesFrom,
  SkipExisting,
  Newer,
  AllTypes,
  Uncompressed,
  Resize,
  Filter,
  Bmp,
};

struct OptionSpec {
  char shortName;  // '\0': long form only
  std::string_view longName;
  bool takesValue;
  Option option;
};

// A new option needs an enumerator, a row here and a case in Parser::Apply. takesValue decides
// whether the word after the option can be swallowed as its value, so a wrong entry also shifts
// how the following words are read.
constexpr OptionSpec OPTIONS[] = {
    {'h', "help", false, Option::Help},
    {'V', "version", false, Option::Version},
    {'q', "quiet", false, Option::Quiet},
    {'v', "verbose", false, Option::Verbose},
    {'\0', "json", false, Option::Json},
    {'j', "jobs", true, Option::Jobs},
    {'\0', "max-pixels", true, Option::MaxPixels},
    {'o', "output-dir", true, Option::OutputDir},
    {'r', "recursive", false, Option::Recursive},
    {'0', "null", false, Option::Null},
    {'\0', "files-from", true, Option::FilesFrom},
    {'\0', "skip-existing", false, Option::SkipExisting},
    {'\0', "newer", false, Option::Newer},
    {'\0', "all-types", false, Option::AllTypes},
    {'\0', "uncompressed", false, Option::Uncompressed},
    {'\0', "resize", true, Option::Resize},
    {'\0', "filter", true, Option::Filter},
    {'\0', "bmp", false, Option::Bmp},
};

// Only the whole name matches: "verb" does not find "verbose". The pointer leads into the constant
// table and stays valid.
const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& spec : OPTIONS) {
    if (spec.longName == name) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& spec : OPTIONS) {
    if (spec.shortName != '\0' && spec.shortName == name) return &spec;
  }
  return nullptr;
}

// Decimal digits only, no sign or blanks, at most `max`.
bool ParseCount(std::string_view text, uint32_t max, uint32_t* value) {
  if (text.empty()) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
    // Testing after each digit keeps result at no more than ten times max plus 9, which fits 64
    // bits however long the text is. With max 256, "300" goes 3, 30, 300 and is refused, while
    // "004" is read as 4. On failure *value is left as it was.
    if (result > max) return false;
  }
  *value = static_cast<uint32_t>(result);
  return true;
}

// A pixel count: decimal digits only, at least 1, at most 18 digits.
bool ParsePixelCount(std::string_view text, uint64_t* count) {
  // Eighteen digits stay below 10^18, which fits 64 bits, so the loop needs no overflow test.
  // Leading zeros count towards the eighteen.
  if (text.empty() || text.size() > 18) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0) return false;
  *count = value;
  return true;
}

// "WxH", "Wx" or "xH", each side digits only. A side left out is 0: it
// follows the image's aspect ratio. A side given as 0 becomes 1 and one too
// large to read a number above the largest size, so that the size check
// refuses both.
bool ParseResize(std::string_view text, int32_t* width, int32_t* height) {
  // The first x splits the text, and a second one lands in the height, where it is refused as not
  // a digit. "256x" gives 256 and 0; a lone "x" would leave out both sides and is refused here.
  const size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos || text.size() == 1) return false;
  const auto side = [](std::string_view digits, int32_t* value) {
    if (digits.empty()) {
      *value = 0;
      return true;
    }
    uint32_t number = 0;
    // With the digits checked first, a failure of ParseCount below can only mean that the number
    // is too large, which is then stored as SIZE_FIELD_MAX + 1 rather than reported as bad syntax.
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
    }
    if (!ParseCount(digits, SIZE_FIELD_MAX + 1, &number)) number = SIZE_FIELD_MAX + 1;
    *value = number == 0 ? 1 : static_cast<int32_t>(number);
    return true;
  };
  return side(text.substr(0, cross), width) && side(text.substr(cross + 1), height);
}

// The state of one parse. It borrows the options and the error string, which must outlive it. Long
// and Short return how many following words they used, and the caller has to skip that many.
class Parser {
 public:
  Parser(CliOptions* options, std::string* error) : options_(options), error_(error) {}

  // Keeps the first message and drops later ones. It does not end the parse, so callers must
  // return or break themselves where going on makes no sense.
  void Fail(std::string message) {
    if (error_->empty()) *error_ = std::move(message);
  }

  // Stores the effect of one option. For options with a value the last one given wins, since each
  // plainly overwrites the field. `spelled` is the option in the form the user typed, for the
  // messages.
  void Apply(const OptionSpec& spec, std::string_view value, std::string_view spelled) {
    ConversionSettings& settings = options_->settings;
    switch (spec.option) {
      case Option::Help:
        help = true;
        break;
      case Option::Version:
        version = true;
        break;
      case Option::Quiet:
        options_->quiet = true;
        break;
      case Option::Verbose:
        options_->verbose = true;
        break;
      case Option::Json:
        options_->json = true;
        break;
      case Option::Jobs:
        // Zero is refused although it parses, because jobs == 0 already stands for one per
        // processor.
        if (!ParseCount(value, CLI_MAX_JOBS, &options_->jobs) || options_->jobs == 0) {
          Fail("invalid job count '" + std::string(value) + "' for " + std::string(spelled) +
               " (1 to " + std::to_string(CLI_MAX_JOBS) + ")");
        }
        break;
      case Option::MaxPixels:
        if (!ParsePixelCount(value, &options_->maxPixels)) {
          Fail("invalid pixel count '" + std::string(value) + "' for " + std::string(spelled));
        }
        break;
      case Option::OutputDir:
        // An empty outputDir means beside the inputs, so an empty value would pass for the option
        // not being given.
        if (value.empty()) Fail("empty folder name for " + std::string(spelled));
        options_->outputDir = value;
        break;
      case Option::Recursive:
        options_->recursive = true;
        break;
      case Option::Null:
        options_->nullSeparated = true;
        break;
      case Option::FilesFrom:
        if (value.empty()) Fail("empty file name for " + std::string(spelled));
        options_->filesFrom = value;
        break;
      case Option::SkipExisting:
        options_->skipExisting = true;
        break;
      case Option::Newer:
        options_->newer = true;
        break;
      case Option::AllTypes:
        settings.acceptAllTypes = true;
        break;
      case Option::Uncompressed:
        uncompressed = true;
        settings.rleOutput = 0;
        break;
      case Option::Resize:
        if (!ParseResize(value, &settings.targetWidth, &settings.targetHeight)) {
          Fail("invalid size '" + std::string(value) + "' for " + std::string(spelled) +
               " (WxH, Wx or xH, for example 256x256)");
          // Leaving before resize is set keeps the later size check away from a size that was
          // never read.
          break;
        }
        resize = true;
        settings.resample = 1;
        break;
      case Option::Filter:
        // Chooses the method only; resampling itself is turned on by --resize.
        if (value == "bilinear") {
          settings.resampleMethod = RESAMPLE_BILINEAR;
        } else if (value == "anisotropy-hq") {
          settings.resampleMethod = RESAMPLE_AREA_AVERAGE;
        } else {
          Fail("invalid filter '" + std::string(value) + "' for " + std::string(spelled) +
               " (bilinear or anisotropy-hq)");
        }
        break;
      case Option::Bmp:
        options_->bmp = true;
        break;
    }
  }

  // One word that starts with "--" and is not "--" itself. Returns how
  // many of the following words it took as its value (0 or 1).
  int Long(std::string_view word, const char* next) {
    std::string_view name = word.substr(2);
    std::string_view value;
    // Tells "--output-dir=" with an empty value from "--output-dir", which takes the next word.
    // The split is at the first '=', so "--files-from=a=b" names the file "a=b".
    bool inlineValue = false;
    if (const size_t equals = name.find('='); equals != name.npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      inlineValue = true;
    }
    const OptionSpec* spec = FindLong(name);
    const std::string spelled = "--" + std::string(name);
    if (spec == nullptr) {
      Fail("unrecognized option '" + spelled + "'");
      return 0;
    }
    if (!spec->takesValue) {
      // The option is still applied after the complaint, so "--help=x" ends in the help text.
      if (inlineValue) Fail("option '" + spelled + "' doesn't allow an argument");
      Apply(*spec, {}, spelled);
      return 0;
    }
    if (inlineValue) {
      Apply(*spec, value, spelled);
      return 0;
    }
    if (next == nullptr) {
      Fail("option '" + spelled + "' requires an argument");
      return 0;
    }
    // The next word is taken whatever it looks like: "--output-dir --quiet" names a folder
    // "--quiet".
    Apply(*spec, next, spelled);
    return 1;
  }

  // A word of bundled short options ("-qv", "-j4", "-o DIR").
  int Short(std::string_view word, const char* next) {
    // Flags are applied letter by letter until one takes a value, which is the rest of the word or
    // else the next word. "-qj4" sets quiet and then gives "4" to -j. An '=' is not skipped here,
    // so "-j=4" passes "=4" and fails as a job count.
    for (size_t at = 1; at < word.size(); ++at) {
      const OptionSpec* spec = FindShort(word[at]);
      const std::string spelled = std::string("-") + word[at];
      if (spec == nullptr) {
        Fail("invalid option -- '" + std::string(1, word[at]) + "'");
        // The letters after an unknown one are not read; those before it stay applied.
        return 0;
      }
      if (!spec->takesValue) {
        Apply(*spec, {}, spelled);
        continue;
      }
      if (at + 1 < word.size()) {
        Apply(*spec, word.substr(at + 1), spelled);
        return 0;
      }
      if (next == nullptr) {
        Fail("option requires an argument -- '" + std::string(1, word[at]) + "'");
        return 0;
      }
      Apply(*spec, next, spelled);
      return 1;
    }
    return 0;
  }

  bool help = false;
  bool version = false;
  bool resize = false;
  bool uncompressed = false;

 private:
  CliOptions* options_;
  std::string* error_;
};

}  // namespace

int CliParseArguments(int argc, const char* const* argv, CliOptions* options, std::string* error) {
  *options = CliOptions{};
  error->clear();
  Parser parser(options, error);
  bool filesOnly = false;

  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty word, and an empty word ends up among the files.
    const std::string_view word = argv[i] != nullptr ? argv[i] : "";
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    // A lone "-" is a name, as for most tools that take files.
    if (filesOnly || word.size() < 2 || word[0] != '-') {
      options->files.emplace_back(word);
    } else if (word == "--") {
      filesOnly = true;
    } else if (word[1] == '-') {
      i += parser.Long(word, next);
    } else {
      // Together with the loop's own ++i this steps over a value word. For "-j 4 a.png", Short
      // returns 1 at i = 1 and the loop goes on at 3.
      i += parser.Short(word, next);
    }
  }

  // These come before the error test, so a request for help is answered even when another word was
  // wrong.
  if (parser.help) return CLI_PARSE_HELP;
  if (parser.version) return CLI_PARSE_VERSION;
  if (options->bmp && parser.resize) parser.Fail("--bmp cannot be combined with --resize");
  if (options->bmp && parser.uncompressed) {
    parser.Fail("--bmp cannot be combined with --uncompressed");
  }
  if (options->bmp && options->settings.acceptAllTypes) {
    parser.Fail("--bmp cannot be combined with --all-types");
  }
  if (options->nullSeparated && options->filesFrom.empty()) {
    parser.Fail("--null needs --files-from");
  }
  if (options->skipExisting && options->newer) {
    parser.Fail("--skip-existing cannot be combined with --newer");
  }
  if (options->files.empty() && options->filesFrom.empty()) parser.Fail("no input files");
  if (!error->empty()) return CLI_PARSE_USAGE_ERROR;
  const ConversionSettings& settings = options->settings;
  // Checked only for an accepted --resize, and after the usage errors, which therefore win.
  if (parser.resize && !SizeTargetIsValid(settings.targetWidth, settings.targetHeight)) {
    return CLI_PARSE_SIZE_ERROR;
  }
  return CLI_PARSE_RUN;
}

// With --jobs unset, 16 processors and 3 files give 3 jobs, and a processor count of 0 is raised
// to 1. The last line also turns an empty list into 1.
uint32_t CliJobCount(const CliOptions& options, size_t files, uint32_t processors) {
  uint32_t jobs =
      options.jobs != 0 ? options.jobs : std::clamp<uint32_t>(processors, 1, CLI_MAX_JOBS);
  if (files < jobs) jobs = static_cast<uint32_t>(files);
  return jobs < 1 ? 1 : jobs;
}
