#include "app/cli/cli_batch.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/batch_conversion.h"
#include "app/batch_same_output.h"
#include "app/cli/cli_conversion_ui.h"
#include "app/cli/cli_json.h"
#include "app/cli/cli_memory_budget.h"
#include "app/cli/cli_messages.h"
#include "bmp/bmp_writer.h"
#include "image/pixel_image_owner.h"
#include "platform/platform_message.h"

namespace fs = std::filesystem;

namespace {

enum class FileStatus { Converted, Skipped, Failed };

constexpr const char* STATUS_NAMES[] = {"converted", "skipped", "failed"};

struct FileReport {
  std::string lines;   // message lines, each ending in '\n'
  std::string record;  // the --json line
  FileStatus status = FileStatus::Converted;
  bool outOfMemory = false;  // worded when taken: see Take
  bool done = false;
};

// The import reports through the platform message box; on a worker thread
// that is routed to the worker's window, which drops it: the tool words its
// own lines from the file's outcome.
class MessageBoxRoute {
 public:
  explicit MessageBoxRoute(CliConversionUi* ui) {
    PlatformSetMessageBoxHandler(&CliConversionUi::HandlePlatformMessage, ui);
  }
  ~MessageBoxRoute() { PlatformSetMessageBoxHandler(nullptr, nullptr); }
  MessageBoxRoute(const MessageBoxRoute&) = delete;
  MessageBoxRoute& operator=(const MessageBoxRoute&) = delete;
};

// Why an existing output is left alone, or null when the file is converted.
const char* SkipReason(const CliOptions& options, const CliInput& input) {
  if (!options.skipExisting && !options.newer) return nullptr;
  std::error_code code;
  if (!fs::exists(fs::symlink_status(input.output, code))) return nullptr;
  if (options.skipExisting) return "output exists";
  const auto inputTime = fs::last_write_time(input.path, code);
  if (code) return nullptr;  // the road reports the input's own failure
  const auto outputTime = fs::last_write_time(input.output, code);
  if (code) return nullptr;
  return inputTime > outputTime ? nullptr : "output is up to date";
}

class BatchRun {
 public:
  BatchRun(const CliOptions& options, const std::vector<CliInput>& inputs)
      : options_(options),
        inputs_(inputs),
        count_(static_cast<uint32_t>(inputs.size())),
        reports_(inputs.size()),
        memory_(CliDefaultMemoryBudget()) {}

  uint32_t count() const { return count_; }

  // Takes the next unclaimed file until none is left.
  void Work() {
    CliConversionUi ui;
    const MessageBoxRoute route(&ui);
    ShellState state;
    state.settings = options_.settings;
    state.settings.maxPixels = options_.maxPixels;
    state.settings.rowsIntoGrid = true;
    state.selectedCount = count_;
    state.memoryGate = &memory_;
    // The worker's picture, emptied after each file (below).
    PixelImageOwner image;

    for (uint32_t i = next_++; i < count_; i = next_++) {
      FileReport report;
      try {
        ConvertOne(&ui, &state, image.get(), i, &report);
      } catch (const std::bad_alloc&) {
        // The file's own buffers were freed on the way out; its lines may
        // be partial, so the report says only that memory ran out. Nothing
        // is allocated here: the line is worded when the report is taken.
        report = FileReport{};
        report.status = FileStatus::Failed;
        report.outOfMemory = true;
      }
      // The grid goes back to the heap, whose cache hands its block to the
      // next file's inflated rows or bitmap. Held on, it would be one more
      // large block for every worker while the next file decodes: pages
      // that each job faults in afresh.
      PixelImageRelease(image.get());
      {
        const std::lock_guard lock(mutex_);
        reports_[i] = std::move(report);
        reports_[i].done = true;
      }
      doneChanged_.notify_all();
    }
  }

  // Waits for file i and hands over its report.
  FileReport Take(uint32_t i) {
    FileReport report;
    {
      std::unique_lock lock(mutex_);
      doneChanged_.wait(lock, [&] { return reports_[i].done; });
      report = std::move(reports_[i]);
    }
    if (report.outOfMemory) {
      BatchFileOutcome outcome;
      outcome.result = BATCH_FILE_OUT_OF_MEMORY;
      report = FileReport{};
      Fail(outcome, i, &report);
    }
    return report;
  }

 private:
  void Record(const CliInput& input, FileStatus status, const std::string& message,
              const BatchFileOutcome* written, FileReport* report) {
    report->status = status;
    if (!options_.json) return;
    CliJsonRecord record;
    record.input = input.path;
    record.output = input.output;
    record.status = STATUS_NAMES[static_cast<int>(status)];
    record.message = message;
    if (written != nullptr) {
      record.written = true;
      record.width = written->width;
      record.height = written->height;
      std::error_code code;
      const auto bytes = fs::file_size(input.output, code);
      record.bytes = code ? 0 : bytes;
    }
    report->record = CliJsonLine(record);
  }

  void Fail(const BatchFileOutcome& outcome, uint32_t i, FileReport* report) {
    const CliInput& input = inputs_[i];
    const std::string& earlier =
        input.earlier < count_ ? inputs_[input.earlier].path : std::string();
    const std::string line = CliFailureLine(outcome, input.path, input.output, earlier);
    FailWith(line, i, report);
  }

  void FailWith(const std::string& line, uint32_t i, FileReport* report) {
    CliAppendMessageLine(&report->lines, line.c_str());
    Record(inputs_[i], FileStatus::Failed, line, nullptr, report);
  }

  void ConvertOne(CliConversionUi* ui, ShellState* state, PixelImage* image, uint32_t i,
                  FileReport* report) {
    const CliInput& input = inputs_[i];
    if (!input.error.empty()) return FailWith(input.error, i, report);
    BatchFileOutcome outcome;
    if (input.earlier != BATCH_NO_EARLIER_FILE) {
      outcome.result = BATCH_FILE_SAME_OUTPUT;
      return Fail(outcome, i, report);
    }
    if (const char* reason = SkipReason(options_, input); reason != nullptr) {
      if (options_.verbose && !options_.quiet) {
        const std::string line = "'" + input.path + "': skipped, " + reason;
        CliAppendMessageLine(&report->lines, line.c_str());
      }
      return Record(input, FileStatus::Skipped, reason, nullptr, report);
    }
    if (!options_.outputDir.empty()) {
      const fs::path folder = fs::path(input.output).parent_path();
      std::error_code code;
      if (!folder.empty() && !fs::is_directory(folder, code)) {
        fs::create_directories(folder, code);
        if (code) {
          return FailWith(
              CliErrorLine(folder.string(), "couldn't create folder: " + code.message()), i,
              report);
        }
      }
    }
    const char* path = input.path.c_str();
    const char* output = input.output.c_str();
    if (options_.bmp) {
      BatchExportBitmap(ui, state, path, output, i, &BmpSave, CLI_WRITE_BMP_FAILED_FORMAT,
                        &outcome);
    } else {
      BatchConvertFileTo(ui, state, image, path, output, i, &outcome);
    }
    if (outcome.result != BATCH_FILE_CONVERTED) return Fail(outcome, i, report);
    if (options_.verbose && !options_.quiet) {
      CliAppendMessageLine(&report->lines, CliWrittenLine(input.path, input.output).c_str());
    }
    Record(input, FileStatus::Converted, "", &outcome, report);
  }

  const CliOptions& options_;
  const std::vector<CliInput>& inputs_;
  const uint32_t count_;
  std::vector<FileReport> reports_;
  std::atomic<uint32_t> next_{0};
  std::mutex mutex_;
  std::condition_variable doneChanged_;
  CliMemoryBudget memory_;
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

int CliRunBatch(const CliOptions& options, const std::vector<CliInput>& inputs, uint32_t jobs,
                FILE* messages, FILE* records, bool progress) {
  BatchRun run(options, inputs);
  ProgressLine line(messages, progress && !options.quiet);
  line.Show(0, run.count());

  std::vector<std::thread> workers;
  workers.reserve(jobs);
  for (uint32_t j = 0; j < jobs && j < run.count(); ++j) {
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
    if (!report.lines.empty()) {
      line.Erase();
      fputs(report.lines.c_str(), messages);
    }
    if (!report.record.empty()) fputs(report.record.c_str(), records);
    if (report.status == FileStatus::Failed) anyFailed = true;
    line.Show(i + 1, run.count());
  }
  for (std::thread& worker : workers) worker.join();

  line.Erase();
  if (!options.quiet) fprintf(messages, "%s\n", BATCH_COMPLETED_MESSAGE);
  fflush(messages);
  fflush(records);
  return anyFailed ? 1 : 0;
}
