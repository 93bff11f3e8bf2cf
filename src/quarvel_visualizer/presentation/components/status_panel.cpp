/*
 * Shows the current date at the left edge of a one-row panel, reading it once during construction.
 */
#include "quarvel_visualizer/presentation/components/status_panel.hpp"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>

#include <string_view>

#include "quarvel_visualizer/presentation/config.hpp"

namespace quarvel_visualizer::presentation {

namespace {

constexpr std::string_view LOG_CLEANUP = "StatusPanel cleanup complete";

}  // namespace

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent), logger_(support::get_logger(LOGGER_NAME)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(COMPACT_MARGINS);
  layout->setSpacing(RELAXED_SPACING);
  // Made without a parent; adding it to the panel's layout gives it one, which then deletes it.
  date_label = new QLabel;
  layout->addWidget(date_label, 0, Qt::AlignLeft);
  layout->addStretch();
  _update_date();
}

void StatusPanel::_update_date() {
  // The format's letters are not localised: the same digits whatever the user's locale.
  date_label->setText(QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
}

void StatusPanel::cleanup() {
  // Only the pointer is dropped and the label stays visible; _update_date must not run afterwards.
  date_label = nullptr;
  logger_.debug(LOG_CLEANUP);
}

}  // namespace quarvel_visualizer::presentation
