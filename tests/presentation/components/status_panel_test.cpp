/*
 * Builds the panel and reads its label and layout directly to see that the current date stands at
 * the left, first in the layout's settings and then in the geometry of a shown window. A second
 * test releases the panel twice and checks that only its pointer to the label goes, not the label.
 */
#include "quarvel_visualizer/presentation/components/status_panel.hpp"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QDate>
#include <QLabel>
#include <QRegularExpression>

#include <string>
#include <vector>

#include "presentation/components/panel_helpers.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;

namespace {

TEST(StatusPanel, ShowsTodaysDateAtItsLeftEnd) {
  QWidget parent;
  // The date is read once; a test running over midnight may see either day.
  const QDate before = QDate::currentDate();
  auto* panel = new qp::StatusPanel(&parent);
  const QDate after = QDate::currentDate();
  EXPECT_EQ(panel->parentWidget(), &parent);
  ASSERT_NE(panel->date_label, nullptr);
  const QString text = panel->date_label->text();
  EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d\\d\\d$").match(text).hasMatch())
      << text.toStdString();
  // The pattern above admits impossible dates such as 99/99/2024; parsing turns those into an
  // invalid QDate, which equals neither day.
  const QDate shown = QDate::fromString(text, "MM/dd/yyyy");
  EXPECT_TRUE(shown == before || shown == after) << text.toStdString();

  auto* layout = qobject_cast<QHBoxLayout*>(panel->layout());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->contentsMargins(), QMargins(5, 5, 5, 5));
  EXPECT_EQ(layout->spacing(), 15);
  ASSERT_EQ(layout->count(), 2);
  EXPECT_EQ(layout->itemAt(0)->widget(), panel->date_label);
  EXPECT_EQ(layout->itemAt(0)->alignment(), Qt::AlignLeft);
  EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr);

  // On screen the label sits at the left margin of a wide strip.
  (new QVBoxLayout(&parent))->addWidget(panel);
  qv_panels_test::show_panel(parent);
  EXPECT_EQ(panel->date_label->geometry().left(), 5);
  EXPECT_LT(panel->date_label->geometry().right(), panel->width() / 2);
}

TEST(StatusPanel, CleanupLeavesTheDateOnScreenAndCanRunTwice) {
  qs::LogCapture log;
  qp::StatusPanel panel;
  // Kept because cleanup() nulls the member; the label stays a child of the panel and can still be
  // read through this copy.
  QLabel* label = panel.date_label;
  const QString date = label->text();
  panel.cleanup();
  panel.cleanup();
  EXPECT_EQ(panel.date_label, nullptr);
  EXPECT_EQ(label->parentWidget(), &panel);
  EXPECT_EQ(label->text(), date);
  const std::string line =
      "DEBUG " + std::string(qp::StatusPanel::LOGGER_NAME) + ": StatusPanel cleanup complete";
  // Compares the whole capture, so each cleanup() logs exactly one line and building the panel
  // logs none.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{line, line}));
}

}  // namespace
