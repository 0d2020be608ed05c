/*
 * Expands file arguments by listing their folder and testing each name against the pattern.
 * CliExpandWildcards chooses by platform whether CliExpandWildcardsIn runs at all. Results keep
 * the order of the arguments, and a file matched by two of them appears twice.
 */
#include "app/cli/cli_wildcards.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/file_names.h"

namespace {}  // namespace

bool CliWildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy with one point of return: the last '*' seen and where the name
  // stood then. Linear for patterns with any number of stars.
  size_t p = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The star takes one more character and matching restarts behind it. For "*.png" and
      // "a.png.png" the pattern runs out at n = 5, so the search resumes at 2 and ends with the
      // second ".png".
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> CliExpandWildcardsIn(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  expanded.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    size_t cut = argument.size();
    while (cut > 0 && !IsAnyPathSeparator(argument[cut - 1])) --cut;
    const std::string folder = argument.substr(0, cut);
    const std::string pattern = argument.substr(cut);
    // An empty last component, as in "dir/", leaves here too, so pattern.front() below has a
    // character to read.
    if (pattern.find_first_of("*?") == std::string::npos ||
        folder.find_first_of("*?") != std::string::npos) {
      expanded.push_back(argument);
      continue;
    }
    std::vector<std::string> names;
    std::error_code code;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, code), end;
    // A folder that can't be listed yields no names, and its argument is kept as given.
    for (; !code && it != end; it.increment(code)) {
      const std::string name = it->path().filename().string();
      if (name.front() == '.' && pattern.front() != '.') continue;
      if (CliWildcardMatch(pattern, name)) names.push_back(name);
    }
    if (names.empty()) {
      expanded.push_back(argument);
      continue;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) expanded.push_back(folder + name);
  }
  return expanded;
}

std::vector<std::string> CliExpandWildcards(const std::vector<std::string>& arguments) {
#ifdef _WIN32
  return CliExpandWildcardsIn(arguments);
#else
  return arguments;
#endif
}
