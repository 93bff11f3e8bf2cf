#pragma once

// The strip under the main window's tabs: the date of the day the window was built, at its left
// end. Nothing drives it and it never changes.

#include <QWidget>

#include "quarvel_visualizer/support/logging.hpp"

class QLabel;

namespace quarvel_visualizer::presentation {

class StatusPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* LOGGER_NAME = "quarvel_visualizer.presentation.components.status_panel";

  explicit StatusPanel(QWidget* parent = nullptr);

  // Drops the panel's hold on its label, which stays on screen with its date; harmless when
  // repeated.
  void cleanup();

  QLabel* date_label = nullptr;  // none after `cleanup`

 private:
  // Today's local date as MM/dd/yyyy; set once, so a window left open past midnight keeps it.
  void _update_date();

  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::presentation
