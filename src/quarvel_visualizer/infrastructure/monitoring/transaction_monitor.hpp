#pragma once

// Follows the takeoff application: its companion service signals the commit event after every
// committed database change and keeps the status event set while it runs. The monitor waits on
// the commit event on a worker thread of its own, merges a burst of commits into one notice that
// it gives once DEBOUNCE_SECONDS have passed without another (or at once when the service goes away
// meanwhile), and tells the user through message boxes when monitoring is unavailable, active
// again or stopped. It only opens, waits on and closes the events; it never signals them and
// never touches a database.

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::infrastructure {

// The wait result of an event whose owner went away without resetting it.
inline constexpr std::uint32_t WAIT_ABANDONED_0 = WAIT_ABANDONED;

// Gives a window or dialog the application icon. The presentation layer owns the icon and
// installs this at start-up; until then the monitor's boxes keep Qt's default icon. It is set and
// used on the GUI thread only.
using WindowIconHook = std::function<void(QWidget* window)>;
void set_window_icon_hook(WindowIconHook hook);

class TransactionMonitor {
 public:
  static constexpr std::string_view EVENT_NAME = "Global\\QUARVELMdbCommit";
  static constexpr std::string_view STATUS_EVENT_NAME = "Global\\QUARVELRealtimeStatus";
  static constexpr double DEBOUNCE_SECONDS = 0.5;

  // The change callback: called on the worker thread, once per notice, while the worker holds its
  // quiet-period lock. It must hand the notice on and return; what it throws is logged.
  using Callback = std::function<void()>;

  // Without a layer the events are the system's own (PosixNamedEvents without a prefix). Opens
  // nothing and starts nothing.
  explicit TransactionMonitor(std::shared_ptr<NamedEvents> named_events = nullptr);
  // Stops the watch and waits for every worker to end; the shared message notifier stays.
  ~TransactionMonitor();
  TransactionMonitor(const TransactionMonitor&) = delete;
  TransactionMonitor& operator=(const TransactionMonitor&) = delete;

  // Starts a run on a new worker thread and returns true, whether or not the service runs: the
  // worker connects (retrying every second) and then watches. False, with the warning "Already
  // monitoring transactions", while a run is on. A worker of an earlier run that has not ended yet
  // is waited for by the new worker before it connects, so this never blocks.
  bool start_monitoring(Callback callback);
  // Asks the worker to end and waits for it at most 2.0 s; one that takes longer (a long
  // callback) ends on its own after its current cycle. A notice still pending is given by the next
  // run. Does nothing when no run is on.
  void stop_monitoring();
  // Stops, waits for every worker without a bound, closes the events (a failed close is thrown),
  // forgets the status and releases the shared message notifier, dropping its pending messages.
  // Harmless when repeated.
  void cleanup();
  // Always true: the events are looked for only once a run is on.
  bool is_available() const { return true; }

  // The message side. Messages go to one process-wide notifier on the GUI thread, which shows
  // them one box at a time, in order, without blocking, over the parent handed over here. Without
  // a QApplication every message is dropped. Call these two on the GUI thread.

  // While active no new box appears; the held messages follow once it ends, the first of them
  // before this returns.
  void set_update_dialog_active(bool active);
  // The parent of the boxes built from now on (null: none); a box on screen keeps its own.
  void set_message_parent(QWidget* parent);

  // Queues a message box; safe from any thread.
  static void _post_message(const QString& title, const QString& message, QMessageBox::Icon icon);
  static void _show_unavailable_message();
  static void _show_available_message();

 private:
  struct Run;
  // A run with its thread. A stopped run stays here until the next start, because its events
  // stay open until then (or until cleanup).
  struct Worker {
    std::shared_ptr<Run> run;
    std::thread thread;
  };

  void _run_worker(const std::shared_ptr<Run>& run, Worker predecessor);
  void _monitor_loop(Run& run);
  // One wait on the commit event and what follows it.
  void _monitor_cycle(Run& run);
  bool _wait_for_events(Run& run);
  void _initialize_status_state(Run& run);
  void _check_status_state(Run& run);
  void _notify_status_change(bool online);
  void _on_debounce_time_out(Run& run);
  void _give_pending_notice(Run& run);
  // Call with the quiet-period lock held, so that a commit seen meanwhile starts a new notice
  // after this one.
  void _give_notice(Run& run);
  static void _reset_events(Run& run);
  bool _is_monitoring() const;

  std::shared_ptr<NamedEvents> named_events_;
  support::Logger& logger_;
  Worker _current;
  // The quiet period, shared by the runs: a notice pending when one run ends is given by the next.
  // Only workers take the lock, and only one worker at a time watches.
  std::mutex _debounce_lock;
  bool _pending_callback = false;
  std::chrono::steady_clock::time_point _last_signal_time;  // on the clock of the events' waits
};

}  // namespace quarvel_visualizer::infrastructure
