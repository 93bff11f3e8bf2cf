/*
 * Turns a message template and typed arguments into text and passes the result to handlers through
 * a tree of named loggers. Database values become log arguments that keep numbers as numbers, so a
 * printf-style conversion can still format them; anything a conversion cannot take falls back to
 * plain text. A record is built once by the logger that was called, then offered to the handlers
 * of that logger and of its ancestors up to the root. Loggers come from one process-wide registry
 * that creates missing parents on demand. Handlers, handler lists and the registry each have their
 * own lock.
 */
#include "quarvel_visualizer/support/logging.hpp"

#include <cxxabi.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <typeinfo>

namespace quarvel_visualizer::support {

// The switch has no default, so a compiler can warn when a new level is left out; a value outside
// the enumeration ends up as "NOTSET".
std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::DEBUG:
      return "DEBUG";
    case LogLevel::INFO:
      return "INFO";
    case LogLevel::WARNING:
      return "WARNING";
    case LogLevel::ERROR:
      return "ERROR";
    case LogLevel::NOTSET:
      break;
  }
  return "NOTSET";
}

// ---------------------------------------------------------------------------------------------
// Arguments and the printf-style template

LogArg::LogArg(const DbValue& v) {
  // A null leaves the members at their defaults.
  if (v.is_null()) return;
  if (const auto* b = v.get_if<bool>()) {
    kind_ = Kind::Bool;
    int_ = *b ? 1 : 0;
  } else if (const auto* i = v.get_if<std::int64_t>()) {
    kind_ = Kind::Int;
    int_ = *i;
  } else if (const auto* d = v.get_if<double>()) {
    kind_ = Kind::Double;
    double_ = *d;
  } else {
    // Date-times, decimals, GUIDs, byte strings and texts are all stored as text. A decimal
    // "12.5000" is therefore no number to `convert`: "%.2f" prints it as 12.5000, digits
    // untouched.
    kind_ = Kind::Text;
    text_ = text_form(v);
  }
}

std::string LogArg::str() const {
  switch (kind_) {
    case Kind::None:
      return "None";
    case Kind::Bool:
      return int_ ? "True" : "False";
    case Kind::Int:
      return std::to_string(int_);
    case Kind::Double:
      return repr_double(double_);
    case Kind::Text:
      return text_;
  }
  return {};
}

// Quotes texts the way Python's repr picks its quotes: single ones, unless the text holds a single
// and no double quote. So it's becomes "it's", while a text with both kinds stays in single quotes
// with the inner single ones escaped. Control characters other than newline, carriage return and
// tab pass through unchanged.
std::string LogArg::repr() const {
  if (kind_ != Kind::Text) return str();
  const bool use_double = text_.find('\'') != std::string::npos && text_.find('"') == std::string::npos;
  const char quote = use_double ? '"' : '\'';
  std::string out(1, quote);
  for (char c : text_) {
    if (c == quote || c == '\\')
      out += '\\', out += c;
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  out += quote;
  return out;
}

namespace {

struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = 0;
  // Negative means that the template gave no precision, which differs from an explicit 0.
  int precision = -1;
  char conversion = 's';
};

// Widths count bytes, and a longer body is returned whole, never cut. Left alignment wins over
// zero fill, and zeros go in after a sign: "-5" at width 5 becomes "-0005".
std::string pad(std::string body, const Spec& spec, bool numeric) {
  if (static_cast<int>(body.size()) >= spec.width) return body;
  const std::size_t fill = static_cast<std::size_t>(spec.width) - body.size();
  if (spec.left) return body + std::string(fill, ' ');
  if (spec.zero && numeric) {
    std::size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    return body.substr(0, sign) + std::string(fill, '0') + body.substr(sign);
  }
  return std::string(fill, ' ') + body;
}

// Has to run before `pad`, so that the sign counts towards the width. A plus flag wins over a
// space flag.
std::string signed_text(std::string digits, bool negative, const Spec& spec) {
  if (negative) return "-" + digits;
  if (spec.plus) return "+" + digits;
  if (spec.space) return " " + digits;
  return digits;
}

std::string format_integer(std::int64_t v, const Spec& spec) {
  const bool negative = v < 0;
  // Negating in unsigned arithmetic keeps the smallest 64-bit integer valid: its magnitude, 2^63,
  // does not fit in a signed 64-bit value.
  const std::uint64_t magnitude =
      negative ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  const int base = spec.conversion == 'x' || spec.conversion == 'X' ? 16 : spec.conversion == 'o' ? 8 : 10;
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, base);
  std::string digits(buf, res.ptr);
  if (spec.conversion == 'X')
    for (auto& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Precision is a minimum number of digits, filled up before the base prefix and the sign are
  // added: -42 with "%.5d" gives "-00042".
  if (spec.precision > static_cast<int>(digits.size()))
    digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
  if (spec.alt && base == 16) digits.insert(0, spec.conversion == 'X' ? "0X" : "0x");
  if (spec.alt && base == 8) digits.insert(0, "0o");
  return pad(signed_text(digits, negative, spec), spec, true);
}

// Formats the absolute value and adds the sign afterwards from the sign bit, so -0.0 with "%f"
// gives "-0.000000". NaN never gets a minus.
std::string format_real(double v, const Spec& spec) {
  const int precision = spec.precision < 0 ? 6 : spec.precision;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(spec.conversion)));
  std::string digits;
  if (std::isnan(v)) {
    digits = "nan";
  } else if (std::isinf(v)) {
    digits = "inf";
  } else {
    const auto format = c == 'f'   ? std::chars_format::fixed
                        : c == 'e' ? std::chars_format::scientific
                                   : std::chars_format::general;
    char buf[512];
    // As in C, a precision of 0 counts as 1 for the general form, which needs at least one
    // significant digit.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), format,
                             c == 'g' && precision == 0 ? 1 : precision);
    digits.assign(buf, res.ptr);
  }
  if (std::isupper(static_cast<unsigned char>(spec.conversion)))
    for (auto& ch : digits) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Infinity and NaN are padded as non-numeric, so "%06f" of infinity gives three spaces and "inf"
  // rather than leading zeros.
  return pad(signed_text(digits, std::signbit(v) && !std::isnan(v), spec), spec,
             !std::isnan(v) && !std::isinf(v));
}

// Chooses by conversion letter first and by kind of argument second. Each `break` leads to the
// plain-text ending, so "%d" with the text "abc" prints abc instead of failing. An unknown letter
// takes the same way out.
std::string convert(const LogArg& arg, const Spec& spec) {
  using Kind = LogArg::Kind;
  switch (spec.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      // "%u" goes through the signed path too: -1 prints as "-1", not as a large unsigned number.
      if (arg.kind() == Kind::Int || arg.kind() == Kind::Bool) return format_integer(arg.int_value(), spec);
      if (arg.kind() == Kind::Double && std::isfinite(arg.double_value()))
        return format_integer(static_cast<std::int64_t>(std::trunc(arg.double_value())), spec);
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      if (arg.kind() == Kind::Double) return format_real(arg.double_value(), spec);
      if (arg.kind() == Kind::Int || arg.kind() == Kind::Bool)
        return format_real(static_cast<double>(arg.int_value()), spec);
      break;
    case 'r':
    case 'a': {
      std::string text = arg.repr();
      if (spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision)
        text.resize(static_cast<std::size_t>(spec.precision));
      return pad(text, spec, false);
    }
    default:
      break;
  }
  // %s, and a value of a kind that the conversion cannot take: its plain text.
  std::string text = arg.str();
  // Only "%s" cuts the text here. For a numeric conversion that fell through, the precision was
  // meant for decimals, so the text stays whole.
  if (spec.conversion == 's' && spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision)
    text.resize(static_cast<std::size_t>(spec.precision));
  return pad(text, spec, false);
}

}  // namespace

// Scans the template once, copying plain characters and using up one argument per conversion. For
// "%5.2f" and 3.14159 it reads width 5 and precision 2, and `convert` returns " 3.14". Surplus
// arguments are ignored.
std::string format_printf(std::string_view tmpl, std::span<const LogArg> args) {
  // Without arguments the template is taken as finished text, so percent signs in it are harmless,
  // but "%%" also stays doubled.
  if (args.empty()) return std::string(tmpl);
  std::string out;
  out.reserve(tmpl.size() + 16 * args.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      out += tmpl[i];
      continue;
    }
    // Remembers where the percent sign stood, so that a conversion which cannot be filled can be
    // copied back unchanged.
    const std::size_t start = i++;
    if (i < tmpl.size() && tmpl[i] == '%') {
      out += '%';
      continue;
    }
    Spec spec;
    for (; i < tmpl.size(); ++i) {
      const char f = tmpl[i];
      if (f == '-')
        spec.left = true;
      else if (f == '0')
        spec.zero = true;
      else if (f == '+')
        spec.plus = true;
      else if (f == ' ')
        spec.space = true;
      else if (f == '#')
        spec.alt = true;
      else
        break;
    }
    while (i < tmpl.size() && std::isdigit(static_cast<unsigned char>(tmpl[i])))
      spec.width = spec.width * 10 + (tmpl[i++] - '0');
    if (i < tmpl.size() && tmpl[i] == '.') {
      // A point without digits means precision 0, so "%.f" prints no decimals.
      spec.precision = 0;
      ++i;
      while (i < tmpl.size() && std::isdigit(static_cast<unsigned char>(tmpl[i])))
        spec.precision = spec.precision * 10 + (tmpl[i++] - '0');
    }
    while (i < tmpl.size() && (tmpl[i] == 'l' || tmpl[i] == 'h' || tmpl[i] == 'L')) ++i;
    // With the single argument "x", the template "%s and %d" gives "x and %d".
    if (i >= tmpl.size() || next >= args.size()) {
      // A template that asks for more than it was given keeps the rest as written.
      out.append(tmpl.substr(start, i - start + (i < tmpl.size() ? 1 : 0)));
      continue;
    }
    spec.conversion = tmpl[i];
    out += convert(args[next++], spec);
  }
  return out;
}

// Rethrows the stored exception, the way to reach its type and message. `typeid` on the reference
// gives the dynamic type, so a std::runtime_error reads "std::runtime_error: " followed by its
// message.
std::string describe_exception(const std::exception_ptr& error) {
  if (!error) return "NoneType: None";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string type = status == 0 && demangled ? demangled : typeid(e).name();
    // The demangler allocates its result with malloc, so it is freed here, after the copy into
    // `type`; freeing null is harmless.
    std::free(demangled);
    return type + ": " + e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string exception_message(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// ---------------------------------------------------------------------------------------------
// Handlers

void LogHandler::handle(const LogRecord& record) {
  // The threshold is tested before the lock is taken, so a record below it never waits for a slow
  // write. Past this point the lock lets one record at a time into `write_record`.
  if (record.level < level()) return;
  std::lock_guard lock(mutex_);
  try {
    write_record(record);
  } catch (...) {
    // A record this handler cannot write is dropped; logging never fails the caller.
  }
}

void CapturingHandler::write_record(const LogRecord& record) {
  // A separate lock is needed because the readers below do not come through `handle` and so do not
  // hold its mutex.
  std::lock_guard lock(records_mutex_);
  records_.push_back(record);
}

std::vector<LogRecord> CapturingHandler::records() const {
  std::lock_guard lock(records_mutex_);
  return records_;
}

std::vector<std::string> CapturingHandler::lines() const {
  std::vector<std::string> out;
  // Works on the copy that `records` returns, so the lock is not held while the lines are built.
  for (const auto& r : records())
    out.push_back(std::string(level_name(r.level)) + " " + r.name + ": " + r.message);
  return out;
}

std::vector<std::string> CapturingHandler::messages(LogLevel level) const {
  std::vector<std::string> out;
  for (const auto& r : records())
    if (r.level == level) out.push_back(r.message);
  return out;
}

void CapturingHandler::clear() {
  std::lock_guard lock(records_mutex_);
  records_.clear();
}

// ---------------------------------------------------------------------------------------------
// The logger tree

class LoggerRegistry {
 public:
  static LoggerRegistry& instance() {
    static LoggerRegistry* registry = new LoggerRegistry();  // never destroyed: loggers outlive statics
    return *registry;
  }

  Logger& root() { return *root_; }

  Logger& get(std::string_view name) {
    // The root needs no lock: it is set in the constructor and its pointer does not change
    // afterwards.
    if (name.empty() || name == "root") return *root_;
    std::lock_guard lock(mutex_);
    return get_locked(std::string(name));
  }

 private:
  // Loggers without a level of their own inherit WARNING from here until the root's level is
  // changed.
  LoggerRegistry() : root_(new Logger("root", nullptr)) { root_->set_level(LogLevel::WARNING); }

  // The caller must hold `mutex_`. The recursion calls this method rather than `get`, because
  // locking a std::mutex twice in one thread is not allowed. Asking for "a.b.c" first creates "a",
  // then "a.b", each with its parent already in place.
  Logger& get_locked(const std::string& name) {
    auto it = loggers_.find(name);
    if (it != loggers_.end()) return *it->second;
    const auto dot = name.rfind('.');
    Logger* parent = dot == std::string::npos || dot == 0 ? root_ : &get_locked(name.substr(0, dot));
    // Loggers are never deleted, so the references handed out and the parent pointers stay valid
    // for the life of the process.
    auto* logger = new Logger(name, parent);
    loggers_.emplace(name, logger);
    return *logger;
  }

  std::mutex mutex_;
  Logger* root_;
  std::map<std::string, Logger*, std::less<>> loggers_;
};

// The nearest logger with a level set decides, starting with this one and ending at the root.
LogLevel Logger::effective_level() const {
  for (const Logger* l = this; l; l = l->parent_) {
    const auto level = l->level();
    if (level != LogLevel::NOTSET) return level;
  }
  return LogLevel::NOTSET;
}

Logger& Logger::child(std::string_view suffix) const {
  // Only the root has no parent. Its name is left out, so its child "a" is called "a" and not
  // "root.a".
  if (!parent_) return get_logger(suffix);
  return get_logger(name_ + "." + std::string(suffix));
}

void Logger::add_handler(std::shared_ptr<LogHandler> handler) {
  std::lock_guard lock(handlers_mutex_);
  for (const auto& h : handlers_)
    if (h == handler) return;
  handlers_.push_back(std::move(handler));
}

void Logger::remove_handler(const std::shared_ptr<LogHandler>& handler) {
  std::lock_guard lock(handlers_mutex_);
  std::erase(handlers_, handler);
}

std::vector<std::shared_ptr<LogHandler>> Logger::handlers() const {
  std::lock_guard lock(handlers_mutex_);
  // Returns a copy, so `make_record` calls handlers without holding this lock, and the shared
  // pointers keep a handler alive if it is removed meanwhile.
  return handlers_;
}

// Does not test the logger's own level; only the thresholds of the handlers filter here. A handler
// attached both to a logger and to its ancestor gets the record twice.
void Logger::make_record(LogLevel level, std::string_view tmpl, std::span<const LogArg> args,
                         std::string exception_text) {
  LogRecord record{name_, level, format_printf(tmpl, args), std::chrono::system_clock::now(),
                   std::move(exception_text)};
  bool handled = false;
  for (const Logger* l = this; l; l = l->parent_) {
    for (const auto& h : l->handlers()) {
      h->handle(record);
      // Set even if the handler's threshold drops the record: having a handler at all switches off
      // the fallback to standard error.
      handled = true;
    }
  }
  if (!handled && level >= LogLevel::WARNING) {
    // With no handler anywhere, warnings and errors still reach the standard error stream.
    std::string line = record.message + "\n";
    if (!record.exception_text.empty()) line += record.exception_text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

Logger& get_logger(std::string_view name) {
  return LoggerRegistry::instance().get(name);
}
Logger& root_logger() {
  return LoggerRegistry::instance().root();
}

LogCapture::LogCapture()
    : handler_(std::make_shared<CapturingHandler>()), previous_root_level_(root_logger().level()) {
  // The old level was saved in the initializer list, before this line overwrites it. Loggers with
  // a level of their own are not affected by the change.
  root_logger().set_level(LogLevel::DEBUG);
  root_logger().add_handler(handler_);
}

// Captures that overlap must end in the reverse order of their start; otherwise the last to end
// restores the DEBUG level that another one had set.
LogCapture::~LogCapture() {
  root_logger().remove_handler(handler_);
  root_logger().set_level(previous_root_level_);
}

}  // namespace quarvel_visualizer::support
