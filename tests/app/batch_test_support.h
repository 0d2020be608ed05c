#pragma once

// What the tests of the batch road share: a window for the loop that keeps
// everything it is told, in order (control texts, status lines and messages
// with caption and icon, the import's message that arrives through the
// platform message box among them, and the busy flag as it was when each
// message was shown), a temporary folder, and PNG files made to order.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/converter_ui.h"
#include "app/dialog_ids.h"
#include "app/shell_state.h"
#include "platform/platform_message.h"
#include "tests/support/png_builder.h"

namespace quorvel::test {

struct UiEvent {
  enum class Kind { Text, Message };
  Kind kind;
  int id = 0;  // the control of a text
  std::string text;
  std::string caption;  // of a message
  PlatformMessageIcon icon = PlatformMessageIcon::Error;
  int busy = 0;  // state->busy when a message was shown

  bool operator==(const UiEvent&) const = default;
};

inline UiEvent TextEvent(int id, std::string text) {
  return {UiEvent::Kind::Text, id, std::move(text), {}, PlatformMessageIcon::Error, 0};
}
inline UiEvent ErrorEvent(std::string text, int busy = 1) {
  return {UiEvent::Kind::Message,     0,   std::move(text), QUORVEL_MESSAGE_CAPTION,
          PlatformMessageIcon::Error, busy};
}
inline UiEvent InformationEvent(std::string text, int busy = 1) {
  return {UiEvent::Kind::Message,           0,   std::move(text), QUORVEL_MESSAGE_CAPTION,
          PlatformMessageIcon::Information, busy};
}

class RecordingUi : public ConvertCommandUi {
 public:
  explicit RecordingUi(const ShellState* state) : state_(state) {
    PlatformSetMessageBoxHandler(&RecordPlatformMessage, this);
  }
  ~RecordingUi() override { PlatformSetMessageBoxHandler(nullptr, nullptr); }
  RecordingUi(const RecordingUi&) = delete;
  RecordingUi& operator=(const RecordingUi&) = delete;

  std::map<int, std::string> fields;  // what the user typed
  int methodRow = 0;
  std::vector<UiEvent> events;
  int bitmapsDeleted = 0;
  // Runs after each event is kept, as the window would go on working.
  std::function<void(const UiEvent&)> onEvent;

  PlatformWindow Window() override { return this; }
  void GetControlText(int id, char* buffer, int capacity) override {
    const std::string& text = fields[id];
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    text.copy(buffer, n);
    buffer[n] = '\0';
  }
  void SetControlText(int id, const char* text) override {
    fields[id] = text;
    Keep(TextEvent(id, text));
  }
  int GetMethodRow() override { return methodRow; }
  void ShowMessage(const char* text, PlatformMessageIcon icon) override {
    Keep({UiEvent::Kind::Message, 0, text, QUORVEL_MESSAGE_CAPTION, icon, state_->busy});
  }
  void DeleteBitmap(PlatformBitmap bitmap) override {
    if (bitmap != nullptr) ++bitmapsDeleted;
    PlatformDeleteBitmap(bitmap);
  }

  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const UiEvent& e : events) {
      if (e.kind == UiEvent::Kind::Text && e.id == IDC_STATUS) out.push_back(e.text);
    }
    return out;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const UiEvent& e : events) {
      if (e.kind == UiEvent::Kind::Message) out.push_back(e.text);
    }
    return out;
  }

 private:
  static void RecordPlatformMessage(void* context, PlatformWindow, const char* text,
                                    const char* caption, PlatformMessageIcon icon) {
    auto* self = static_cast<RecordingUi*>(context);
    self->Keep({UiEvent::Kind::Message, 0, text, caption, icon, self->state_->busy});
  }

  void Keep(UiEvent event) {
    events.push_back(std::move(event));
    if (onEvent) onEvent(events.back());
  }

  const ShellState* state_;
};

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate = base / ("quorvel-batch-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) path_ = candidate.generic_string();
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

template <typename Bytes>
inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Filter type 0 rows of a pattern that differs from pixel to pixel and
// from seed to seed, channels bytes per pixel (each byte of a 16-bit
// sample its own value).
inline Bytes PatternRows(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed,
                         uint8_t filter = 0) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(filter);
    for (uint32_t x = 0; x < width * channels; ++x) {
      raw.push_back(static_cast<uint8_t>(x * 7 + y * 13 + seed * 29 + (x * y) % 5));
    }
  }
  return raw;
}

// An 8-bit RGBA PNG file: the only kind the loop converts.
inline Bytes RgbaPng(uint32_t width, uint32_t height, uint32_t seed = 0) {
  return PngFile({.width = width, .height = height, .bitDepth = 8, .colorType = 6},
                 PatternRows(width, height, 4, seed));
}

// An 8-bit RGB PNG file, which decodes to a 24-bit bitmap.
inline Bytes RgbPng(uint32_t width, uint32_t height, uint32_t seed = 0) {
  return PngFile({.width = width, .height = height, .bitDepth = 8, .colorType = 2},
                 PatternRows(width, height, 3, seed));
}

}  // namespace quorvel::test
