#pragma once

#include <exception>
#include <string_view>

#include "quarvel_visualizer/support/logging.hpp"

class QWidget;

namespace quarvel_visualizer::presentation {

// The last stop of an error that nothing below the event loop handled: logs "Unexpected error in
// <where>: <error>" at ERROR on `logger`, then shows the modal critical box "Unexpected Error"
// over `parent` (no parent: a free-standing box) with the error's text as plain text and one OK
// button, and returns when the user has closed it. Throws nothing.
void report_unexpected_error(QWidget* parent, support::Logger& logger, std::string_view where,
                             std::string_view error_text) noexcept;

// Runs `handler` and reports whatever it throws through `report_unexpected_error`, so that no
// exception reaches the Qt event loop, which would end the program. Meant for the bodies of slots
// and of the lambdas connected to signals.
template <class F>
void run_reporting_errors(QWidget* parent, support::Logger& logger, std::string_view where,
                          F&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    report_unexpected_error(parent, logger, where, error.what());
  } catch (...) {
    report_unexpected_error(parent, logger, where, "unknown error");
  }
}

}  // namespace quarvel_visualizer::presentation
