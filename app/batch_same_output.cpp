/*
 * Finds, for each output path of a batch, the first earlier entry that names the same file. Each
 * path is reduced to a comparison key and looked up in a map from key to first index; the variant
 * that takes input paths derives the outputs and then uses the same lookup. The comparison works
 * on text alone, so links on disk are not followed.
 */
#include "app/batch_same_output.h"

#include <filesystem>
#include <unordered_map>

#include "app/output_path.h"

namespace {

// The form two spellings of one output path share: lexically normal (no
// "." or "name/.." steps, one separator between names), and on Windows one
// separator and one case.
std::string SameFileKey(const std::string& path) {
#ifdef _WIN32
  std::string key = path;
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::filesystem::path(key).lexically_normal().generic_string();
#else
  return std::filesystem::path(path).lexically_normal().native();
#endif
}

}  // namespace

std::vector<uint32_t> BatchEarlierSameOutputPaths(const std::vector<std::string>& outputs) {
  std::vector<uint32_t> earlier(outputs.size(), BATCH_NO_EARLIER_FILE);
  std::unordered_map<std::string, uint32_t> first;
  first.reserve(outputs.size());
  for (uint32_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].empty()) continue;
    const auto [at, added] = first.emplace(SameFileKey(outputs[i]), i);
    // emplace leaves an existing entry untouched, so the map keeps the first index: for a, b, a, a
    // the results are none, none, 0, 0.
    if (!added) earlier[i] = at->second;
  }
  return earlier;
}

std::vector<uint32_t> BatchEarlierSameOutputs(const std::vector<std::string>& inputs,
                                              uint32_t count) {
  std::vector<std::string> outputs(count);
  char buffer[OUTPUT_PATH_CAPACITY];
  for (uint32_t i = 0; i < count && i < inputs.size(); ++i) {
    // An input without a usable output path keeps its empty string, which the lookup passes over.
    if (OutputPathFor(inputs[i].c_str(), OUTPUT_EXTENSION_TGA, buffer, sizeof buffer) ==
        OUTPUT_PATH_OK) {
      outputs[i] = buffer;
    }
  }
  return BatchEarlierSameOutputPaths(outputs);
}
