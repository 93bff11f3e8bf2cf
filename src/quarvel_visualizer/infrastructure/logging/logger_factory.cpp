/*
 * Turns log records into lines of text and writes them to a file or the console. The factory puts
 * stream handlers, each with a layout and a level, on the root logger; a record that reaches one
 * is formatted whole, written and flushed. Configuring installs the file and console pair, while
 * asking for a logger before that puts a minimal console handler in place if the root has none.
 */
#include "quarvel_visualizer/infrastructure/logging/logger_factory.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace quarvel_visualizer::infrastructure {

namespace {

using support::LogLevel;
using support::LogRecord;

enum class LineLayout {
  NameThenLevel,  // the file: "time - name - LEVEL - message"
  LevelThenName,  // the console: "time - LEVEL - name - message"
  Minimal,        // before the log is configured: "LEVEL:name:message"
};

// Gives local time without fractions of a second, 19 characters such as "2025-01-31 09:15:02",
// which fits the 32-byte buffer.
std::string time_stamp(std::chrono::system_clock::time_point created) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(created);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

std::string format_record(const LogRecord& record, LineLayout layout) {
  const std::string_view level = support::level_name(record.level);
  std::string text;
  switch (layout) {
    case LineLayout::NameThenLevel:
      text = time_stamp(record.created) + " - " + record.name + " - " + std::string(level) + " - ";
      break;
    case LineLayout::LevelThenName:
      text = time_stamp(record.created) + " - " + std::string(level) + " - " + record.name + " - ";
      break;
    case LineLayout::Minimal:
      text = std::string(level) + ":" + record.name + ":";
      break;
  }
  text += record.message;
  // Exception text follows on lines of its own: message "failed" with exception text "boom" comes
  // out as two lines.
  if (!record.exception_text.empty()) {
    text += '\n';
    text += record.exception_text;
  }
  text += '\n';
  return text;
}

// Writes each record as its lines and flushes at once, so that nothing is lost when the process
// ends abruptly. A failed write drops the record (the base class keeps errors from the caller).
class StreamLogHandler : public support::LogHandler {
 public:
  StreamLogHandler(std::FILE* stream, LineLayout layout, LogLevel level)
      : LogHandler(level), stream_(stream), layout_(layout) {}

 protected:
  std::FILE* stream() const { return stream_; }
  void write_record(const LogRecord& record) override {
    const std::string text = format_record(record, layout_);
    std::fwrite(text.data(), 1, text.size(), stream_);
    std::fflush(stream_);
  }

 private:
  // Not closed by this class, since it may be stderr; the derived class that opens a file closes
  // it.
  std::FILE* stream_;
  LineLayout layout_;
};

std::FILE* open_for_appending(const std::filesystem::path& path) {
  // "e": the log file is not inherited by programs the process starts.
  std::FILE* file = std::fopen(path.c_str(), "ae");
  if (!file)
    throw std::filesystem::filesystem_error("cannot open log file", path,
                                            std::error_code(errno, std::generic_category()));
  return file;
}

class FileLogHandler final : public StreamLogHandler {
 public:
  // The file is opened while the base is being initialised, so a failed open throws before a
  // handler exists.
  FileLogHandler(const std::filesystem::path& path, LogLevel level)
      : StreamLogHandler(open_for_appending(path), LineLayout::NameThenLevel, level) {}
  ~FileLogHandler() override { std::fclose(stream()); }
};

}  // namespace

bool LoggerFactory::configured_ = false;

void LoggerFactory::configure(const std::filesystem::path& log_dir, LogLevel level, LogLevel console_level) {
  if (configured_) return;
  std::filesystem::create_directories(log_dir);
  // Both handlers are built before the root logger is touched, so a failed open leaves no
  // half-made setup behind; configured_ is set last for the same reason.
  auto file_handler = std::make_shared<FileLogHandler>(log_dir / "app.log", level);
  auto console_handler = std::make_shared<StreamLogHandler>(stderr, LineLayout::LevelThenName, console_level);
  auto& root = support::root_logger();
  root.set_level(level);
  root.add_handler(std::move(file_handler));
  root.add_handler(std::move(console_handler));
  support::get_logger(RENDERER_LOGGER_NAME).set_level(LogLevel::ERROR);
  configured_ = true;
}

support::Logger& LoggerFactory::get_logger(std::string_view name) {
  if (!configured_) {
    auto& root = support::root_logger();
    // The test keeps repeated early calls from stacking up handlers, which would print a record
    // more than once; a root that already has a handler keeps its level too.
    if (root.handlers().empty()) {
      root.add_handler(std::make_shared<StreamLogHandler>(stderr, LineLayout::Minimal, LogLevel::NOTSET));
      root.set_level(LogLevel::INFO);
    }
  }
  return support::get_logger(name);
}

}  // namespace quarvel_visualizer::infrastructure
