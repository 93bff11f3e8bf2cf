#pragma once

// The named system events through which the takeoff application's companion service tells the
// change monitor about commits and about its own state. The monitor speaks the Windows vocabulary
// (open with an access mask, wait with a time-out in milliseconds and get a wait code, close); on
// this platform the events are POSIX named semaphores, and this small layer translates. Tests put
// a fake of their own in its place, so that the monitor's loop runs without any service.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel_visualizer::infrastructure {

// A failed open, wait or close. `error_code` is the system's error number (errno here); ENOENT
// from an open means that nobody created the event, that is, the service is not running.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string_view operation, int error_code);
  int error_code() const { return error_code_; }

 private:
  int error_code_;
};

// Synchronize and modify-state access, what the monitor asks for when it opens an event.
inline constexpr std::uint32_t SYNCHRONIZE = 0x00100000;
inline constexpr std::uint32_t EVENT_MODIFY_STATE = 0x0002;

// Wait results, as WaitForSingleObject gives them.
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0x0;
inline constexpr std::uint32_t WAIT_ABANDONED = 0x80;
inline constexpr std::uint32_t WAIT_TIMEOUT = 0x102;

// How a signal is consumed. An auto-reset event (the commit event) is reset by the wait that sees
// it, so that each signal wakes one wait; a manual-reset event (the status event) keeps its state
// whoever looks at it.
enum class EventKind { auto_reset, manual_reset };

class NamedEvents {
 public:
  // An open event; 0 is never a valid handle.
  using Handle = std::uintptr_t;

  virtual ~NamedEvents() = default;

  // Opens the existing event `name` ("Global\NAME"); never creates one. Throws PlatformError
  // when there is no such event or it cannot be opened.
  virtual Handle open_event(std::uint32_t desired_access, bool inherit_handle, const std::string& name,
                            EventKind kind) = 0;
  // Waits at most `timeout_ms` for the event: WAIT_OBJECT_0 when it is (or becomes) signalled,
  // WAIT_TIMEOUT when the time passed first; a time-out of 0 only looks. An implementation may
  // also give WAIT_ABANDONED or another code; a failed wait throws PlatformError.
  virtual std::uint32_t wait_for_single_object(Handle handle, std::uint32_t timeout_ms) = 0;
  // Releases the handle, which is invalid afterwards, even when this throws PlatformError.
  virtual void close_handle(Handle handle) = 0;
  // The clock that the waits' time-outs run on (the monotonic one). Time measured between waits
  // is read here, so that a layer which plays the time itself keeps both in step.
  virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

// The events as POSIX named semaphores: "Global\NAME" is "/" + prefix + NAME. A semaphore's
// count is the event's state: an auto-reset wait that succeeds drains the count, so that several
// posts before one wait are one signal; a manual-reset look reads the count without taking it.
// Timed waits run on the monotonic clock, so a step of the wall clock changes no time-out. A
// semaphore outlives its name, which the service removes when it stops, and its next start makes
// a new one under the same name: a wait on an event whose name is gone or leads to another
// semaphore gives WAIT_ABANDONED, so that the caller opens the service's new events (a commit
// event signalled before its name went first gives that signal). The access mask and the inherit
// flag have no POSIX counterpart and are not used. The program uses no prefix; tests give each
// test one of its own so that they can run side by side.
class PosixNamedEvents final : public NamedEvents {
 public:
  explicit PosixNamedEvents(std::string prefix = {});

  Handle open_event(std::uint32_t desired_access, bool inherit_handle, const std::string& name,
                    EventKind kind) override;
  std::uint32_t wait_for_single_object(Handle handle, std::uint32_t timeout_ms) override;
  void close_handle(Handle handle) override;

  // The semaphore name of an event name: "Global\QUARVELMdbCommit" with the prefix "t1_" gives
  // "/t1_QUARVELMdbCommit"; a name without "Global\" keeps all of itself.
  std::string semaphore_name(std::string_view event_name) const;

 private:
  std::string prefix_;
};

}  // namespace quarvel_visualizer::infrastructure
