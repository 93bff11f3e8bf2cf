// The change monitor's watch: on the real named events with the signaller playing the service,
// and on events in memory where a fault has to be made to happen. No QApplication exists here, so
// the monitor's messages are dropped; the boxes are tried in monitor_messages_test.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/service_events.hpp"
#include "common/test_env.hpp"
#include "infrastructure/monitoring/fake_named_events.hpp"
#include "infrastructure/monitoring/monitor_waiting.hpp"
#include "quarvel_visualizer/infrastructure/monitoring/transaction_monitor.hpp"

namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using namespace std::chrono_literals;
using qv_test::CallbackRecorder;
using qv_test::Clock;
using qv_test::count_messages;
using qv_test::wait_for_message;

namespace {

const std::string COMMIT = "Global\\QUARVELMdbCommit";
const std::string STATUS = "Global\\QUARVELRealtimeStatus";
const std::string CONNECTED = "Connected to transaction event: Global\\QUARVELMdbCommit";
const std::string SIGNAL_RECEIVED = "Transaction completion signal received";
const std::string LOOP_STOPPED = "Transaction monitoring stopped";
const std::string MONITOR_STOPPED = "Transaction monitor stopped";
const std::string ABANDONED = "Transaction event handle abandoned; waiting for new source";
// The quiet period after the last commit of a burst, as the estimator sees it, and the wait of the
// monitor while a notice is due, by which the notice may come later.
constexpr std::chrono::milliseconds QUIET_PERIOD{500};
constexpr std::chrono::milliseconds DUE_WAIT{100};

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name = qv_test::read_file(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    names.push_back(name);
  }
  return names;
}

// The real events, on a clock that a test may hold still: while it is held no quiet period ends,
// however long the test takes between two steps.
class HoldableClockEvents final : public qi::NamedEvents {
 public:
  explicit HoldableClockEvents(std::string prefix) : events_(std::move(prefix)) {}

  Handle open_event(std::uint32_t desired_access, bool inherit_handle, const std::string& name,
                    qi::EventKind kind) override {
    return events_.open_event(desired_access, inherit_handle, name, kind);
  }
  std::uint32_t wait_for_single_object(Handle handle, std::uint32_t timeout_ms) override {
    return events_.wait_for_single_object(handle, timeout_ms);
  }
  void close_handle(Handle handle) override { events_.close_handle(handle); }
  std::chrono::steady_clock::time_point now() const override {
    const std::lock_guard lock(mutex_);
    return held_at_ ? *held_at_ : events_.now();
  }

  void hold() {
    const std::lock_guard lock(mutex_);
    held_at_ = events_.now();
  }
  void release() {
    const std::lock_guard lock(mutex_);
    held_at_.reset();
  }

 private:
  qi::PosixNamedEvents events_;
  mutable std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> held_at_;
};

// The monitor on the real events of a service of this test's own.
struct RealRoad {
  qs::LogCapture log;
  qv_test::ServiceEvents service;
  std::shared_ptr<HoldableClockEvents> events = std::make_shared<HoldableClockEvents>(service.prefix());
  qi::TransactionMonitor monitor{events};
  ~RealRoad() { monitor.cleanup(); }
};

// Opens the gate when it goes, so that a test that fails early does not leave a callback waiting.
struct OpenAtEnd {
  qv_test::Gate& gate;
  ~OpenAtEnd() { gate.open(); }
};

// The monitor on events in memory, both of which exist.
struct FakeRoad {
  qs::LogCapture log;
  std::shared_ptr<qv_test::FakeNamedEvents> events = std::make_shared<qv_test::FakeNamedEvents>();
  qi::TransactionMonitor monitor{events};
  FakeRoad() {
    events->create(COMMIT);
    events->create(STATUS, true);
  }
  ~FakeRoad() { monitor.cleanup(); }
};

// Named events on a clock of their own, so that the quiet period is measured on played time and
// no load of the machine moves it. The commit event is signalled at the given times; a wait that
// no commit ends moves the clock on by its whole time-out at once. Once the clock is `idle_after`
// past the last commit, the time stands still and waits hold until `release`.
class PlayedTimeEvents final : public qi::NamedEvents {
 public:
  using Time = std::chrono::milliseconds;

  PlayedTimeEvents(std::vector<Time> commits, Time idle_after)
      : commits_(commits.begin(), commits.end()), end_(commits.back() + idle_after) {}

  Handle open_event(std::uint32_t, bool, const std::string&, qi::EventKind kind) override {
    return kind == qi::EventKind::auto_reset ? COMMIT_HANDLE : STATUS_HANDLE;
  }
  std::uint32_t wait_for_single_object(Handle handle, std::uint32_t timeout_ms) override {
    std::unique_lock lock(mutex_);
    if (handle == STATUS_HANDLE) return qi::WAIT_OBJECT_0;  // the service stays online
    const Time timeout(timeout_ms);
    if (!commits_.empty() && commits_.front() <= played_ + timeout) {
      played_ = std::max(played_, commits_.front());
      commits_.pop_front();
      return qi::WAIT_OBJECT_0;
    }
    if (played_ >= end_) {
      played_out_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, timeout, [&] { return released_; });
      return qi::WAIT_TIMEOUT;
    }
    played_ += timeout;
    return qi::WAIT_TIMEOUT;
  }
  void close_handle(Handle) override {}
  std::chrono::steady_clock::time_point now() const override {
    const std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(played_);
  }

  Time played() const {
    const std::lock_guard lock(mutex_);
    return played_;
  }
  // Whether every commit was signalled and the clock came to its end before the deadline.
  bool wait_played_out() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, qv_test::DEADLINE, [&] { return played_out_; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr Handle COMMIT_HANDLE = 1;
  static constexpr Handle STATUS_HANDLE = 2;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Time> commits_;
  const Time end_;
  Time played_{0};
  bool played_out_ = false;
  bool released_ = false;
};

// Each burst of commits gives one notice, between 0.5 s and 0.6 s (the wait while a notice is
// due is 0.1 s) after the burst's last commit; a pause of 0.5 s or more ends a burst.
TEST(TransactionMonitor, TheNoticeFollowsHalfASecondAfterTheLastCommitOfABurst) {
  using Time = PlayedTimeEvents::Time;
  const struct {
    const char* name;
    std::vector<Time> commits;
    std::vector<Time> last_commit_of_each_burst;
  } cases[] = {
      {"one commit", {Time(1000)}, {Time(1000)}},
      {"seven commits 0.3 s apart",
       {Time(1000), Time(1300), Time(1600), Time(1900), Time(2200), Time(2500), Time(2800)},
       {Time(2800)}},
      {"a second commit 0.45 s after the first", {Time(1000), Time(1450)}, {Time(1450)}},
      {"a second commit 0.55 s after the first", {Time(1000), Time(1550)}, {Time(1000), Time(1550)}},
  };
  for (const auto& c : cases) {
    qs::LogCapture log;
    auto events = std::make_shared<PlayedTimeEvents>(c.commits, Time(2000));
    std::vector<Time> notices;  // on the played clock
    qi::TransactionMonitor monitor(events);
    ASSERT_TRUE(monitor.start_monitoring([&] { notices.push_back(events->played()); })) << c.name;
    const bool played_out = events->wait_played_out();
    events->release();
    monitor.cleanup();  // joins the worker: `notices` is complete
    ASSERT_TRUE(played_out) << c.name << ": the played clock stood at " << events->played().count() << " ms";

    ASSERT_EQ(notices.size(), c.last_commit_of_each_burst.size()) << c.name;
    for (std::size_t i = 0; i < notices.size(); ++i) {
      const auto after_last_ms = (notices[i] - c.last_commit_of_each_burst[i]).count();
      EXPECT_GE(after_last_ms, QUIET_PERIOD.count()) << c.name << ", notice " << i;
      EXPECT_LT(after_last_ms, (QUIET_PERIOD + DUE_WAIT).count()) << c.name << ", notice " << i;
    }
    EXPECT_EQ(count_messages(log, SIGNAL_RECEIVED), c.commits.size()) << c.name;
  }
}

TEST(TransactionMonitor, ABurstOfCommitsGivesOneNoticeHalfASecondAfterTheLast) {
  CallbackRecorder notices;
  RealRoad r;
  r.service.start();
  ASSERT_TRUE(r.monitor.start_monitoring(notices.callback()));
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));

  Clock::time_point last_commit;
  for (int i = 0; i < 7; ++i) {  // 0.3 s apart for about 2 s
    if (i > 0) std::this_thread::sleep_for(300ms);
    last_commit = Clock::now();
    r.service.commit();
  }
  ASSERT_TRUE(notices.wait_for_calls(1));
  EXPECT_GE(seconds(notices.call(0) - last_commit), seconds(QUIET_PERIOD));

  // A later commit gives the second notice: nothing came between.
  r.service.commit();
  ASSERT_TRUE(notices.wait_for_calls(2));
  EXPECT_EQ(notices.count(), 2u);
}

TEST(TransactionMonitor, ACommitDuringTheCallbackGivesAnotherNoticeAfterItReturns) {
  qv_test::Gate gate;
  bool first = true;
  CallbackRecorder notices([&] {
    if (std::exchange(first, false)) gate.wait_open();
  });
  RealRoad r;
  OpenAtEnd open_at_end{gate};
  r.service.start();
  ASSERT_TRUE(r.monitor.start_monitoring(notices.callback()));
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
  r.service.commit();
  ASSERT_TRUE(gate.wait_arrived());
  r.service.commit();
  gate.open();
  ASSERT_TRUE(notices.wait_for_calls(2));
  EXPECT_GE(seconds(notices.call(1) - notices.returned(0)), seconds(QUIET_PERIOD));
  EXPECT_EQ(count_messages(r.log, SIGNAL_RECEIVED), 2u);
}

// The service stopped and started again has new events under the old names: the monitor lets go
// of the old ones and follows the new, as it does when the service starts after it.
TEST(TransactionMonitor, FollowsTheServiceAcrossAStopAndAStart) {
  for (const bool start_at_once : {false, true}) {
    CallbackRecorder notices;
    RealRoad r;
    r.service.start();
    ASSERT_TRUE(r.monitor.start_monitoring(notices.callback()));
    ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
    r.service.stop();
    if (!start_at_once) {
      ASSERT_TRUE(wait_for_message(r.log, ABANDONED));
    }
    r.service.start();
    ASSERT_TRUE(wait_for_message(r.log, CONNECTED, 2)) << start_at_once;
    r.service.commit();
    ASSERT_TRUE(notices.wait_for_calls(1)) << start_at_once << ": the commit on the new events was not followed";
    EXPECT_EQ(count_messages(r.log, ABANDONED), 1u) << start_at_once;
    EXPECT_TRUE(r.log.messages(qs::LogLevel::ERROR).empty()) << start_at_once;
  }
}

// A user who saves in the takeoff application and closes it at once: the service goes within the
// quiet period after the commit, or even before the monitor's next wait has seen the commit. The
// commit is still followed by its notice, exactly one, and the monitor then waits for the service
// as after any stop.
TEST(TransactionMonitor, ACommitJustBeforeTheServiceStopsIsStillFollowedByItsNotice) {
  for (const auto gap : {200ms, 0ms}) {
    SCOPED_TRACE(testing::Message() << "the service stops " << gap.count() << " ms after the commit");
    CallbackRecorder notices;
    RealRoad r;
    r.service.start();
    ASSERT_TRUE(r.monitor.start_monitoring(notices.callback()));
    ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
    r.service.commit();
    std::this_thread::sleep_for(gap);
    r.service.stop();
    ASSERT_TRUE(notices.wait_for_calls(1)) << "no notice followed the commit";
    ASSERT_TRUE(wait_for_message(r.log, ABANDONED));
    // Longer than a quiet period and a reconnection attempt: no second notice comes.
    std::this_thread::sleep_for(QUIET_PERIOD + 1s);
    EXPECT_EQ(notices.count(), 1u);
    EXPECT_TRUE(r.log.messages(qs::LogLevel::ERROR).empty());

    // The service's next start is followed as before.
    r.service.start();
    ASSERT_TRUE(wait_for_message(r.log, CONNECTED, 2));
    r.service.commit();
    ASSERT_TRUE(notices.wait_for_calls(2)) << "the commit on the new events was not followed";
  }
}

TEST(TransactionMonitor, AStopWhileConnectingEndsTheWorkerWithoutItsStopLine) {
  CallbackRecorder notices;
  RealRoad r;  // the service is not running
  ASSERT_TRUE(r.monitor.start_monitoring(notices.callback()));
  EXPECT_THAT(r.log.messages(qs::LogLevel::INFO), testing::Contains("Transaction monitoring started"));
  r.monitor.stop_monitoring();
  EXPECT_EQ(count_messages(r.log, MONITOR_STOPPED), 1u);
  EXPECT_EQ(count_messages(r.log, LOOP_STOPPED), 0u);
  EXPECT_EQ(count_messages(r.log, CONNECTED), 0u);
  // The run is over: a new one may start.
  EXPECT_TRUE(r.monitor.start_monitoring(notices.callback()));
}

TEST(TransactionMonitor, ANoticePendingAtStopIsGivenByTheNextRun) {
  CallbackRecorder first_run;
  CallbackRecorder second_run;
  RealRoad r;
  r.service.start();
  ASSERT_TRUE(r.monitor.start_monitoring(first_run.callback()));
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
  // Held from before the commit, so that the stop comes within the quiet period on any machine.
  r.events->hold();
  r.service.commit();
  ASSERT_TRUE(wait_for_message(r.log, SIGNAL_RECEIVED));
  r.monitor.stop_monitoring();
  // The worker's last line: the commit it saw is pending by then.
  ASSERT_TRUE(wait_for_message(r.log, LOOP_STOPPED)) << "waited for the first run's worker to end its loop";
  ASSERT_EQ(first_run.count(), 0u);
  EXPECT_EQ(count_messages(r.log, LOOP_STOPPED), 1u);

  r.events->release();
  ASSERT_TRUE(r.monitor.start_monitoring(second_run.callback()));
  ASSERT_TRUE(second_run.wait_for_calls(1));
  EXPECT_EQ(first_run.count(), 0u);
  EXPECT_EQ(count_messages(r.log, CONNECTED), 2u);
}

TEST(TransactionMonitor, StartsOnceStopsQuietlyWhenIdleAndCleansUpAnyNumberOfTimes) {
  CallbackRecorder first;
  CallbackRecorder second;
  FakeRoad r;
  EXPECT_TRUE(r.monitor.is_available());
  r.monitor.stop_monitoring();
  EXPECT_TRUE(r.log.records().empty()) << "a stop of an idle monitor logs nothing";

  ASSERT_TRUE(r.monitor.start_monitoring(first.callback()));
  EXPECT_TRUE(r.monitor.is_available());
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
  EXPECT_FALSE(r.monitor.start_monitoring(second.callback()));
  EXPECT_THAT(r.log.messages(qs::LogLevel::WARNING), testing::ElementsAre("Already monitoring transactions"));
  EXPECT_THAT(thread_names(), testing::Contains("TransactionMoni")) << "the system keeps 15 bytes of a name";
  // The running worker kept its callback.
  r.events->set(COMMIT);
  ASSERT_TRUE(first.wait_for_calls(1));
  EXPECT_EQ(second.count(), 0u);

  r.monitor.cleanup();
  EXPECT_EQ(r.events->open_handles(COMMIT), 0);
  EXPECT_EQ(r.events->open_handles(STATUS), 0);
  r.monitor.cleanup();
  EXPECT_EQ(count_messages(r.log, "Transaction monitor cleaned up"), 2u);
  EXPECT_EQ(count_messages(r.log, LOOP_STOPPED), 1u);
  EXPECT_TRUE(r.monitor.is_available());
}

TEST(TransactionMonitor, OpensBothEventsForSynchronizeAndModifyStateWithoutInheritance) {
  CallbackRecorder notices;
  FakeRoad r;
  ASSERT_TRUE(r.monitor.start_monitoring(notices.callback()));
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
  using Open = qv_test::FakeNamedEvents::OpenCall;
  EXPECT_THAT(r.events->opens(), testing::ElementsAre(Open{0x00100002, false, COMMIT, qi::EventKind::auto_reset},
                                                      Open{0x00100002, false, STATUS, qi::EventKind::manual_reset}));
  // Stopped, the events stay open until the next run or the clean-up.
  r.monitor.stop_monitoring();
  EXPECT_EQ(r.events->open_handles(COMMIT), 1);
  EXPECT_EQ(r.events->open_handles(STATUS), 1);
}

TEST(TransactionMonitor, WatchesWithoutAStatusEvent) {
  qs::LogCapture log;
  auto events = std::make_shared<qv_test::FakeNamedEvents>();
  events->create(COMMIT);
  qi::TransactionMonitor monitor(events);
  CallbackRecorder notices;
  ASSERT_TRUE(monitor.start_monitoring(notices.callback()));
  ASSERT_TRUE(wait_for_message(log, CONNECTED));
  events->set(COMMIT);
  ASSERT_TRUE(notices.wait_for_calls(1));
  monitor.cleanup();
  EXPECT_TRUE(log.messages(qs::LogLevel::ERROR).empty());
}

// What one unusual wait on the commit event leads to; after it the watch goes on and delivers.
TEST(TransactionMonitor, AnUnusualWaitIsLoggedAndTheWatchGoesOn) {
  const struct {
    const char* name;
    std::function<std::uint32_t()> wait;
    qs::LogLevel level;
    std::string message;
    std::size_t connections;  // in all, once the watch goes on
  } cases[] = {
      {"abandoned", [] { return qi::WAIT_ABANDONED_0; }, qs::LogLevel::WARNING,
       "Transaction event handle abandoned; waiting for new source", 2},
      {"unknown code", [] { return std::uint32_t{0x7}; }, qs::LogLevel::WARNING, "Unexpected wait result: 7", 1},
      {"failed", []() -> std::uint32_t { throw qi::PlatformError("WaitForSingleObject", 6); }, qs::LogLevel::ERROR,
       "Unexpected exception in monitor loop: WaitForSingleObject failed: [Errno 6] No such device or address", 1},
  };
  for (const auto& c : cases) {
    CallbackRecorder notices;
    FakeRoad r;
    r.events->script_wait(COMMIT, c.wait);
    ASSERT_TRUE(r.monitor.start_monitoring(notices.callback())) << c.name;
    ASSERT_TRUE(wait_for_message(r.log, c.message)) << c.name;
    ASSERT_TRUE(wait_for_message(r.log, CONNECTED, c.connections)) << c.name;
    r.events->set(COMMIT);
    ASSERT_TRUE(notices.wait_for_calls(1)) << c.name;
    EXPECT_THAT(r.log.messages(c.level), testing::Contains(c.message)) << c.name;
    // The events of the abandoned source were closed before the new ones were opened.
    EXPECT_EQ(r.events->open_handles(COMMIT), 1) << c.name;
    EXPECT_EQ(r.events->open_handles(STATUS), 1) << c.name;
    EXPECT_EQ(r.events->waits_on_closed_handles(), 0) << c.name;
  }
}

TEST(TransactionMonitor, AFailingCallbackIsLoggedWithItsTraceAndTheNextCommitStillGivesANotice) {
  CallbackRecorder calls;
  FakeRoad r;
  ASSERT_TRUE(r.monitor.start_monitoring([&, note_call = calls.callback()] {
    note_call();
    if (calls.count() == 1) throw std::runtime_error("scene gone");
  }));
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
  r.events->set(COMMIT);
  ASSERT_TRUE(wait_for_message(r.log, "Exception in transaction monitor callback: scene gone"));
  r.events->set(COMMIT);
  ASSERT_TRUE(calls.wait_for_calls(2)) << "waited for the notice of the second commit";
  r.monitor.cleanup();
  EXPECT_EQ(calls.count(), 2u);
  for (const auto& record : r.log.records()) {
    if (record.level == qs::LogLevel::ERROR) {
      EXPECT_THAT(record.exception_text, testing::HasSubstr("scene gone"));
    }
  }
}

TEST(TransactionMonitor, AFailingStatusLookKeepsTheStateAndTheWatch) {
  CallbackRecorder notices;
  FakeRoad r;
  ASSERT_TRUE(r.monitor.start_monitoring(notices.callback()));
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
  r.events->script_wait(STATUS, []() -> std::uint32_t { throw qi::PlatformError("WaitForSingleObject", 5); });
  ASSERT_TRUE(wait_for_message(
      r.log, "Exception while checking status state: WaitForSingleObject failed: [Errno 5] Input/output error"));
  r.events->set(COMMIT);
  ASSERT_TRUE(notices.wait_for_calls(1));
}

// A worker that outlives its stop (here inside a callback held for longer than the join waits)
// finishes its cycle before the next run's worker connects, and its events are closed only then.
TEST(TransactionMonitor, AWorkerThatOutlivesItsStopEndsBeforeTheNextRunWatches) {
  qv_test::Gate gate;
  CallbackRecorder slow([&] { gate.wait_open(); });
  CallbackRecorder next;
  FakeRoad r;
  OpenAtEnd open_at_end{gate};
  ASSERT_TRUE(r.monitor.start_monitoring(slow.callback()));
  ASSERT_TRUE(wait_for_message(r.log, CONNECTED));
  r.events->set(COMMIT);
  ASSERT_TRUE(gate.wait_arrived());

  r.monitor.stop_monitoring();  // gives up after 2 s
  EXPECT_EQ(count_messages(r.log, MONITOR_STOPPED), 1u);
  ASSERT_TRUE(r.monitor.start_monitoring(next.callback()));
  EXPECT_EQ(count_messages(r.log, CONNECTED), 1u) << "the new run waits for the late worker";
  gate.open();

  ASSERT_TRUE(wait_for_message(r.log, CONNECTED, 2));
  r.events->set(COMMIT);
  ASSERT_TRUE(next.wait_for_calls(1));
  r.monitor.cleanup();

  EXPECT_EQ(slow.count(), 1u);
  EXPECT_EQ(next.count(), 1u);
  EXPECT_EQ(r.events->waits_on_closed_handles(), 0);
  EXPECT_EQ(r.events->concurrent_commit_waits(), 1);
  // The late worker's waits all came before the new worker's first.
  const auto threads = r.events->waiting_threads();
  ASSERT_FALSE(threads.empty());
  const auto first_of_new = std::find_if(threads.begin(), threads.end(),
                                         [&](const auto& id) { return id != threads.front(); });
  EXPECT_TRUE(std::all_of(first_of_new, threads.end(), [&](const auto& id) { return id != threads.front(); }));
  EXPECT_EQ(count_messages(r.log, LOOP_STOPPED), 2u);
}

}  // namespace
