#include "app/output_path.h"

#include <cstring>

#include "app/file_names.h"

namespace {

// The characters after the last separator: the file's own name.
size_t NameLength(const char* path, size_t length) {
  size_t name = 0;
  while (name < length && !IsAnyPathSeparator(path[length - 1 - name])) ++name;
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
