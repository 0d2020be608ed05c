#pragma once

// The two size fields of the resampling options: what a typed text means,
// which sizes are valid, and how a field is read and marked. Every front-end
// judges a size here: the Convert command, the check on Enter or Escape in a
// field, and the command-line tool's --resize.

#include <cstddef>
#include <cstdint>

class ConvertCommandUi;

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

// A target size of which one side may be 0, to follow the other one and the
// image's aspect ratio: valid when every side given is a valid size and at
// least one is given.
inline constexpr bool SizeTargetIsValid(int32_t width, int32_t height) {
  return (width != 0 || height != 0) && (width == 0 || SizeFieldIsValid(width)) &&
         (height == 0 || SizeFieldIsValid(height));
}

// Reads field `id` through ui (SIZE_FIELD_TEXT_CAPACITY bytes at most) and
// returns ParseSizeField's value; a field whose value is not a valid size
// gets SIZE_FIELD_ERROR_TEXT written into it.
int32_t SizeFieldRead(ConvertCommandUi* ui, int id);
