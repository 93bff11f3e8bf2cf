#include "quarvel_visualizer/infrastructure/monitoring/transaction_monitor.hpp"

#include <pthread.h>

#include <QApplication>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <deque>
#include <exception>
#include <string>
#include <utility>

namespace quarvel_visualizer::infrastructure {

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t DESIRED_ACCESS = SYNCHRONIZE | EVENT_MODIFY_STATE;
constexpr std::uint32_t PENDING_WAIT_MS = 100;
constexpr std::uint32_t IDLE_WAIT_MS = 1000;
// Between connection attempts and after a failed cycle; a stop does not cut it short.
constexpr auto RETRY_PAUSE = 1s;
constexpr auto STOP_JOIN_TIMEOUT = 2s;
// Linux keeps 15 bytes of a thread name.
constexpr const char* WORKER_THREAD_NAME = "TransactionMoni";

support::Logger& monitor_logger() {
  return support::get_logger("quarvel_visualizer.infrastructure.monitoring.transaction_monitor");
}


WindowIconHook& window_icon_hook() {
  static WindowIconHook hook;
  return hook;
}

// An open event that is closed when it is replaced or dropped. An explicit `close` reports a
// failed close; the quiet one of the destructor cannot.
class OwnedEvent {
 public:
  OwnedEvent() = default;
  OwnedEvent(NamedEvents* layer, NamedEvents::Handle handle) : layer_(layer), handle_(handle) {}
  OwnedEvent(OwnedEvent&& other) noexcept
      : layer_(other.layer_), handle_(std::exchange(other.handle_, NamedEvents::Handle{})) {}
  OwnedEvent& operator=(OwnedEvent&& other) noexcept {
    if (this != &other) {
      close_quietly();
      layer_ = other.layer_;
      handle_ = std::exchange(other.handle_, NamedEvents::Handle{});
    }
    return *this;
  }
  ~OwnedEvent() { close_quietly(); }

  explicit operator bool() const { return handle_ != NamedEvents::Handle{}; }
  NamedEvents::Handle get() const { return handle_; }
  void close() { layer_->close_handle(std::exchange(handle_, NamedEvents::Handle{})); }

 private:
  void close_quietly() noexcept {
    if (!*this) return;
    try {
      close();
    } catch (...) {
      // Nothing can be done about a handle that failed to close while it was being let go.
    }
  }

  NamedEvents* layer_ = nullptr;
  NamedEvents::Handle handle_{};
};

// Makes the notifier's creation, its release and every hand-over from a worker one at a time (see
// `shared_notifier` below).
std::mutex notifier_mutex;

// The process-wide notifier of the monitor's messages. It lives on the GUI thread, takes each
// message through `show_message` on that thread or `post_from_worker` from a worker, and shows the
// queue one box at a time, holding it back while the Update dialog is open.
class MessageNotifier : public QObject {
  Q_OBJECT

 public:
  explicit MessageNotifier(QObject* parent = nullptr) : QObject(parent) {
    connect(this, &MessageNotifier::show_message, this, &MessageNotifier::_enqueue_message);
    connect(this, &MessageNotifier::set_update_active, this, &MessageNotifier::_handle_update_state);
  }

  void set_parent_widget(QWidget* parent) { _default_parent = parent; }

  // A worker's message, called with `notifier_mutex` held. The GUI thread collects it under the
  // same lock, so the hand-over rests on a lock of ours and not on the one inside Qt's queued call,
  // which ThreadSanitizer cannot see.
  void post_from_worker(const QString& title, const QString& message, QMessageBox::Icon icon) {
    if (_closed) return;
    _incoming.push_back({title, message, icon});
    // Called by name, so that Qt itself makes the queued call's objects: one made in our code from
    // Qt's templates would be another hand-over that the sanitizer cannot see.
    QMetaObject::invokeMethod(this, "_take_incoming", Qt::QueuedConnection);
  }

  // Takes no further message and drops the pending ones; the box on screen goes too. Called with
  // `notifier_mutex` held.
  void cleanup() {
    _closed = true;
    _incoming.clear();
    disconnect(this, &MessageNotifier::show_message, nullptr, nullptr);
    disconnect(this, &MessageNotifier::set_update_active, nullptr, nullptr);
    _queue.clear();
    _drop_current_dialog();
    _default_parent = nullptr;
    monitor_logger().debug("_MessageNotifier cleanup complete");
  }

 signals:
  void show_message(const QString& title, const QString& message, QMessageBox::Icon icon);
  void set_update_active(bool active);

 private:
  struct Message {
    QString title;
    QString message;
    QMessageBox::Icon icon;
  };

  void _enqueue_message(const QString& title, const QString& message, QMessageBox::Icon icon) {
    _queue.push_back({title, message, icon});
    _maybe_show_next();
  }

  Q_INVOKABLE void _take_incoming() {
    std::deque<Message> arrived;
    {
      const std::lock_guard lock(notifier_mutex);
      if (_closed) return;
      arrived.swap(_incoming);
    }
    for (Message& message : arrived) _queue.push_back(std::move(message));
    _maybe_show_next();
  }

  void _handle_update_state(bool active) {
    _update_active = active;
    if (!active) _maybe_show_next();
  }

  void _maybe_show_next() {
    if (_showing || _update_active || _queue.empty()) return;
    const Message next = std::move(_queue.front());
    _queue.pop_front();
    _showing = true;
    auto* box = new QMessageBox(next.icon, next.title, next.message, QMessageBox::NoButton, _default_parent);
    box->setTextFormat(Qt::PlainText);
    if (const WindowIconHook& hook = window_icon_hook()) hook(box);
    connect(box, &QMessageBox::finished, this, &MessageNotifier::_on_dialog_closed);
    // A parent window that goes takes its box along without a `finished`.
    connect(box, &QObject::destroyed, this, &MessageNotifier::_on_dialog_destroyed);
    _current_dialog = box;
    box->show();
  }

  void _on_dialog_closed() {
    _drop_current_dialog();
    _showing = false;
    _maybe_show_next();
  }

  // Runs inside the parent's destruction, so the next box is built only once the parent is gone.
  void _on_dialog_destroyed() {
    _showing = false;
    QMetaObject::invokeMethod(this, &MessageNotifier::_maybe_show_next, Qt::QueuedConnection);
  }

  void _drop_current_dialog() {
    if (!_current_dialog) return;
    disconnect(_current_dialog, nullptr, this, nullptr);
    _current_dialog->deleteLater();
    _current_dialog = nullptr;
  }

  std::deque<Message> _queue;
  std::deque<Message> _incoming;  // guarded by notifier_mutex
  bool _closed = false;           // guarded by notifier_mutex
  bool _update_active = false;
  bool _showing = false;
  // Both may be destroyed under the notifier: the window when the program closes, the box with it.
  QPointer<QWidget> _default_parent;
  QPointer<QMessageBox> _current_dialog;
};

// The one notifier of the process (none until a message side needs it). `notifier_mutex` makes its
// creation, its release and every hand-over from a worker one at a time, so that a worker never
// creates a second one beside the GUI thread's, nor hands a message to one being destroyed.
MessageNotifier* shared_notifier = nullptr;

// Call with `notifier_mutex` held. Null without a QApplication: the boxes need one.
MessageNotifier* _ensure_notifier() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(application)) return nullptr;
  if (!shared_notifier) {
    auto* notifier = new MessageNotifier();
    notifier->moveToThread(application->thread());
    shared_notifier = notifier;
  }
  return shared_notifier;
}

void release_notifier() {
  const std::lock_guard lock(notifier_mutex);
  if (!shared_notifier) return;
  shared_notifier->cleanup();
  if (shared_notifier->thread() == QThread::currentThread()) {
    delete shared_notifier;
  } else {
    shared_notifier->deleteLater();
  }
  shared_notifier = nullptr;
}

}  // namespace

void set_window_icon_hook(WindowIconHook hook) {
  window_icon_hook() = std::move(hook);
}

// One run: what its worker alone reads and writes, besides the two flags that the monitor and
// the worker share. Nothing here is ever reset: the next start makes a new run.
struct TransactionMonitor::Run {
  explicit Run(Callback callback) : callback(std::move(callback)) {}

  const Callback callback;
  std::atomic<bool> stop_flag{false};
  std::atomic<bool> is_monitoring{true};
  std::promise<void> ended;
  std::future<void> ended_future = ended.get_future();

  OwnedEvent event;
  OwnedEvent status_event;
  bool availability_notified = false;
  bool status_online = false;
};

TransactionMonitor::TransactionMonitor(std::shared_ptr<NamedEvents> named_events)
    : named_events_(named_events ? std::move(named_events) : std::make_shared<PosixNamedEvents>()),
      logger_(monitor_logger()) {}

TransactionMonitor::~TransactionMonitor() {
  stop_monitoring();
  if (_current.thread.joinable()) _current.thread.join();
}

bool TransactionMonitor::_is_monitoring() const {
  return _current.run && !_current.run->stop_flag && _current.run->is_monitoring;
}

bool TransactionMonitor::start_monitoring(Callback callback) {
  if (_is_monitoring()) {
    logger_.warning("Already monitoring transactions");
    return false;
  }
  {
    // The notifier is made here, before the worker exists, and not by the worker's first message:
    // the GUI thread would read what the worker made only after the hand-over inside Qt's queued
    // call, a lock that ThreadSanitizer cannot see.
    const std::lock_guard lock(notifier_mutex);
    _ensure_notifier();
  }
  auto run = std::make_shared<Run>(std::move(callback));
  Worker predecessor = std::move(_current);
  _current.run = run;
  _current.thread = std::thread(
      [this, run, predecessor = std::move(predecessor)]() mutable { _run_worker(run, std::move(predecessor)); });
  logger_.info("Transaction monitoring started");
  return true;
}

void TransactionMonitor::stop_monitoring() {
  if (!_is_monitoring()) return;
  Run& run = *_current.run;
  run.stop_flag = true;
  if (_current.thread.joinable() && run.ended_future.wait_for(STOP_JOIN_TIMEOUT) == std::future_status::ready) {
    _current.thread.join();
  }
  logger_.info("Transaction monitor stopped");
}

void TransactionMonitor::cleanup() {
  stop_monitoring();
  if (_current.thread.joinable()) _current.thread.join();
  if (_current.run) _reset_events(*_current.run);
  release_notifier();
  logger_.info("Transaction monitor cleaned up");
}

void TransactionMonitor::_run_worker(const std::shared_ptr<Run>& run, Worker predecessor) {
  pthread_setname_np(pthread_self(), WORKER_THREAD_NAME);
  // One loop at a time: an earlier worker that outlived its stop finishes its cycle first, and
  // only then are its events closed.
  if (predecessor.thread.joinable()) predecessor.thread.join();
  predecessor = {};
  try {
    _monitor_loop(*run);
  } catch (...) {
    logger_.exception("Unexpected exception in monitor loop: %s", support::exception_message(std::current_exception()));
  }
  run->is_monitoring = false;
  run->ended.set_value();
}

void TransactionMonitor::_monitor_loop(Run& run) {
  if (!_wait_for_events(run)) return;
  while (!run.stop_flag) {
    try {
      _monitor_cycle(run);
    } catch (...) {
      logger_.exception("Unexpected exception in monitor loop: %s", support::exception_message(std::current_exception()));
      std::this_thread::sleep_for(RETRY_PAUSE);
    }
  }
  logger_.info("Transaction monitoring stopped");
}

void TransactionMonitor::_monitor_cycle(Run& run) {
  // A reconnection that failed otherwise than by a platform error left no event to wait on.
  if (!run.event) {
    _wait_for_events(run);
    return;
  }
  bool pending = false;
  {
    const std::lock_guard lock(_debounce_lock);
    pending = _pending_callback;
  }
  const std::uint32_t result =
      named_events_->wait_for_single_object(run.event.get(), pending ? PENDING_WAIT_MS : IDLE_WAIT_MS);
  if (result == WAIT_OBJECT_0) {
    logger_.debug("Transaction completion signal received");
    const std::lock_guard lock(_debounce_lock);
    _pending_callback = true;
    _last_signal_time = named_events_->now();
  } else if (result == WAIT_ABANDONED_0) {
    logger_.warning("Transaction event handle abandoned; waiting for new source");
    _reset_events(run);
    _give_pending_notice(run);
    if (!_wait_for_events(run)) return;
  } else if (result == WAIT_TIMEOUT) {
    _on_debounce_time_out(run);
  } else {
    logger_.warning("Unexpected wait result: %s", result);
  }
  _check_status_state(run);
}

void TransactionMonitor::_on_debounce_time_out(Run& run) {
  const std::lock_guard lock(_debounce_lock);
  if (!_pending_callback) return;
  const std::chrono::duration<double> elapsed = named_events_->now() - _last_signal_time;
  if (elapsed.count() < DEBOUNCE_SECONDS) return;
  logger_.debug("Debounce period elapsed, invoking callback");
  _give_notice(run);
}

// With the service gone no commit can join the pending notice any more, and the service may never
// come back: the notice is given now rather than after a reconnection.
void TransactionMonitor::_give_pending_notice(Run& run) {
  const std::lock_guard lock(_debounce_lock);
  if (!_pending_callback) return;
  logger_.debug("Transaction source gone, invoking callback for the pending change");
  _give_notice(run);
}

void TransactionMonitor::_give_notice(Run& run) {
  _pending_callback = false;
  if (!run.callback) return;
  try {
    run.callback();
  } catch (...) {
    logger_.exception("Exception in transaction monitor callback: %s", support::exception_message(std::current_exception()));
  }
}

bool TransactionMonitor::_wait_for_events(Run& run) {
  while (!run.stop_flag) {
    try {
      run.event = OwnedEvent(named_events_.get(),
                             named_events_->open_event(DESIRED_ACCESS, false, std::string(EVENT_NAME),
                                                       EventKind::auto_reset));
      try {
        run.status_event = OwnedEvent(named_events_.get(),
                                      named_events_->open_event(DESIRED_ACCESS, false,
                                                                std::string(STATUS_EVENT_NAME),
                                                                EventKind::manual_reset));
      } catch (const PlatformError&) {
        run.status_event = OwnedEvent();  // the service may run without a status event
      }
      const bool was_unavailable = run.availability_notified;
      _initialize_status_state(run);
      logger_.info("Connected to transaction event: %s", EVENT_NAME);
      run.availability_notified = false;
      if (was_unavailable) _notify_status_change(run.status_online);
      return true;
    } catch (const PlatformError&) {
      if (!run.availability_notified) {
        _show_unavailable_message();
        run.availability_notified = true;
      }
      std::this_thread::sleep_for(RETRY_PAUSE);
    }
  }
  return false;
}

void TransactionMonitor::_initialize_status_state(Run& run) {
  run.status_online =
      run.status_event && named_events_->wait_for_single_object(run.status_event.get(), 0) == WAIT_OBJECT_0;
}

void TransactionMonitor::_check_status_state(Run& run) {
  if (!run.status_event) return;
  try {
    const bool current_state = named_events_->wait_for_single_object(run.status_event.get(), 0) == WAIT_OBJECT_0;
    if (current_state != run.status_online) {
      run.status_online = current_state;
      _notify_status_change(current_state);
    }
  } catch (...) {
    logger_.exception("Exception while checking status state: %s", support::exception_message(std::current_exception()));
  }
}

void TransactionMonitor::_notify_status_change(bool online) {
  if (online) {
    _show_available_message();
  } else {
    _post_message(QStringLiteral("Realtime Monitoring Stopped"),
                  QStringLiteral("Realtime monitoring is no longer available."), QMessageBox::Warning);
  }
}

void TransactionMonitor::_reset_events(Run& run) {
  if (run.event) run.event.close();
  if (run.status_event) run.status_event.close();
  run.status_online = false;
  run.availability_notified = false;
}

void TransactionMonitor::set_update_dialog_active(bool active) {
  MessageNotifier* notifier = nullptr;
  {
    const std::lock_guard lock(notifier_mutex);
    notifier = _ensure_notifier();
  }
  // Only the GUI thread releases the notifier, and this runs there.
  if (notifier) emit notifier->set_update_active(active);
}

void TransactionMonitor::set_message_parent(QWidget* parent) {
  const std::lock_guard lock(notifier_mutex);
  if (MessageNotifier* notifier = _ensure_notifier()) notifier->set_parent_widget(parent);
}

void TransactionMonitor::_post_message(const QString& title, const QString& message, QMessageBox::Icon icon) {
  std::unique_lock lock(notifier_mutex);
  MessageNotifier* notifier = _ensure_notifier();
  if (!notifier) return;
  // On the GUI thread the emission shows the box at once, and nothing can release the notifier
  // meanwhile; a worker keeps the lock until its message is handed over.
  if (notifier->thread() != QThread::currentThread()) {
    notifier->post_from_worker(title, message, icon);
    return;
  }
  lock.unlock();
  emit notifier->show_message(title, message, icon);
}

// The monitor's own texts are static: a worker allocates nothing that the GUI thread reads, so the
// only hand-over between them is Qt's queued call.
void TransactionMonitor::_show_unavailable_message() {
  _post_message(QStringLiteral("Realtime Monitoring Unavailable"),
                QStringLiteral("Realtime monitoring is not available because the Realtime service is not running.\n\n"
                               "Start the Tidewell application to enable database monitoring."),
                QMessageBox::Warning);
}

void TransactionMonitor::_show_available_message() {
  _post_message(QStringLiteral("Realtime Monitoring Active"), QStringLiteral("Realtime monitoring is now enabled."),
                QMessageBox::Information);
}

}  // namespace quarvel_visualizer::infrastructure

#include "transaction_monitor.moc"
