#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"

namespace quarvel_visualizer::support {

enum class LogLevel : int { NOTSET = 0, DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40 };

// "DEBUG", "INFO", "WARNING", "ERROR" (and "NOTSET").
std::string_view level_name(LogLevel level);

struct LogRecord {
  std::string name;  // full dotted name of the logger that made the record
  LogLevel level = LogLevel::INFO;
  std::string message;  // the template with its arguments put in
  std::chrono::system_clock::time_point created;
  std::string exception_text;  // description of the carried exception; empty when there is none
};

// One argument of a printf-style log template, kept with its kind so that "%s" of a real gives
// 12.0, of a boolean True and of an absent value None, as the log lines are specified.
class LogArg {
 public:
  enum class Kind { None, Bool, Int, Double, Text };

  LogArg(std::nullptr_t) {}
  LogArg(std::nullopt_t) {}
  LogArg(bool v) : kind_(Kind::Bool), int_(v ? 1 : 0) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) LogArg(T v)
      : kind_(Kind::Int), int_(static_cast<std::int64_t>(v)) {}
  template <class T>
  requires std::is_floating_point_v<T> LogArg(T v) : kind_(Kind::Double), double_(static_cast<double>(v)) {}
  LogArg(const char* v) : kind_(v ? Kind::Text : Kind::None), text_(v ? v : "") {}
  LogArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
  LogArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
  LogArg(const std::filesystem::path& v) : kind_(Kind::Text), text_(v.string()) {}
  LogArg(const DbValue& v);
  template <class T>
  LogArg(const std::optional<T>& v) : LogArg(v ? LogArg(*v) : LogArg(nullptr)) {}

  Kind kind() const { return kind_; }
  std::int64_t int_value() const { return int_; }
  double double_value() const { return double_; }
  const std::string& text_value() const { return text_; }

  std::string str() const;   // Python's str() of the value
  std::string repr() const;  // Python's repr() of the value

 private:
  Kind kind_ = Kind::None;
  std::int64_t int_ = 0;
  double double_ = 0.0;
  std::string text_;
};

// Puts `args` into a printf-style template as Python's % operator does (%s, %r, %d, %i, %f, %e,
// %g, %x with flags, width and precision; %% for a percent sign). Without arguments the template
// is returned unchanged, as a log message without arguments is not formatted.
std::string format_printf(std::string_view tmpl, std::span<const LogArg> args);

// "type: what()" of an exception, the description that follows a record carrying it.
std::string describe_exception(const std::exception_ptr& error);
// What an exception says of itself (what()), the text a log line puts after its colon.
std::string exception_message(const std::exception_ptr& error);

// A destination of log records with a level of its own. Each handler writes one whole record at
// a time, and a failure inside it never reaches the component that logs.
class LogHandler {
 public:
  explicit LogHandler(LogLevel level = LogLevel::NOTSET) : level_(static_cast<int>(level)) {}
  virtual ~LogHandler() = default;
  LogHandler(const LogHandler&) = delete;
  LogHandler& operator=(const LogHandler&) = delete;

  void set_level(LogLevel level) { level_ = static_cast<int>(level); }
  LogLevel level() const { return static_cast<LogLevel>(level_.load()); }
  void handle(const LogRecord& record);

 protected:
  virtual void write_record(const LogRecord& record) = 0;

 private:
  std::atomic<int> level_;
  std::mutex mutex_;
};

// Keeps every record it receives; the tests read what components logged from it.
class CapturingHandler : public LogHandler {
 public:
  using LogHandler::LogHandler;
  std::vector<LogRecord> records() const;
  // Each record as "LEVEL name: message".
  std::vector<std::string> lines() const;
  // The messages of the records at exactly `level`.
  std::vector<std::string> messages(LogLevel level) const;
  void clear();

 protected:
  void write_record(const LogRecord& record) override;

 private:
  mutable std::mutex records_mutex_;
  std::vector<LogRecord> records_;
};

// A named logger of the process-wide tree. Names are dot-separated; a logger without a level of
// its own takes the nearest ancestor's, and every record travels up to the root, passing the
// handlers of each logger on the way. Loggers live until the process ends, so holding a pointer
// or reference to one is always safe.
class Logger {
 public:
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  const std::string& name() const { return name_; }
  Logger* parent() const { return parent_; }

  void set_level(LogLevel level) { level_ = static_cast<int>(level); }
  LogLevel level() const { return static_cast<LogLevel>(level_.load()); }
  LogLevel effective_level() const;
  bool is_enabled_for(LogLevel level) const { return level >= effective_level(); }

  // The logger named this logger's name, a dot and `suffix` (the root's children are named by
  // the suffix alone).
  Logger& child(std::string_view suffix) const;

  void add_handler(std::shared_ptr<LogHandler> handler);
  void remove_handler(const std::shared_ptr<LogHandler>& handler);
  std::vector<std::shared_ptr<LogHandler>> handlers() const;

  template <class... A>
  void debug(std::string_view tmpl, const A&... args) {
    log(LogLevel::DEBUG, tmpl, args...);
  }
  template <class... A>
  void info(std::string_view tmpl, const A&... args) {
    log(LogLevel::INFO, tmpl, args...);
  }
  template <class... A>
  void warning(std::string_view tmpl, const A&... args) {
    log(LogLevel::WARNING, tmpl, args...);
  }
  template <class... A>
  void error(std::string_view tmpl, const A&... args) {
    log(LogLevel::ERROR, tmpl, args...);
  }
  // An ERROR record carrying the exception being handled; call it inside a catch block.
  template <class... A>
  void exception(std::string_view tmpl, const A&... args) {
    if (!is_enabled_for(LogLevel::ERROR)) return;
    const LogArg list[] = {LogArg(nullptr), LogArg(args)...};
    make_record(LogLevel::ERROR, tmpl, std::span<const LogArg>(list).subspan(1),
                describe_exception(std::current_exception()));
  }
  template <class... A>
  void log(LogLevel level, std::string_view tmpl, const A&... args) {
    if (!is_enabled_for(level)) return;
    const LogArg list[] = {LogArg(nullptr), LogArg(args)...};
    make_record(level, tmpl, std::span<const LogArg>(list).subspan(1), {});
  }

 private:
  friend class LoggerRegistry;
  Logger(std::string name, Logger* parent) : name_(std::move(name)), parent_(parent) {}
  void make_record(LogLevel level, std::string_view tmpl, std::span<const LogArg> args,
                   std::string exception_text);

  std::string name_;
  Logger* parent_;
  std::atomic<int> level_{static_cast<int>(LogLevel::NOTSET)};
  mutable std::mutex handlers_mutex_;
  std::vector<std::shared_ptr<LogHandler>> handlers_;
};

// The logger of that dotted name; asking twice gives the same logger. "" names the root.
Logger& get_logger(std::string_view name);
Logger& root_logger();

// For tests: for its lifetime, every record of the process at DEBUG or above is captured.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  CapturingHandler& handler() { return *handler_; }
  std::vector<std::string> lines() const { return handler_->lines(); }
  std::vector<std::string> messages(LogLevel level) const { return handler_->messages(level); }
  std::vector<LogRecord> records() const { return handler_->records(); }
  void clear() { handler_->clear(); }

 private:
  std::shared_ptr<CapturingHandler> handler_;
  LogLevel previous_root_level_;
};

}  // namespace quarvel_visualizer::support
