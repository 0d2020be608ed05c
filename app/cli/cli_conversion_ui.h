#pragma once

// The window as the command-line tool has it: no controls to show, and each
// message kept as one line of the file being converted, so that the lines of
// files converted side by side can be printed in file order.

#include <string>

#include "app/converter_ui.h"
#include "app/shell_state.h"

class CliConversionUi : public ConversionUi {
 public:
  explicit CliConversionUi(const ConversionSettings& settings) : settings_(settings) {}

  // Where the lines of the current file go; null drops them.
  void SetMessageSink(std::string* lines) { lines_ = lines; }

  PlatformWindow Window() override { return nullptr; }
  // There are no fields: the sizes come from the command line, read already.
  void GetControlText(int id, char* buffer, int capacity) override;
  // The progress line is the batch's, not the single file's.
  void SetControlText(int, const char*) override {}
  int GetMethodRow() override { return settings_.resampleMethod; }
  void ShowMessage(const char* text, PlatformMessageIcon icon) override;

  // A platform message-box handler that feeds the same sink; installed on
  // each worker thread with the worker's CliConversionUi as the context, so
  // the import's message lands among the lines of its file.
  static void HandlePlatformMessage(void* context, PlatformWindow owner, const char* text,
                                    const char* caption, PlatformMessageIcon icon);

 private:
  ConversionSettings settings_;
  std::string* lines_ = nullptr;
};

// Appends text as one line: control characters (a newline in a file name)
// become '?', so every message stays one line.
void CliAppendMessageLine(std::string* lines, const char* text);
