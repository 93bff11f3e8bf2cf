#include "quarvel_visualizer/presentation/utils/theme.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <QWindow>

#include "presentation/gui_helpers.hpp"

using quarvel_visualizer::presentation::get_window_color_from_palette;

namespace {

const QColor ACTIVE(10, 20, 30);
const QColor INACTIVE(40, 50, 60);
const QColor DISABLED(70, 80, 90);

// A palette whose window colour differs in each colour group.
QPalette palette_with_a_window_colour_per_group() {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Active, QPalette::Window, ACTIVE);
  palette.setColor(QPalette::Inactive, QPalette::Window, INACTIVE);
  palette.setColor(QPalette::Disabled, QPalette::Window, DISABLED);
  return palette;
}

}  // namespace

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

// The colour is the one of the group the widget is in now: a window the user is not working in
// shows its inactive colour, a disabled widget its disabled one.
TEST(GetWindowColorFromPalette, GivesTheColourOfTheGroupTheWidgetIsIn) {
  QWidget window;
  window.setPalette(palette_with_a_window_colour_per_group());
  EXPECT_EQ(get_window_color_from_palette(window), ACTIVE) << "a widget not on screen counts as active";

  // Shown beside the other test programs on the display without taking the focus from them, so
  // that it stays a window the user is not working in.
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(qv_test::process_events_until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
      << "waited for the window to be on screen";
  ASSERT_FALSE(window.isActiveWindow());
  EXPECT_EQ(get_window_color_from_palette(window), INACTIVE) << "a window on screen that is not active";

  window.setEnabled(false);
  EXPECT_EQ(get_window_color_from_palette(window), DISABLED) << "disabled, on screen";
  window.hide();
  EXPECT_EQ(get_window_color_from_palette(window), DISABLED) << "disabled, not on screen";
  window.setEnabled(true);
  EXPECT_EQ(get_window_color_from_palette(window), ACTIVE) << "enabled again, not on screen";
}
