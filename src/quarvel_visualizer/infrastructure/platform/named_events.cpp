#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quarvel_visualizer::infrastructure {

namespace {

constexpr std::string_view GLOBAL_NAMESPACE = "Global\\";

// What a handle points to: the semaphore and how a wait consumes it.
struct PosixEvent {
  sem_t* semaphore;
  EventKind kind;
};

PosixEvent& event_of(NamedEvents::Handle handle) {
  return *reinterpret_cast<PosixEvent*>(handle);
}

timespec deadline_after(std::uint32_t timeout_ms) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  constexpr long NANOS_PER_SECOND = 1'000'000'000L;
  long nanos = now.tv_nsec + static_cast<long>(timeout_ms % 1000) * 1'000'000L;
  timespec deadline{now.tv_sec + static_cast<time_t>(timeout_ms / 1000) + nanos / NANOS_PER_SECOND,
                    nanos % NANOS_PER_SECOND};
  return deadline;
}

// Takes one count; false when there was none.
bool try_take(sem_t* semaphore) {
  while (sem_trywait(semaphore) != 0) {
    if (errno == EAGAIN) return false;
    if (errno != EINTR) throw PlatformError("WaitForSingleObject", errno);
  }
  return true;
}

// Waits for one count until the deadline; an interrupted wait goes on for the time left, since
// the deadline is absolute.
bool take_before(sem_t* semaphore, const timespec& deadline) {
  while (sem_clockwait(semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno == ETIMEDOUT) return false;
    if (errno != EINTR) throw PlatformError("WaitForSingleObject", errno);
  }
  return true;
}

void give_back(sem_t* semaphore) {
  if (sem_post(semaphore) != 0) throw PlatformError("WaitForSingleObject", errno);
}

}  // namespace

PlatformError::PlatformError(std::string_view operation, int error_code)
    : std::runtime_error(std::string(operation) + " failed: [Errno " + std::to_string(error_code) + "] " +
                         std::strerror(error_code)),
      error_code_(error_code) {}

PosixNamedEvents::PosixNamedEvents(std::string prefix) : prefix_(std::move(prefix)) {}

std::string PosixNamedEvents::semaphore_name(std::string_view event_name) const {
  if (event_name.starts_with(GLOBAL_NAMESPACE)) event_name.remove_prefix(GLOBAL_NAMESPACE.size());
  return "/" + prefix_ + std::string(event_name);
}

NamedEvents::Handle PosixNamedEvents::open_event(std::uint32_t, bool, const std::string& name, EventKind kind) {
  // Never O_CREAT: an event exists only while the service that signals it runs.
  sem_t* semaphore = sem_open(semaphore_name(name).c_str(), 0);
  if (semaphore == SEM_FAILED) throw PlatformError("OpenEvent", errno);
  return reinterpret_cast<Handle>(new PosixEvent{semaphore, kind});
}

std::uint32_t PosixNamedEvents::wait_for_single_object(Handle handle, std::uint32_t timeout_ms) {
  const PosixEvent& event = event_of(handle);
  if (event.kind == EventKind::manual_reset) {
    if (timeout_ms == 0) {
      int count = 0;
      if (sem_getvalue(event.semaphore, &count) != 0) throw PlatformError("WaitForSingleObject", errno);
      return count > 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    // A manual-reset event stays signalled for the next one who looks.
    if (!take_before(event.semaphore, deadline_after(timeout_ms))) return WAIT_TIMEOUT;
    give_back(event.semaphore);
    return WAIT_OBJECT_0;
  }
  const bool signalled =
      timeout_ms == 0 ? try_take(event.semaphore) : take_before(event.semaphore, deadline_after(timeout_ms));
  if (!signalled) return WAIT_TIMEOUT;
  // Posts that came before this wait are the same signal: the event was already set.
  while (try_take(event.semaphore)) {
  }
  return WAIT_OBJECT_0;
}

void PosixNamedEvents::close_handle(Handle handle) {
  PosixEvent* event = &event_of(handle);
  const int status = sem_close(event->semaphore);
  const int error = errno;
  delete event;
  if (status != 0) throw PlatformError("CloseHandle", error);
}

}  // namespace quarvel_visualizer::infrastructure
