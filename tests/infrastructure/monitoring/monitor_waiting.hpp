#pragma once

// Waiting for what the change monitor does on its worker thread: callback calls and log lines,
// each waited for with a generous deadline.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quarvel_visualizer/support/logging.hpp"

namespace qv_test {

using Clock = std::chrono::steady_clock;
inline constexpr auto DEADLINE = std::chrono::seconds(10);

// Records when a change callback was called; `callback()` is what the monitor is given. An
// optional action runs inside each call, on the worker.
class CallbackRecorder {
 public:
  explicit CallbackRecorder(std::function<void()> during_call = {}) : during_call_(std::move(during_call)) {}

  std::function<void()> callback() {
    return [this] {
      const auto called = Clock::now();
      if (during_call_) during_call_();
      const std::lock_guard lock(mutex_);
      calls_.push_back(called);
      returns_.push_back(Clock::now());
      changed_.notify_all();
    };
  }
  // Whether the calls reached `count` before the deadline.
  bool wait_for_calls(std::size_t count, std::chrono::milliseconds deadline = DEADLINE) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return calls_.size() >= count; });
  }
  std::size_t count() const {
    const std::lock_guard lock(mutex_);
    return calls_.size();
  }
  Clock::time_point call(std::size_t i) const {
    const std::lock_guard lock(mutex_);
    return calls_.at(i);
  }
  Clock::time_point returned(std::size_t i) const {
    const std::lock_guard lock(mutex_);
    return returns_.at(i);
  }

 private:
  std::function<void()> during_call_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> calls_;
  std::vector<Clock::time_point> returns_;
};

// A gate a callback waits at until the test opens it.
class Gate {
 public:
  void wait_open() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool wait_arrived(std::chrono::milliseconds deadline = DEADLINE) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return arrived_; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

// How many captured messages are exactly `message`.
inline std::size_t count_messages(const quarvel_visualizer::support::LogCapture& log, const std::string& message) {
  std::size_t count = 0;
  for (const auto& record : log.records()) count += record.message == message;
  return count;
}

// Whether `message` was logged `times` times before the deadline.
inline bool wait_for_message(const quarvel_visualizer::support::LogCapture& log, const std::string& message,
                             std::size_t times = 1, std::chrono::milliseconds deadline = DEADLINE) {
  const auto end = Clock::now() + deadline;
  while (count_messages(log, message) < times) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace qv_test
