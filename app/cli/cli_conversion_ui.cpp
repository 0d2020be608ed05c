/*
 * Appends text to a message buffer as a single line, with null text giving an empty line, and
 * discards what the platform message box would show.
 */
#include "app/cli/cli_conversion_ui.h"

void CliAppendMessageLine(std::string* lines, const char* text) {
  if (lines == nullptr) return;
  for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    lines->push_back(byte < 0x20 || byte == 0x7F ? '?' : *c);
  }
  lines->push_back('\n');
}

void CliConversionUi::HandlePlatformMessage(void*, PlatformWindow, const char*, const char*,
                                            PlatformMessageIcon) {}
