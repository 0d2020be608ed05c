#pragma once

// Small facts about file names that the selection, the naming rule and the
// command-line tool's inputs must agree on.

#include <algorithm>
#include <string_view>

// Whatever the locale: names in other code pages keep their bytes.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name ending in ".png" in any case.
inline bool HasPngExtension(std::string_view name) {
  constexpr std::string_view extension = ".png";
  if (name.size() < extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                    [](char want, char have) { return want == AsciiLower(have); });
}

// Every character that ends a folder or drive part on some platform. On a
// platform where one of them is an ordinary name character, treating it as
// a separator only means appending, which never leaves the name.
inline bool IsAnyPathSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}
