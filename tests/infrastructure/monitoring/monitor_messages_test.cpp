// The change monitor's message boxes, as real windows under Xvfb: one at a time and in order,
// held while the Update dialog is open, over the parent handed over, dropped at clean-up; and the
// messages that the watch itself posts on the real named events.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/service_events.hpp"
#include "infrastructure/monitoring/fake_named_events.hpp"
#include "infrastructure/monitoring/monitor_waiting.hpp"
#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/infrastructure/monitoring/transaction_monitor.hpp"

namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using Monitor = qi::TransactionMonitor;

namespace {

// The monitor's own titles, compared as exact text, so a change of wording there has to be made
// here too.
const QString UNAVAILABLE = "Realtime Monitoring Unavailable";
const QString ACTIVE = "Realtime Monitoring Active";
const QString STOPPED = "Realtime Monitoring Stopped";

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
// globals that outlast every application object made here.
int argc = 1;
// An array and not a literal, because argv takes pointers to text that may be changed.
char program_name[] = "test_infrastructure";
char* argv[] = {program_name, nullptr};

// The boxes on screen. Boxes let go are deleted first: outside an event loop, as here, Qt does not
// delete them by itself.
std::vector<QMessageBox*> visible_boxes() {
  // A call therefore has a side effect: after it, a box that was let go is really gone, and
  // pointers to it must not be used.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  std::vector<QMessageBox*> boxes;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) boxes.push_back(box);
  }
  return boxes;
}

// The one box on screen once there is one; null when none came before the deadline.
QMessageBox* wait_for_box() {
  qv_test::process_events_until([] { return !visible_boxes().empty(); });
  const auto boxes = visible_boxes();
  // Every wait checks the rule of one box at a time, so the tests need not repeat it.
  EXPECT_LE(boxes.size(), 1u) << "more than one box on screen";
  return boxes.empty() ? nullptr : boxes.front();
}

// As the user does it.
void press_ok(QMessageBox* box) {
  // click() runs the connected slots before it returns, so the box is already off the screen when
  // a test looks straight afterwards.
  box->button(QMessageBox::Ok)->click();
}

// Shows the boxes one by one, pressing OK on each, and gives their titles.
std::vector<QString> read_boxes(std::size_t count) {
  std::vector<QString> titles;
  while (titles.size() < count) {
    QMessageBox* box = wait_for_box();
    // A box that never comes ends the loop with a shorter list, which the caller's comparison
    // reports, instead of a null pointer being used.
    if (!box) break;
    titles.push_back(box->windowTitle());
    // Messages may come from any thread, but widgets may live only on the application's.
    EXPECT_EQ(box->thread(), QCoreApplication::instance()->thread());
    press_ok(box);
  }
  return titles;
}

class MonitorMessages : public testing::Test {
 protected:
  ~MonitorMessages() override {
    // The destructor's body runs before the members go, so the application still exists when boxes
    // are taken down.
    monitor.cleanup();  // releases the process's notifier with this application
    // The hook belongs to the process and may refer to a test's local variables, so it must not
    // stay for the next test.
    qi::set_window_icon_hook({});
  }

  // Declared before the monitor, so it is built first and destroyed last: widgets need a living
  // QApplication.
  QApplication app{argc, argv};
  Monitor monitor;
};

// The first two messages are identical and still give two boxes: equal messages are not merged.
TEST_F(MonitorMessages, MessagesFromTheWorkerShowOneBoxAtATimeInTheOrderPosted) {
  // Static texts, as the monitor's own: Qt's hand-over of the copies of allocated ones is a lock
  // that ThreadSanitizer cannot see into.
  std::thread worker([] {
    Monitor::_post_message(QStringLiteral("First"), QStringLiteral("one"), QMessageBox::Warning);
    Monitor::_post_message(QStringLiteral("First"), QStringLiteral("one"), QMessageBox::Warning);
    Monitor::_post_message(QStringLiteral("Third"), QStringLiteral("three"), QMessageBox::Information);
  });
  // No events are handled while this waits, so posting must not wait for the GUI thread, or both
  // threads would stand still for ever.
  worker.join();
  QMessageBox* first = wait_for_box();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), "one");
  EXPECT_EQ(first->icon(), QMessageBox::Warning);
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_EQ(first->windowModality(), QMessageBox().windowModality()) << "Qt's own choice";
  // The first box is still open and counts as one of the three.
  EXPECT_THAT(read_boxes(3), testing::ElementsAre("First", "First", "Third"));
  EXPECT_TRUE(qv_test::process_events_until([] { return visible_boxes().empty(); }));
}

TEST_F(MonitorMessages, MessagesPostedDuringTheUpdateHoldFollowItsEnd) {
  monitor.set_update_dialog_active(true);
  Monitor::_post_message("A", "a", QMessageBox::Warning);
  Monitor::_post_message("B", "b", QMessageBox::Warning);
  EXPECT_TRUE(visible_boxes().empty());
  monitor.set_update_dialog_active(false);
  // The first is on screen before the call returns.
  ASSERT_EQ(visible_boxes().size(), 1u);
  // The hold keeps messages instead of dropping them, and it ends with one box, not with both at
  // once.
  EXPECT_EQ(visible_boxes().front()->windowTitle(), "A");
  EXPECT_THAT(read_boxes(2), testing::ElementsAre("A", "B"));
}

TEST_F(MonitorMessages, ABoxOnScreenStaysThroughTheHoldAndNothingFollowsItUntilTheHoldEnds) {
  Monitor::_post_message("A", "a", QMessageBox::Warning);
  QMessageBox* a = wait_for_box();
  ASSERT_NE(a, nullptr);
  monitor.set_update_dialog_active(true);
  Monitor::_post_message("B", "b", QMessageBox::Warning);
  ASSERT_TRUE(a->isVisible());
  // The screen is free from here on, but "B" was posted during the hold and has to wait for its
  // end.
  press_ok(a);
  EXPECT_TRUE(visible_boxes().empty());
  monitor.set_update_dialog_active(false);
  ASSERT_EQ(visible_boxes().size(), 1u);
  EXPECT_EQ(visible_boxes().front()->windowTitle(), "B");
}

TEST_F(MonitorMessages, CleanupDropsThePendingMessagesAndTheBoxOnScreen) {
  Monitor::_post_message("A", "a", QMessageBox::Warning);
  Monitor::_post_message("B", "b", QMessageBox::Warning);
  // A QPointer becomes null when its object is deleted, which shows that the box is destroyed and
  // not merely hidden.
  QPointer<QMessageBox> a = wait_for_box();
  ASSERT_FALSE(a.isNull());
  monitor.cleanup();
  // Has to come before the isNull() check: visible_boxes() carries out the deferred deletion that
  // makes the pointer null.
  EXPECT_TRUE(visible_boxes().empty());
  EXPECT_TRUE(a.isNull());
}

TEST_F(MonitorMessages, BoxesBuiltAfterTheParentHandOverAreItsChildrenWithTheApplicationIcon) {
  std::vector<QWidget*> given_icon;
  // Notes each window the hook is called for; the list at the end shows one call per box, in the
  // order shown.
  qi::set_window_icon_hook([&](QWidget* window) { given_icon.push_back(window); });
  QWidget window;
  Monitor::_post_message("A", "a", QMessageBox::Warning);
  QMessageBox* a = wait_for_box();
  ASSERT_NE(a, nullptr);
  monitor.set_message_parent(&window);
  EXPECT_EQ(a->parentWidget(), nullptr) << "a box on screen keeps its parent";
  Monitor::_post_message("B", "b", QMessageBox::Warning);
  press_ok(a);
  QMessageBox* b = wait_for_box();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parentWidget(), &window);
  // Taking the parent away counts for boxes built later: "b" is already on screen with its parent,
  // and only "C" is built without one.
  monitor.set_message_parent(nullptr);
  Monitor::_post_message("C", "c", QMessageBox::Warning);
  press_ok(b);
  QMessageBox* c = wait_for_box();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parentWidget(), nullptr);
  EXPECT_EQ(given_icon, (std::vector<QWidget*>{a, b, c}));
}

TEST_F(MonitorMessages, ABoxThatGoesWithItsParentWindowLetsTheNextOneShow) {
  auto window = std::make_unique<QWidget>();
  monitor.set_message_parent(window.get());
  Monitor::_post_message("A", "a", QMessageBox::Warning);
  // Nobody presses OK on this box, so the queue has to notice its destruction, or "B" would wait
  // for ever.
  QPointer<QMessageBox> a = wait_for_box();
  ASSERT_FALSE(a.isNull());
  Monitor::_post_message("B", "b", QMessageBox::Warning);
  window.reset();  // takes its child box with it
  EXPECT_TRUE(a.isNull());
  QMessageBox* b = wait_for_box();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->windowTitle(), "B");
  // The destroyed window must also be forgotten as the parent, or this box would be built on a
  // dangling pointer.
  EXPECT_EQ(b->parentWidget(), nullptr);
}

TEST_F(MonitorMessages, AWorkerPostingBeforeAnyoneElseStillGetsItsBoxOnTheGuiThread) {
  // A QObject belongs to the thread that creates it, and this thread is gone before the box is
  // awaited, so whatever shows the box has to live on the application's thread.
  std::thread worker([] { Monitor::_show_unavailable_message(); });
  worker.join();
  QMessageBox* box = wait_for_box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->thread(), app.thread());
  EXPECT_EQ(box->windowTitle(), UNAVAILABLE);
  EXPECT_EQ(box->text(),
            "Realtime monitoring is not available because the Realtime service is not running.\n\n"
            "Start the Tidewell application to enable database monitoring.");
}

TEST_F(MonitorMessages, WorkersPostingWhileTheNotifierIsReleasedAndMadeAgainDoNoHarm) {
  // Lets the workers stop early once the main thread has finished its rounds; until then they may
  // post up to 3 times 300 messages.
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 300 && !done; ++i) {
        Monitor::_post_message(QStringLiteral("Burst"), QStringLiteral("x"), QMessageBox::Warning);
      }
    });
  }
  // Each round releases the notifier, uses the monitor again and handles events while the workers
  // keep posting, so that posts fall before, during and after a release.
  for (int round = 0; round < 50; ++round) {
    monitor.cleanup();
    monitor.set_message_parent(nullptr);
    QCoreApplication::processEvents();
  }
  done = true;
  for (auto& worker : workers) worker.join();
  // Only after the join can no new message arrive, so this clears what is left, and the next box
  // can come from `last` alone.
  monitor.cleanup();
  qv_test::process_events_until([] { return visible_boxes().empty(); });

  // Shows that posting still works after all the releases, again from a thread other than the
  // application's.
  std::thread last([] { Monitor::_show_available_message(); });
  last.join();
  QMessageBox* box = wait_for_box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), ACTIVE);
  EXPECT_EQ(box->thread(), app.thread());
}

TEST_F(MonitorMessages, StartWithoutTheServiceTellsOnceThatMonitoringIsUnavailableThenThatItIsActive) {
  qs::LogCapture log;
  qv_test::ServiceEvents service;
  // A second monitor beside the fixture's, on events under this test's own prefix. Posting is
  // static, so the messages of both go through the same queue.
  Monitor watching(std::make_shared<qi::PosixNamedEvents>(service.prefix()));
  ASSERT_TRUE(watching.start_monitoring([] {}));
  QMessageBox* unavailable = wait_for_box();
  ASSERT_NE(unavailable, nullptr);
  EXPECT_EQ(unavailable->windowTitle(), UNAVAILABLE);
  EXPECT_EQ(unavailable->icon(), QMessageBox::Warning);

  service.start();
  // The first box is still open and hides any that follow, so the log is what tells that the watch
  // has connected.
  ASSERT_TRUE(qv_test::process_events_until([&] {
    return qv_test::count_messages(log, "Connected to transaction event: Global\\QUARVELMdbCommit") == 1;
  }));
  // Only now may the second box show. Had the unavailable message been repeated, it would come
  // here in place of the active one.
  press_ok(unavailable);
  QMessageBox* active = wait_for_box();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->windowTitle(), ACTIVE);
  EXPECT_EQ(active->text(), "Realtime monitoring is now enabled.");
  EXPECT_EQ(active->icon(), QMessageBox::Information);
  watching.cleanup();
}

TEST_F(MonitorMessages, TheServiceGoingOfflineAndOnlineAgainTellsStoppedThenActive) {
  qs::LogCapture log;
  qv_test::ServiceEvents service;
  service.start();
  Monitor watching(std::make_shared<qi::PosixNamedEvents>(service.prefix()));
  ASSERT_TRUE(watching.start_monitoring([] {}));
  // The watch has to be connected before the service goes offline, so that it sees a running
  // service stop and not one that was never there.
  ASSERT_TRUE(qv_test::process_events_until([&] {
    return qv_test::count_messages(log, "Connected to transaction event: Global\\QUARVELMdbCommit") == 1;
  }));
  service.offline();
  // The first box of the test is already the stopped one: a start with the service running shows
  // none.
  QMessageBox* stopped = wait_for_box();
  ASSERT_NE(stopped, nullptr);
  EXPECT_EQ(stopped->windowTitle(), STOPPED);
  EXPECT_EQ(stopped->text(), "Realtime monitoring is no longer available.");
  press_ok(stopped);
  service.online();
  EXPECT_THAT(read_boxes(1), testing::ElementsAre(ACTIVE));
  watching.cleanup();
}

TEST_F(MonitorMessages, RefusedEventsAreRetriedEverySecondBehindOneUnavailableBox) {
  qs::LogCapture log;
  const std::string commit = "Global\\QUARVELMdbCommit";
  // Shared with the monitor, so the test can change the events and count the attempts while the
  // watch runs.
  auto events = std::make_shared<qv_test::FakeNamedEvents>();
  events->create(commit);
  // The event exists but cannot be opened, so open_event() fails with error 13 and not with the 2
  // of a missing event.
  events->refuse(commit);
  Monitor watching(events);
  ASSERT_TRUE(watching.start_monitoring([] {}));
  QMessageBox* unavailable = wait_for_box();
  ASSERT_NE(unavailable, nullptr);
  EXPECT_EQ(unavailable->windowTitle(), UNAVAILABLE);
  // Three attempts in all, and still the one box.
  ASSERT_TRUE(qv_test::process_events_until([&] { return events->opens().size() >= 3; }));
  press_ok(unavailable);
  // Messages queued by the repeated attempts would appear as soon as the first box closes, so an
  // empty screen shows that only one was posted.
  EXPECT_TRUE(visible_boxes().empty());

  events->allow(commit);
  ASSERT_TRUE(qv_test::process_events_until([&] {
    return qv_test::count_messages(log, "Connected to transaction event: Global\\QUARVELMdbCommit") == 1;
  }));
  // Without a status event the service reads as stopped.
  EXPECT_THAT(read_boxes(1), testing::ElementsAre(STOPPED));
  watching.cleanup();
}

// A plain TEST, since the fixture would make a QApplication, and a program can have only one
// application object at a time.
TEST(MonitorMessagesWithoutGui, AreDroppedWithoutAQApplication) {
  QCoreApplication core(argc, argv);
  Monitor monitor;
  // The calls below cover both the monitor's own methods and posts from a worker and from the main
  // thread; none of them may build a widget.
  monitor.set_update_dialog_active(true);
  monitor.set_message_parent(nullptr);
  std::thread worker([] { Monitor::_show_unavailable_message(); });
  worker.join();
  Monitor::_post_message("A", "a", QMessageBox::Warning);
  QCoreApplication::processEvents();  // a box here would abort the program
  monitor.cleanup();
}

}  // namespace
