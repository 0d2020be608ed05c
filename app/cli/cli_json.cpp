/*
 * Writes one file's record as a line of JSON, passing each text field through the string escaper.
 * The escaper walks the bytes and takes the first case that fits: quote or backslash, control
 * character, plain ASCII, valid UTF-8 sequence, and last a stray byte. Whatever bytes a name
 * holds, the line itself is therefore valid UTF-8.
 */
#include "app/cli/cli_json.h"

#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included).
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t low = 0;
  uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    low = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    low = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    low = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes would be read.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 = 0xE9,
    // which is accepted. E0 80 80 gives 0, below the three-byte minimum of 0x800, and is refused
    // below.
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

void AppendField(std::string* out, const char* name, std::string_view text) {
  *out += '"';
  *out += name;
  *out += "\":";
  CliAppendJsonString(out, text);
  *out += ',';
}

}  // namespace

void CliAppendJsonString(std::string* out, std::string_view text) {
  out->push_back('"');
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
      ++at;
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      *out += escape;
      ++at;
    } else if (c < 0x80) {
      out->push_back(static_cast<char>(c));
      ++at;
    } else if (const size_t length = Utf8Length(text, at); length != 0) {
      out->append(text.substr(at, length));
      at += length;
    } else {
      char escape[8];
      snprintf(escape, sizeof escape, "\\udc%02x", c);
      *out += escape;
      ++at;
    }
  }
  out->push_back('"');
}

std::string CliJsonLine(const CliJsonRecord& record) {
  std::string line = "{";
  AppendField(&line, "input", record.input);
  AppendField(&line, "output", record.output);
  AppendField(&line, "status", record.status);
  AppendField(&line, "message", record.message);
  if (record.written) {
    line += "\"width\":" + std::to_string(record.width) +
            ",\"height\":" + std::to_string(record.height) + ",";
  } else {
    line += "\"width\":null,\"height\":null,";
  }
  // The parts before this one end in a comma, so this field has to stay last.
  line += "\"bytes\":" + std::to_string(record.bytes) + "}\n";
  return line;
}
