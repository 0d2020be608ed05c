/*
 * Turns the command line's files and folders and the entries of a list into the ordered inputs of
 * a run, each with an output path or an error line. The list is read whole, then split, then
 * gathered: entries are added one by one, folders are expanded in place, and output names are
 * formed as each file is added. Shared outputs are marked last, because the marks are indices into
 * the finished order; inputs must not be reordered or removed after that.
 */
#include "app/cli/cli_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/batch_same_output.h"
#include "app/cli/cli_messages.h"
#include "app/file_names.h"
#include "app/output_path.h"

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

std::string_view BaseName(std::string_view path) {
  size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1])) --at;
  return path.substr(at);
}

std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
  path += name;
  return path;
}

std::string SystemText(const std::error_code& code) {
  return code.message();
}

// The part of a list entry to keep under -o: the entry itself when it is
// relative and stays below its starting point, else its name.
std::string KeptPart(const std::string& entry) {
  const fs::path normal = fs::path(entry).lexically_normal();
  // Normalizing first lets inner steps cancel: "a/../b.png" is kept as "b.png", while "../b.png"
  // still begins with ".." and would leave the output folder if joined, so it is cut to its name.
  // Root name and root directory are tested too, because on Windows a path can have either one
  // without being absolute.
  if (normal.is_absolute() || normal.has_root_name() || normal.has_root_directory() ||
      normal.empty() || *normal.begin() == "..") {
    return std::string(BaseName(entry));
  }
  return normal.generic_string();
}

struct Gatherer {
  const CliOptions& options;
  const char* extension;
  std::vector<CliInput> inputs;

  // `kept` is the part of the path to place below the output folder; it has no effect without one,
  // when the output is formed from the path itself.
  void Add(std::string path, std::string_view kept) {
    CliInput input;
    const std::string name = CliOutputName(kept, extension);
    input.output =
        options.outputDir.empty() ? CliOutputName(path, extension) : Join(options.outputDir, name);
    // Moved only now, since the output name above is still built from it.
    input.path = std::move(path);
    inputs.push_back(std::move(input));
  }

  // The failure takes a place in the order like a file does. Its output stays empty, so the search
  // for shared outputs passes over it.
  void Failed(const std::string& path, const std::string& why) {
    CliInput input;
    input.path = path;
    input.error = CliErrorLine(path, why);
    inputs.push_back(std::move(input));
  }

  // The folder's PNG files, sorted by their path below it.
  void AddFolder(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code code;
    const auto take = [&](const fs::directory_entry& entry, const std::string& below) {
      std::error_code ignored;
      if (!HasPngExtension(entry.path().filename().string())) return;
      // A failed type query counts as not regular, so that entry is passed over without ending the
      // walk.
      if (!entry.is_regular_file(ignored)) return;
      found.push_back(below);
    };
    if (options.recursive) {
      // The walk's paths are the folder's own spelling and what lies below.
      std::string base = fs::path(folder).generic_string();
      if (!base.empty() && base.back() != '/') base += '/';
      fs::recursive_directory_iterator it(folder, code), end;
      for (; !code && it != end; it.increment(code)) {
        const std::string full = it->path().generic_string();
        // With the base "units/", the file "units/x/a.png" is kept as "x/a.png", which rebuilds
        // the tree below the output folder.
        take(*it, full.compare(0, base.size(), base) == 0 ? full.substr(base.size()) : full);
      }
    } else {
      fs::directory_iterator it(folder, code), end;
      for (; !code && it != end; it.increment(code)) take(*it, it->path().filename().string());
    }
    // A walk that breaks off midway drops the files found so far and reports the folder alone.
    if (code) {
      Failed(folder, SystemText(code));
      return;
    }
    // Directory iteration has no specified order; the sort makes the order of files, and so which
    // of two equal outputs counts as earlier, repeatable.
    std::sort(found.begin(), found.end());
    for (const std::string& below : found) Add(Join(folder, below), below);
  }

  void AddEntry(const std::string& entry, bool fromList) {
    std::error_code code;
    if (fs::is_directory(entry, code)) {
      AddFolder(entry);
      return;
    }
    Add(entry, fromList ? KeptPart(entry) : std::string(BaseName(entry)));
  }
};

}  // namespace

std::string CliOutputName(std::string_view name, std::string_view extension) {
  std::string output(name);
  // A name that is only ".png" keeps it and has the extension appended.
  if (HasPngExtension(name) && BaseName(name).size() > OUTPUT_PATH_SUFFIX_LENGTH) {
    output.resize(output.size() - OUTPUT_PATH_SUFFIX_LENGTH);
  }
  output += extension;
  return output;
}

std::vector<std::string> CliSplitList(std::string_view text, bool nullSeparated) {
  std::vector<std::string> entries;
  const char separator = nullSeparated ? '\0' : '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    // A last entry without a separator runs to the end of the text, and an empty one has end equal
    // to start: "a\n\nb" gives "a" and "b".
    if (end > start) entries.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::vector<CliInput> CliGatherInputs(const CliOptions& options,
                                      const std::vector<std::string>& list) {
  Gatherer gatherer{options, options.bmp ? OUTPUT_EXTENSION_BMP : OUTPUT_EXTENSION_TGA, {}};
  for (const std::string& file : options.files) gatherer.AddEntry(file, false);
  for (const std::string& entry : list) gatherer.AddEntry(entry, true);

  std::vector<std::string> outputs;
  outputs.reserve(gatherer.inputs.size());
  for (const CliInput& input : gatherer.inputs) outputs.push_back(input.output);
  const std::vector<uint32_t> earlier = BatchEarlierSameOutputPaths(outputs);
  for (size_t i = 0; i < earlier.size(); ++i) gatherer.inputs[i].earlier = earlier[i];
  return std::move(gatherer.inputs);
}

bool CliReadList(const std::string& name, bool nullSeparated, std::string* text,
                 std::string* error) {
  text->clear();
  const bool standardInput = name == "-";
  // A line list is read as text, so that a Windows list's CR LF ends a line.
  const char* mode = nullSeparated ? "rb" : "r";
  FILE* file = standardInput ? stdin : fopen(name.c_str(), mode);
  if (file == nullptr) {
    *error = "'" + name + "': " + std::strerror(errno);
    return false;
  }
#ifdef _WIN32
  // Standard input is already open, so its mode is switched here instead of being given to fopen,
  // and before the first read.
  if (standardInput) _setmode(_fileno(stdin), nullSeparated ? _O_BINARY : _O_TEXT);
#endif
  char buffer[65536];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
  const bool failed = ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int code = errno;
  if (!standardInput) fclose(file);
  if (failed) {
    *error = "'" + name + "': " + std::strerror(code);
    return false;
  }
  return true;
}
