/*
 * Checks the text that log calls produce and the path a record takes through the tree of loggers.
 * The formatting test compares finished strings with what Python's % operator gives. The other
 * tests create a LogCapture first, log through named loggers and then read what arrived. Loggers
 * are shared by name across the whole process, so a test that sets a level or adds a handler must
 * undo it before it ends.
 */
#include "quarvel_visualizer/support/logging.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace qs = quarvel_visualizer::support;
using qs::LogArg;
using qs::LogLevel;

namespace {

// Lets a case list its arguments in braces. The span only points into the list's array, which
// lives until the end of the calling expression; the result is an owned string, so nothing refers
// to that array afterwards.
std::string fmt(std::string_view tmpl, std::initializer_list<LogArg> args) {
  return qs::format_printf(tmpl, std::span<const LogArg>(args.begin(), args.size()));
}

TEST(FormatPrintf, PythonPercentSemantics) {
  // Each left side is formatted while the array is built. Some rules to keep: %d cuts 2.7 to 2, %r
  // changes to double quotes when the text holds a single one, and a width counts the sign, so
  // %05d of -42 gives -0042. With no arguments the template is left untouched, even "% s".
  const std::pair<std::string, std::string> cases[] = {
      {fmt("Bid loaded: %s (conditions=%d, takeoffs=%d)", {"B-1", 3, 4}),
       "Bid loaded: B-1 (conditions=3, takeoffs=4)"},
      {fmt("%s %s %s", {nullptr, true, false}), "None True False"},
      {fmt("%s|%s|%s", {12.0, 1e-05, 3}), "12.0|1e-05|3"},
      {fmt("%d", {2.7}), "2"},
      {fmt("%d", {true}), "1"},
      {fmt("%r", {"it's"}), "\"it's\""},
      {fmt("%r", {"abc"}), "'abc'"},
      {fmt("%.2f%%", {12.345}), "12.35%"},
      {fmt("%5d|%-5d|%05d", {42, 42, -42}), "   42|42   |-0042"},
      {fmt("%x %X", {255, 255}), "ff FF"},
      {fmt("%.3e", {12345.678}), "1.235e+04"},
      {fmt("%g", {0.0001}), "0.0001"},
      {fmt("%s", {std::optional<std::string>()}), "None"},
      {fmt("%s", {std::optional<int>(5)}), "5"},
      {fmt("%s", {qs::DbValue(2.0)}), "2.0"},
      {fmt("%s and %s", {"one"}), "one and %s"},
      // what follows an unmet conversion, flags and all, is written once, as it stands
      {fmt("%s and %-5.2ld, then %d and %", {"one"}), "one and %-5.2ld, then %d and %"},
      {qs::format_printf("100% sure %s", {}), "100% sure %s"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(LoggerTree, NamesLevelsAndPropagation) {
  qs::LogCapture capture;
  auto& app = qs::get_logger("quarvel_visualizer");
  // Each child() adds a dot and its name to the parent's, and must lead to the same object as a
  // look-up of the full dotted name. The addresses are compared below, since two loggers of equal
  // name could carry different levels.
  auto& child = app.child("ProjectUseCases").child("LoadFile");
  EXPECT_EQ(child.name(), "quarvel_visualizer.ProjectUseCases.LoadFile");
  EXPECT_EQ(&child, &qs::get_logger("quarvel_visualizer.ProjectUseCases.LoadFile"));
  EXPECT_EQ(child.parent(), &qs::get_logger("quarvel_visualizer.ProjectUseCases"));
  EXPECT_EQ(&qs::root_logger().child("x"), &qs::get_logger("x"));

  // The child has no level of its own and takes this one from its ancestor, so its debug record is
  // dropped and its info record passes.
  app.set_level(LogLevel::INFO);
  child.debug("hidden %s", 1);
  child.info("Loaded %s", "a.mdb");
  auto& quiet = app.child("Quiet");
  // A nearer level wins over a farther one: Deep follows Quiet's ERROR, not the INFO set further
  // up, so its warning is dropped.
  quiet.set_level(LogLevel::ERROR);
  quiet.child("Deep").warning("hidden too");
  quiet.child("Deep").error("shown %d", 7);
  // NOTSET makes both loggers inherit again, so later tests in this process do not meet these
  // levels.
  app.set_level(LogLevel::NOTSET);
  quiet.set_level(LogLevel::NOTSET);

  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "INFO quarvel_visualizer.ProjectUseCases.LoadFile: Loaded a.mdb",
                                 "ERROR quarvel_visualizer.Quiet.Deep: shown 7",
                             }));
}

TEST(LoggerTree, ExceptionRecordsCarryADescription) {
  qs::LogCapture capture;
  try {
    throw std::invalid_argument("Invalid color mode: X");
  } catch (...) {
    // The exception is not passed as an argument. The call must therefore stand inside the catch
    // block, where the exception being handled can still be reached.
    qs::get_logger("quarvel_visualizer").exception("Failed %s", "op");
  }
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::ERROR);
  EXPECT_EQ(records[0].message, "Failed op");
  EXPECT_EQ(records[0].exception_text, "std::invalid_argument: Invalid color mode: X");
}

// The info record reaches the throwing handler but is below the level of the capturing one. The
// warning reaches both. Neither throw may escape from the log call or keep a record from the
// capture, which ends with two.
TEST(LoggerTree, HandlerLevelsFilterAndFailingHandlersAreContained) {
  struct Throwing : qs::LogHandler {
    void write_record(const qs::LogRecord&) override { throw std::runtime_error("disk full"); }
  };
  qs::LogCapture capture;
  // Shared ownership lets the test read the records after the logger has let go of the handler.
  auto warnings = std::make_shared<qs::CapturingHandler>(LogLevel::WARNING);
  auto throwing = std::make_shared<Throwing>();
  auto& logger = qs::get_logger("handler_test");
  logger.add_handler(warnings);
  logger.add_handler(throwing);
  logger.info("info");
  logger.warning("warn");
  // The logger outlives the test, so a handler left on it would go on receiving records, and the
  // throwing one would go on failing.
  logger.remove_handler(warnings);
  logger.remove_handler(throwing);
  EXPECT_EQ(warnings->messages(LogLevel::WARNING), std::vector<std::string>{"warn"});
  EXPECT_EQ(warnings->records().size(), 1u);
  EXPECT_EQ(capture.records().size(), 2u);
}

}  // namespace
