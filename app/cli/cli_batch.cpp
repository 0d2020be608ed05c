#include "app/cli/cli_batch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/batch_conversion.h"
#include "app/cli/cli_bmp_writer.h"
#include "app/cli/cli_conversion_ui.h"
#include "app/cli/cli_memory_budget.h"
#include "app/output_path.h"
#include "image/pixel_image_owner.h"
#include "platform/platform_message.h"

namespace {

// A file whose message lines could not be kept for want of memory.
constexpr int FILE_LINES_LOST = -1;

struct FileReport {
  std::string lines;
  int result = BATCH_FILE_CONVERTED;
  bool done = false;
};

// The import reports through the platform message box; on a worker thread
// that has to reach the worker's own lines.
class MessageBoxRoute {
 public:
  explicit MessageBoxRoute(CliConversionUi* ui) {
    PlatformSetMessageBoxHandler(&CliConversionUi::HandlePlatformMessage, ui);
  }
  ~MessageBoxRoute() { PlatformSetMessageBoxHandler(nullptr, nullptr); }
  MessageBoxRoute(const MessageBoxRoute&) = delete;
  MessageBoxRoute& operator=(const MessageBoxRoute&) = delete;
};

class BatchRun {
 public:
  explicit BatchRun(const CliOptions& options)
      : options_(options),
        count_(static_cast<uint32_t>(options.files.size())),
        reports_(options.files.size()),
        memory_(CliDefaultMemoryBudget()) {}

  uint32_t count() const { return count_; }

  // Takes the next unclaimed file until none is left.
  void Work() {
    CliConversionUi ui(options_.settings);
    const MessageBoxRoute route(&ui);
    ShellState state;
    state.settings = options_.settings;
    state.settings.maxPixels = options_.maxPixels;
    state.selectedCount = count_;
    state.memoryGate = &memory_;
    // The worker's own picture, carried from file to file.
    PixelImageOwner image;
    std::string lines;

    for (uint32_t i = next_++; i < count_; i = next_++) {
      lines.clear();
      ui.SetMessageSink(&lines);
      const int result = ConvertOne(&ui, &state, image.get(), i, &lines);
      ui.SetMessageSink(nullptr);
      {
        const std::lock_guard lock(mutex_);
        reports_[i].lines.swap(lines);
        reports_[i].result = result;
        reports_[i].done = true;
      }
      doneChanged_.notify_all();
    }
  }

  // Waits for file i and hands over its report.
  FileReport Take(uint32_t i) {
    std::unique_lock lock(mutex_);
    doneChanged_.wait(lock, [&] { return reports_[i].done; });
    FileReport report;
    report.lines.swap(reports_[i].lines);
    report.result = reports_[i].result;
    report.done = true;
    return report;
  }

 private:
  int ConvertOne(CliConversionUi* ui, ShellState* state, PixelImage* image, uint32_t i,
                 std::string* lines) {
    const char* path = options_.files[i].c_str();
    try {
      if (options_.bmp) {
        return BatchExportBitmap(ui, state, path, i, OUTPUT_EXTENSION_BMP, &BmpSave,
                                 CLI_WRITE_BMP_FAILED_FORMAT);
      }
      return BatchConvertFile(ui, state, image, path, i);
    } catch (const std::bad_alloc&) {
      // The file's own buffers were freed on the way out; its lines may be
      // partial, so the report says only that memory ran out.
      ui->SetMessageSink(nullptr);
      lines->clear();
      return FILE_LINES_LOST;
    }
  }

  const CliOptions& options_;
  const uint32_t count_;
  std::vector<FileReport> reports_;
  std::atomic<uint32_t> next_{0};
  CliMemoryBudget memory_;
  std::mutex mutex_;
  std::condition_variable doneChanged_;
};

class ProgressLine {
 public:
  ProgressLine(FILE* out, bool shown) : out_(out), shown_(shown) {}

  void Show(uint32_t index, uint32_t count) {
    if (!shown_) return;
    Erase();
    width_ = fprintf(out_, BATCH_STATUS_FORMAT, index, count);
    if (width_ < 0) width_ = 0;
    fflush(out_);
  }

  // Blanks the line so that message lines start at its left edge.
  void Erase() {
    if (!shown_ || width_ == 0) return;
    fprintf(out_, "\r%*s\r", width_, "");
    width_ = 0;
  }

 private:
  FILE* out_;
  bool shown_;
  int width_ = 0;
};

}  // namespace

int CliRunBatch(const CliOptions& options, uint32_t jobs, FILE* messages, bool progress) {
  BatchRun run(options);
  ProgressLine line(messages, progress);
  line.Show(0, run.count());

  std::vector<std::thread> workers;
  workers.reserve(jobs);
  for (uint32_t j = 0; j < jobs; ++j) {
    try {
      workers.emplace_back([&run] { run.Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for: the started ones share the files
    }
  }
  if (workers.empty()) run.Work();

  bool anyFailed = false;
  for (uint32_t i = 0; i < run.count(); ++i) {
    const FileReport report = run.Take(i);
    if (report.result == FILE_LINES_LOST) {
      char text[BATCH_MESSAGE_CAPACITY];
      BatchFormatPathMessage(text, sizeof text, BATCH_OUT_OF_MEMORY_FORMAT,
                             options.files[i].c_str());
      line.Erase();
      fprintf(messages, "%s\n", text);
    } else if (!report.lines.empty()) {
      line.Erase();
      fputs(report.lines.c_str(), messages);
    }
    if (report.result != BATCH_FILE_CONVERTED) anyFailed = true;
    line.Show(i + 1, run.count());
  }
  for (std::thread& worker : workers) worker.join();

  line.Erase();
  fprintf(messages, "%s\n", BATCH_COMPLETED_MESSAGE);
  fflush(messages);
  return anyFailed ? 1 : 0;
}
