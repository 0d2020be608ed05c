#include "app/size_field.h"

#include <cstdint>
#include <limits>

#include "app/converter_ui.h"

namespace {

// The characters a "%d" scan skips before the number (isspace in the C locale).
constexpr bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Any magnitude past this is out of the 32-bit range whichever the sign, so
// accumulation stops growing there and long digit strings cannot wrap.
constexpr int64_t MAGNITUDE_CAP = int64_t{1} << 32;

}  // namespace

int32_t ParseSizeField(const char* text) {
  if (text == nullptr) return 1;
  constexpr size_t limit = SIZE_FIELD_TEXT_CAPACITY - 1;

  size_t pos = 0;
  while (pos < limit && IsScanSpace(text[pos])) ++pos;

  bool negative = false;
  if (pos < limit && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= limit || !IsDigit(text[pos])) return 1;

  int64_t magnitude = 0;
  for (; pos < limit && IsDigit(text[pos]); ++pos) {
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > MAGNITUDE_CAP) magnitude = MAGNITUDE_CAP;
  }

  if (negative) {
    const int64_t value = -magnitude;
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value < lowest ? lowest : value);
  }
  if (magnitude > SIZE_FIELD_MAX) return 1;
  return static_cast<int32_t>(magnitude);
}

int32_t SizeFieldRead(ConvertCommandUi* ui, int id) {
  char text[SIZE_FIELD_TEXT_CAPACITY] = {};
  ui->GetControlText(id, text, static_cast<int>(sizeof text));
  text[sizeof text - 1] = '\0';
  const int32_t value = ParseSizeField(text);
  if (!SizeFieldIsValid(value)) ui->SetControlText(id, SIZE_FIELD_ERROR_TEXT);
  return value;
}
