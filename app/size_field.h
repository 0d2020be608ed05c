#pragma once

// The two size fields of the resampling options: what a typed text means.

#include <cstddef>
#include <cstdint>

// The fields are read into buffers of this size, so at most 127 characters
// of a text are ever looked at.
inline constexpr size_t SIZE_FIELD_TEXT_CAPACITY = 128;

// The sizes a resampler accepts in each direction.
inline constexpr int32_t SIZE_FIELD_MIN = 2;
inline constexpr int32_t SIZE_FIELD_MAX = 2048;

// Written into a field whose text is not a valid size.
inline constexpr const char* SIZE_FIELD_ERROR_TEXT = "error";

// Reads a decimal number from the start of text the way a "%d" scan does:
// white space skipped, an optional sign, then digits; whatever follows the
// digits is ignored ("120px" reads 120). Returns 1 when there is no number
// or when it is above SIZE_FIELD_MAX, otherwise the number (negative ones
// included; they saturate at INT32_MIN). A digit string too long for 32 bits
// is simply a number above SIZE_FIELD_MAX. Only the first
// SIZE_FIELD_TEXT_CAPACITY - 1 characters count; null reads as empty.
int32_t ParseSizeField(const char* text);

// True for SIZE_FIELD_MIN .. SIZE_FIELD_MAX: every other result of
// ParseSizeField marks its field invalid.
inline constexpr bool SizeFieldIsValid(int32_t value) {
  return value >= SIZE_FIELD_MIN && value <= SIZE_FIELD_MAX;
}
