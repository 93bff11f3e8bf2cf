/*
 * Runs handlers that return normally, throw a standard exception or throw a bare int, and checks
 * that nothing escapes, that the error is logged and that a message box shows it. Each case lists
 * the log lines and box texts it expects, both empty when the handler succeeds.
 */
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "presentation/modal_boxes.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;

namespace {

struct Case {
  const char* name;
  std::function<void()> handler;
  std::vector<std::string> errors;  // the ERROR lines expected on the logger
  std::vector<QString> box_texts;   // the texts of the boxes expected
};

TEST(RunReportingErrors, LogsAndShowsWhatTheHandlerThrowsAndLetsNothingOut) {
  const std::vector<Case> cases = {
      {"no error", [] {}, {}, {}},
      {"standard error with markup",
       [] { throw std::runtime_error("<b>Bid 7</b> & more"); },
       {"Unexpected error in ProjectView._on_top_selection_change: <b>Bid 7</b> & more"},
       {"An unexpected error occurred:\n<b>Bid 7</b> & more"}},
      {"something that is no std::exception",
       [] { throw 42; },
       {"Unexpected error in ProjectView._on_top_selection_change: unknown error"},
       {"An unexpected error occurred:\nunknown error"}},
  };
  QWidget window;
  qs::Logger& logger = qs::get_logger("quarvel_visualizer.tests.error_reporting");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Log and boxes are captured anew for each case, so the errors of one are not counted in the
    // next.
    qs::LogCapture log;
    qv_test::ModalBoxes boxes;
    qp::run_reporting_errors(&window, logger, "ProjectView._on_top_selection_change", c.handler);
    EXPECT_EQ(log.messages(qs::LogLevel::ERROR), c.errors);
    // Must stop on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(boxes.shown().size(), c.box_texts.size());
    for (std::size_t i = 0; i < c.box_texts.size(); ++i) {
      const qv_test::ShownBox& box = boxes.shown()[i];
      EXPECT_TRUE(box.is_message_box);
      EXPECT_EQ(box.parent, &window);
      EXPECT_EQ(box.title, "Unexpected Error");
      EXPECT_EQ(box.text, c.box_texts[i]);
      EXPECT_EQ(box.icon, QMessageBox::Critical);
      // Plain text makes the box show the markup in the second case literally instead of rendering
      // it as bold.
      EXPECT_EQ(box.text_format, Qt::PlainText);
      EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
  }
}

}  // namespace
