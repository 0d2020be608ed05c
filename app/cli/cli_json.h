#pragma once

// --json: one object a line for each file, on standard output:
//   {"input":"a.png","output":"a.tga","status":"converted","message":"",
//    "width":64,"height":32,"bytes":8210}
// status is "converted", "skipped" or "failed"; width and height are those
// of the image written and null when nothing was written, bytes the size
// of the output file written (0 when none). Names are bytes, not
// necessarily UTF-8: valid UTF-8 is kept, control characters, '"' and '\'
// are escaped, and every other byte becomes \udcXX (the lone-surrogate
// escape that reads back to the same bytes with Python's surrogateescape).

#include <cstdint>
#include <string>
#include <string_view>

struct CliJsonRecord {
  std::string_view input;
  std::string_view output;
  std::string_view status;
  std::string_view message;
  bool written = false;
  int32_t width = 0;
  int32_t height = 0;
  uint64_t bytes = 0;
};

// Appends the JSON string literal of text to out.
void CliAppendJsonString(std::string* out, std::string_view text);

// The record as one line, '\n' included.
std::string CliJsonLine(const CliJsonRecord& record);
