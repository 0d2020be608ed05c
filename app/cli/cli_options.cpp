#include "app/cli/cli_options.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/size_field.h"

namespace {

// An option's value: after "=" in the same word, or the next word.
struct OptionValue {
  bool present = false;
  std::string_view text;
};

// Reads a job count: decimal digits only, 1 .. CLI_MAX_JOBS.
bool ParseJobs(std::string_view text, uint32_t* jobs) {
  if (text.empty() || text.size() > 4) return false;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value < 1 || value > CLI_MAX_JOBS) return false;
  *jobs = value;
  return true;
}

// Reads a pixel count: decimal digits only, at least 1, below 2^63.
bool ParsePixelCount(std::string_view text, uint64_t* count) {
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

// "WxH": each side is read as a size field would read it.
bool ParseResize(std::string_view text, int32_t* width, int32_t* height) {
  const size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return false;
  const auto read = [](std::string_view side) {
    char field[SIZE_FIELD_TEXT_CAPACITY] = {};
    side.copy(field, std::min(side.size(), sizeof field - 1));
    return ParseSizeField(field);
  };
  *width = read(text.substr(0, cross));
  *height = read(text.substr(cross + 1));
  return true;
}

}  // namespace

int CliParseArguments(int argc, const char* const* argv, CliOptions* options, std::string* error) {
  *options = CliOptions{};
  error->clear();
  bool help = false;
  bool version = false;
  bool resize = false;
  bool uncompressed = false;
  bool filesOnly = false;

  const auto fail = [&](std::string message) {
    if (error->empty()) *error = std::move(message);
  };

  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i] != nullptr ? argv[i] : "";
    if (filesOnly || word.size() < 2 || word[0] != '-') {
      options->files.emplace_back(word);
      continue;
    }
    if (word == "--") {
      filesOnly = true;
      continue;
    }

    std::string_view name = word;
    OptionValue inlineValue;
    if (const size_t equals = word.find('='); word.starts_with("--") && equals != word.npos) {
      name = word.substr(0, equals);
      inlineValue = {true, word.substr(equals + 1)};
    }
    const auto takesValue = [&](OptionValue* value) {
      if (inlineValue.present) {
        *value = inlineValue;
      } else if (i + 1 < argc && argv[i + 1] != nullptr) {
        *value = {true, argv[++i]};
      } else {
        fail("option '" + std::string(name) + "' needs a value");
        return false;
      }
      return true;
    };
    const auto noValue = [&]() {
      if (inlineValue.present) fail("option '" + std::string(name) + "' takes no value");
    };

    OptionValue value;
    if (name == "--help" || name == "-h") {
      noValue();
      help = true;
    } else if (name == "--version") {
      noValue();
      version = true;
    } else if (name == "--uncompressed") {
      noValue();
      uncompressed = true;
      options->settings.rleOutput = 0;
    } else if (name == "--bmp") {
      noValue();
      options->bmp = true;
    } else if (name == "--quiet") {
      noValue();
      options->quiet = true;
    } else if (name == "--resize") {
      if (!takesValue(&value)) continue;
      if (!ParseResize(value.text, &options->settings.targetWidth,
                       &options->settings.targetHeight)) {
        fail("--resize wants WxH, for example 256x256, not '" + std::string(value.text) + "'");
        continue;
      }
      resize = true;
      options->settings.resample = 1;
    } else if (name == "--filter") {
      if (!takesValue(&value)) continue;
      if (value.text == "bilinear") {
        options->settings.resampleMethod = RESAMPLE_BILINEAR;
      } else if (value.text == "anisotropy-hq") {
        options->settings.resampleMethod = RESAMPLE_AREA_AVERAGE;
      } else {
        fail("--filter is bilinear or anisotropy-hq, not '" + std::string(value.text) + "'");
        continue;
      }
    } else if (name == "--jobs") {
      if (!takesValue(&value)) continue;
      if (!ParseJobs(value.text, &options->jobs)) {
        fail("--jobs wants a number from 1 to " + std::to_string(CLI_MAX_JOBS) + ", not '" +
             std::string(value.text) + "'");
      }
    } else if (name == "--max-pixels") {
      if (!takesValue(&value)) continue;
      if (!ParsePixelCount(value.text, &options->maxPixels)) {
        fail("--max-pixels wants a number of pixels, not '" + std::string(value.text) + "'");
      }
    } else {
      fail("unknown option '" + std::string(word) + "'");
    }
  }

  if (help) return CLI_PARSE_HELP;
  if (version) return CLI_PARSE_VERSION;
  if (options->bmp && resize) fail("--bmp cannot be combined with --resize");
  if (options->bmp && uncompressed) fail("--bmp cannot be combined with --uncompressed");
  if (options->files.empty()) fail("no input files");
  if (!error->empty()) return CLI_PARSE_USAGE_ERROR;
  if (resize && (!SizeFieldIsValid(options->settings.targetWidth) ||
                 !SizeFieldIsValid(options->settings.targetHeight))) {
    return CLI_PARSE_SIZE_ERROR;
  }
  return CLI_PARSE_RUN;
}

uint32_t CliJobCount(const CliOptions& options, uint32_t processors) {
  uint32_t jobs =
      options.jobs != 0 ? options.jobs : std::clamp<uint32_t>(processors, 1, CLI_MAX_JOBS);
  const size_t files = options.files.size();
  if (files < jobs) jobs = static_cast<uint32_t>(files);
  return jobs < 1 ? 1 : jobs;
}
