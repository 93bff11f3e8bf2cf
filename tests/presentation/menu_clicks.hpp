#pragma once

// The user's mouse on a menu bar: a click on a bar title opens its popup, a move onto a submenu
// entry opens the submenu, a click on an entry triggers it. Also a watcher that runs a check at
// the moment a window with a given title is shown, while it is still on screen.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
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

// Clicks the bar title `path[0]`, moves onto each submenu of the path and clicks its last entry.
// The click returns once the entry's command has run (modal boxes included).
inline void click_menu_path(QMenuBar& bar, const QStringList& path) {
  QAction* title = action_titled(bar.actions(), path.front());
  if (!title) return;
  QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.actionGeometry(title).center());
  QMenu* menu = title->menu();
  ASSERT_TRUE(process_events_until([&] { return menu->isVisible(); })) << path.front().toStdString();
  for (qsizetype i = 1; i < path.size(); ++i) {
    QAction* entry = action_titled(menu->actions(), path[i]);
    if (!entry) return;
    const QPoint at = menu->actionGeometry(entry).center();
    if (QMenu* submenu = entry->menu()) {
      QTest::mouseMove(menu, at);
      ASSERT_TRUE(process_events_until([&] { return submenu->isVisible(); })) << path[i].toStdString();
      menu = submenu;
    } else {
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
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
