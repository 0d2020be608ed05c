#pragma once

// The window as the command-line tool has it: no controls to show, and no
// message boxes. The road's window texts are dropped; the tool words its
// own lines from each file's outcome, which name the file and say why.

#include <string>

#include "app/converter_ui.h"

// The tool has no fields to read: the sizes and the method come from the
// command line, read already.
class CliConversionUi : public ConversionUi {
 public:
  PlatformWindow Window() override { return nullptr; }
  // The progress line is the batch's, not the single file's.
  void SetControlText(int, const char*) override {}
  void ShowMessage(const char*, PlatformMessageIcon) override {}

  // A platform message-box handler that drops the import's message box too;
  // installed on each worker thread, so no box ever opens.
  static void HandlePlatformMessage(void* context, PlatformWindow owner, const char* text,
                                    const char* caption, PlatformMessageIcon icon);
};

// Appends text as one line: control characters (a newline in a file name)
// become '?', so every message stays one line.
void CliAppendMessageLine(std::string* lines, const char* text);
