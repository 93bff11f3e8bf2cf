#pragma once

// Named events in memory, for driving the change monitor where the real ones cannot go: what the
// monitor asked for when it opened, a wait that gives any result or fails, a wait on a handle
// already closed, two loops waiting at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"

namespace qv_test {

namespace qi = quarvel_visualizer::infrastructure;

class FakeNamedEvents final : public qi::NamedEvents {
 public:
  struct OpenCall {
    std::uint32_t desired_access;
    bool inherit_handle;
    std::string name;
    qi::EventKind kind;
    friend bool operator==(const OpenCall&, const OpenCall&) = default;
  };
  // What the next wait on an event of that name does instead of waiting: give the code, or throw.
  using ScriptedWait = std::function<std::uint32_t()>;

  // The event exists from now on, signalled or not.
  void create(const std::string& name, bool signalled = false) {
    const std::lock_guard lock(mutex_);
    events_[name] = signalled;
    changed_.notify_all();
  }
  void set(const std::string& name) { create(name, true); }
  void reset(const std::string& name) { create(name, false); }
  // Opening the event is refused (EACCES) until `allow`.
  void refuse(const std::string& name) {
    const std::lock_guard lock(mutex_);
    refused_.insert(name);
  }
  void allow(const std::string& name) {
    const std::lock_guard lock(mutex_);
    refused_.erase(name);
  }
  void script_wait(const std::string& name, ScriptedWait next) {
    const std::lock_guard lock(mutex_);
    scripted_[name].push_back(std::move(next));
  }

  Handle open_event(std::uint32_t desired_access, bool inherit_handle, const std::string& name,
                    qi::EventKind kind) override {
    const std::lock_guard lock(mutex_);
    opens_.push_back({desired_access, inherit_handle, name, kind});
    if (refused_.contains(name)) throw qi::PlatformError("OpenEvent", 13);
    if (!events_.contains(name)) throw qi::PlatformError("OpenEvent", 2);
    const Handle handle = next_handle_++;
    handles_[handle] = {name, kind, false};
    return handle;
  }

  std::uint32_t wait_for_single_object(Handle handle, std::uint32_t timeout_ms) override {
    std::unique_lock lock(mutex_);
    const auto found = handles_.find(handle);
    if (found == handles_.end() || found->second.closed) {
      ++waits_on_closed_handles_;
      throw qi::PlatformError("WaitForSingleObject", 9);
    }
    const OpenHandle opened = found->second;
    waiting_threads_.push_back(std::this_thread::get_id());
    if (opened.kind == qi::EventKind::auto_reset) {
      concurrent_commit_waits_ = std::max(concurrent_commit_waits_, ++commit_waiters_);
    }
    struct Leave {
      FakeNamedEvents& fake;
      bool commit;
      ~Leave() {
        if (commit) --fake.commit_waiters_;
      }
    } leave{*this, opened.kind == qi::EventKind::auto_reset};
    if (auto& script = scripted_[opened.name]; !script.empty()) {
      ScriptedWait next = std::move(script.front());
      script.pop_front();
      return next();
    }
    const bool signalled = changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                             [&] { return events_[opened.name]; });
    if (!signalled) return qi::WAIT_TIMEOUT;
    if (opened.kind == qi::EventKind::auto_reset) events_[opened.name] = false;
    return qi::WAIT_OBJECT_0;
  }

  void close_handle(Handle handle) override {
    const std::lock_guard lock(mutex_);
    handles_.at(handle).closed = true;
  }

  std::vector<OpenCall> opens() const {
    const std::lock_guard lock(mutex_);
    return opens_;
  }
  // The handles of that name still open.
  int open_handles(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& [handle, opened] : handles_) count += opened.name == name && !opened.closed;
    return count;
  }
  int waits_on_closed_handles() const {
    const std::lock_guard lock(mutex_);
    return waits_on_closed_handles_;
  }
  // The most waits on commit events that were under way at one time.
  int concurrent_commit_waits() const {
    const std::lock_guard lock(mutex_);
    return concurrent_commit_waits_;
  }
  // The thread of every wait, in order.
  std::vector<std::thread::id> waiting_threads() const {
    const std::lock_guard lock(mutex_);
    return waiting_threads_;
  }

 private:
  struct OpenHandle {
    std::string name;
    qi::EventKind kind;
    bool closed;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, bool> events_;
  std::set<std::string> refused_;
  std::map<std::string, std::deque<ScriptedWait>> scripted_;
  std::map<Handle, OpenHandle> handles_;
  Handle next_handle_ = 1;
  std::vector<OpenCall> opens_;
  std::vector<std::thread::id> waiting_threads_;
  int waits_on_closed_handles_ = 0;
  int commit_waiters_ = 0;
  int concurrent_commit_waits_ = 0;
};

}  // namespace qv_test
