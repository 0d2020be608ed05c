#include "app/output_path.h"

#include <cstring>

int OutputPathFor(const char* inputPath, const char* extension, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return OUTPUT_PATH_TOO_LONG;
  buffer[0] = '\0';
  if (inputPath == nullptr || extension == nullptr) return OUTPUT_PATH_TOO_SHORT;

  // Measure no further than the buffer could hold: a longer path is refused
  // either way, and its length need not be known.
  const size_t length = strnlen(inputPath, capacity);
  if (length >= capacity) return OUTPUT_PATH_TOO_LONG;
  if (length <= OUTPUT_PATH_SUFFIX_LENGTH) return OUTPUT_PATH_TOO_SHORT;
  if (strlen(extension) != OUTPUT_PATH_SUFFIX_LENGTH) return OUTPUT_PATH_TOO_SHORT;

  const size_t stem = length - OUTPUT_PATH_SUFFIX_LENGTH;
  memcpy(buffer, inputPath, stem);
  memcpy(buffer + stem, extension, OUTPUT_PATH_SUFFIX_LENGTH);
  buffer[length] = '\0';
  return OUTPUT_PATH_OK;
}
