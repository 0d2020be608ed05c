#pragma once

// Wildcards in file arguments, for Windows, where the shell passes "*.png"
// on unexpanded: an argument with '*' or '?' in its last component becomes
// the names in its folder that match, sorted, each with the argument's
// folder part in front; one that matches nothing stays as it is. '*' is any
// run of characters and '?' one character, without regard to ASCII case,
// as the C runtime's own wildcard expansion does; names starting with '.'
// match only a pattern that starts with '.'. Elsewhere the shell has
// already expanded them and the arguments are passed through.

#include <string>
#include <string_view>
#include <vector>

// True when name matches pattern ('*', '?', any ASCII case).
bool CliWildcardMatch(std::string_view pattern, std::string_view name);

// The arguments with every wildcard argument expanded.
std::vector<std::string> CliExpandWildcardsIn(const std::vector<std::string>& arguments);

// CliExpandWildcardsIn on Windows; the arguments themselves elsewhere.
std::vector<std::string> CliExpandWildcards(const std::vector<std::string>& arguments);
