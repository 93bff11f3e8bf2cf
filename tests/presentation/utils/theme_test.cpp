#include "quarvel_visualizer/presentation/utils/theme.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QWidget>

using quarvel_visualizer::presentation::get_window_color_from_palette;

TEST(GetWindowColorFromPalette, FollowsTheApplicationAndTheWidgetPalette) {
  const QPalette original = QApplication::palette();
  QWidget widget;
  EXPECT_EQ(get_window_color_from_palette(widget), original.color(QPalette::Window));

  // The window role, not one of the roles next to it.
  QPalette dark = original;
  dark.setColor(QPalette::Window, QColor(30, 30, 35));
  dark.setColor(QPalette::Base, QColor(1, 2, 3));
  dark.setColor(QPalette::Button, QColor(4, 5, 6));
  dark.setColor(QPalette::WindowText, QColor(7, 8, 9));
  QApplication::setPalette(dark);
  QCoreApplication::processEvents();
  EXPECT_EQ(get_window_color_from_palette(widget), QColor(30, 30, 35));

  QPalette own = widget.palette();
  own.setColor(QPalette::Window, QColor(250, 240, 200));
  widget.setPalette(own);
  EXPECT_EQ(get_window_color_from_palette(widget), QColor(250, 240, 200));

  QApplication::setPalette(original);
}
