#pragma once

// The user's mouse on a menu bar: a click on a bar title opens its popup, a move onto a submenu
// entry opens the submenu, a click on an entry triggers it. Also a watcher that runs a check at
// the moment a window with a given title is shown, while it is still on screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "presentation/gui_helpers.hpp"

namespace qv_test {

inline QAction* action_titled(const QList<QAction*>& actions, const QString& text) {
  for (QAction* action : actions) {
    if (action->text() == text) return action;
  }
  ADD_FAILURE() << "no menu entry " << text.toStdString();
  return nullptr;
}

// A mouse move over `menu` at `at`, sent to it directly: QTest::mouseMove moves the display's one
// pointer, whose motion goes to another program while that one holds a grab.
inline void hover(QMenu& menu, const QPoint& at) {
  QMouseEvent move(QEvent::MouseMove, at, menu.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&menu, &move);
}

// One try at the path; false when a popup closed or stayed shut on the way: the pointer is the
// display's, and another program on it may move or grab it meanwhile.
inline bool try_menu_path(QMenuBar& bar, const QStringList& path, std::string& trace) {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  QAction* title = action_titled(bar.actions(), path.front());
  if (!title) return true;
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.actionGeometry(title).center());
  QMenu* menu = title->menu();
  if (!process_events_until([&] { return menu->isVisible(); }, std::chrono::seconds(2))) {
    trace += path.front().toStdString() + " did not open; ";
    return false;
  }
  for (qsizetype i = 1; i < path.size(); ++i) {
    QAction* entry = action_titled(menu->actions(), path[i]);
    if (!entry) return true;
    const QPoint at = menu->actionGeometry(entry).center();
    if (QMenu* submenu = entry->menu()) {
      process_events_until(
          [&] {
            if (!submenu->isVisible() && menu->isVisible()) hover(*menu, at);
            return submenu->isVisible() || !menu->isVisible();
          },
          std::chrono::seconds(2));
      if (!submenu->isVisible()) {
        trace += path[i].toStdString() + (menu->isVisible() ? " did not open; " : ": its menu closed; ");
        return false;
      }
      menu = submenu;
    } else {
      if (!menu->isVisible()) {
        trace += path[i - 1].toStdString() + " closed; ";
        return false;
      }
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
    }
  }
  return true;
}

// Clicks the bar title `path[0]`, moves onto each submenu of the path and clicks its last entry,
// trying again from the bar while a popup closes on the way. The click returns once the entry's
// command has run (modal boxes included).
inline void click_menu_path(QMenuBar& bar, const QStringList& path) {
  std::string trace;
  const QDeadlineTimer deadline(GENEROUS_DEADLINE);
  while (!try_menu_path(bar, path, trace)) {
    if (deadline.hasExpired()) {
      ADD_FAILURE() << "menu path " << path.join(" / ").toStdString() << " not reached: " << trace;
      return;
    }
  }
}

// For its lifetime, calls `on_shown` with each window titled `title` as it is shown.
class ShownWindowWatcher : public QObject {
 public:
  ShownWindowWatcher(QString title, std::function<void(QWidget&)> on_shown)
      : title_(std::move(title)), on_shown_(std::move(on_shown)) {
    qApp->installEventFilter(this);
  }
  ~ShownWindowWatcher() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->windowTitle() == title_) on_shown_(*widget);
    }
    return false;
  }

 private:
  QString title_;
  std::function<void(QWidget&)> on_shown_;
};

}  // namespace qv_test
