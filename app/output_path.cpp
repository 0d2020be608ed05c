#include "app/output_path.h"

#include <cstring>

namespace {

// Every character that ends a folder or drive part on some platform. On a
// platform where one of them is an ordinary name character, treating it as
// a separator only means appending, which never leaves the name.
bool IsSeparator(char c) {
  return c == '/' || c == '\\' || c == ':';
}

// The characters after the last separator: the file's own name.
size_t NameLength(const char* path, size_t length) {
  size_t name = 0;
  while (name < length && !IsSeparator(path[length - 1 - name])) ++name;
  return name;
}

}  // namespace

int OutputPathFor(const char* inputPath, const char* extension, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return OUTPUT_PATH_TOO_LONG;
  buffer[0] = '\0';
  if (inputPath == nullptr || extension == nullptr) return OUTPUT_PATH_TOO_SHORT;
  if (strlen(extension) != OUTPUT_PATH_SUFFIX_LENGTH) return OUTPUT_PATH_TOO_SHORT;

  // Measure no further than the buffer could hold: a longer path is refused
  // either way, and its length need not be known.
  const size_t length = strnlen(inputPath, capacity);
  if (length >= capacity) return OUTPUT_PATH_TOO_LONG;
  if (length == 0) return OUTPUT_PATH_TOO_SHORT;

  const bool replaces = NameLength(inputPath, length) > OUTPUT_PATH_SUFFIX_LENGTH;
  const size_t stem = replaces ? length - OUTPUT_PATH_SUFFIX_LENGTH : length;
  if (stem + OUTPUT_PATH_SUFFIX_LENGTH >= capacity) return OUTPUT_PATH_TOO_LONG;
  memcpy(buffer, inputPath, stem);
  memcpy(buffer + stem, extension, OUTPUT_PATH_SUFFIX_LENGTH);
  buffer[stem + OUTPUT_PATH_SUFFIX_LENGTH] = '\0';
  return OUTPUT_PATH_OK;
}
