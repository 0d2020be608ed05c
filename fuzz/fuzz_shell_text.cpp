// The texts the shell parses: a size field's text, and the open-file
// dialog's selection buffer.
//
// Input: two bytes of fileOffset (little-endian), then the text: the whole
// of it is the selection buffer, and its first line, zero-terminated, is the
// size field's text.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/file_selection.h"
#include "app/size_field.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  fprintf(stderr, "fuzz_shell_text: %s\n", what);
  abort();
}

// The reading the size field promises, from the C library: a "%d"-style
// number (strtoll skips the same white space and takes the same sign and
// digits), 1 for none or above the maximum, negatives saturated at INT32_MIN.
int32_t ExpectedSize(const std::string& text) {
  const std::string looked = text.substr(0, SIZE_FIELD_TEXT_CAPACITY - 1);
  const char* start = looked.c_str();
  char* end = nullptr;
  errno = 0;
  long long value = strtoll(start, &end, 10);
  if (end == start) return 1;
  if (value > SIZE_FIELD_MAX) return 1;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void CheckSizeField(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
  if (ParseSizeField(text.c_str()) != ExpectedSize(text)) Fault("size field read differently");
}

void CheckSelection(const char* buffer, size_t size, uint32_t fileOffset) {
  const SelectedFileList before = {"untouched"};
  SelectedFileList paths = before;
  const int result = SelectFilesParseBuffer(buffer, size, fileOffset, &paths);
  if (result == SELECT_FILES_CANCELLED) {
    if (paths != before) Fault("a refused buffer changed the list");
    return;
  }
  if (result != SELECT_FILES_OK) Fault("unknown result");
  const size_t looked = size < SELECT_FILES_BUFFER_SIZE ? size : SELECT_FILES_BUFFER_SIZE;
  const std::string first(buffer, strnlen(buffer, looked));
  if (paths.empty()) {
    // Only a directory followed by no name gives no path.
    if (fileOffset < first.size()) Fault("one-file answer gave no path");
    return;
  }
  if (fileOffset < first.size()) {
    if (paths.size() != 1 || paths[0] != first) Fault("one-file answer differs");
    return;
  }
  // Several files: directory, "\", name, and the names laid end to end with
  // their zero bytes are the buffer after the directory.
  std::string rebuilt = first + '\0';
  for (const std::string& path : paths) {
    if (path.size() <= first.size() + 1 || path.compare(0, first.size(), first) != 0 ||
        path[first.size()] != '\\') {
      Fault("path is not directory and name");
    }
    const std::string name = path.substr(first.size() + 1);
    if (name.find('\0') != std::string::npos) Fault("name holds a zero byte");
    rebuilt += name + '\0';
  }
  if (rebuilt.size() > looked || std::memcmp(rebuilt.data(), buffer, rebuilt.size()) != 0) {
    Fault("names do not rebuild the buffer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t fileOffset = data[0] | data[1] << 8;
  CheckSizeField(data + 2, size - 2);
  CheckSelection(reinterpret_cast<const char*>(data + 2), size - 2, fileOffset);
  return 0;
}
