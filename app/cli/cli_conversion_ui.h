#pragma once

// The window as the command-line tool has it: no controls to show, and no
// message boxes. The road's window texts are dropped; the tool words its
// own lines from each file's outcome, which name the file and say why.

#include <string>

#include "app/converter_ui.h"
#include "app/shell_state.h"

class CliConversionUi : public ConversionUi {
 public:
  explicit CliConversionUi(const ConversionSettings& settings) : settings_(settings) {}

  PlatformWindow Window() override { return nullptr; }
  // There are no fields: the sizes come from the command line, read already.
  void GetControlText(int id, char* buffer, int capacity) override;
  // The progress line is the batch's, not the single file's.
  void SetControlText(int, const char*) override {}
  int GetMethodRow() override { return settings_.resampleMethod; }
  void ShowMessage(const char*, PlatformMessageIcon) override {}

  // A platform message-box handler that drops the import's message box too;
  // installed on each worker thread, so no box ever opens.
  static void HandlePlatformMessage(void* context, PlatformWindow owner, const char* text,
                                    const char* caption, PlatformMessageIcon icon);

 private:
  ConversionSettings settings_;
};

// Appends text as one line: control characters (a newline in a file name)
// become '?', so every message stays one line.
void CliAppendMessageLine(std::string* lines, const char* text);
