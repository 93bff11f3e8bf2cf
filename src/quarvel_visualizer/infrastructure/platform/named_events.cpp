#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

namespace quarvel_visualizer::infrastructure {

namespace {

constexpr std::string_view GLOBAL_NAMESPACE = "Global\\";

// Where the C library keeps a named semaphore "/NAME": a file of its own, which sem_unlink removes.
constexpr std::string_view SEMAPHORE_FOLDER = "/dev/shm/sem.";

// The file that holds a semaphore: a semaphore made again under the same name is another file.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a handle points to: the semaphore, how a wait consumes it, and the file it was opened from.
struct PosixEvent {
  sem_t* semaphore;
  EventKind kind;
  std::string file;
  FileIdentity identity;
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

// Posts that came before a wait that saw one are the same signal: the event was already set.
void drain(sem_t* semaphore) {
  while (try_take(semaphore)) {
  }
}

void give_back(sem_t* semaphore) {
  if (sem_post(semaphore) != 0) throw PlatformError("WaitForSingleObject", errno);
}

// The identity of the file that `file` names now; none when no file has that name.
std::optional<FileIdentity> identity_of(const std::string& file, std::string_view operation) {
  struct stat status {};
  if (stat(file.c_str(), &status) == 0) return FileIdentity{status.st_dev, status.st_ino};
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  throw PlatformError(operation, errno);
}

// Whether the event's name still leads to the semaphore it was opened from. The service removes
// the name when it stops and makes a new semaphore when it starts again; the old one, still held
// here, is never signalled again.
bool still_named(const PosixEvent& event) {
  return identity_of(event.file, "WaitForSingleObject") == event.identity;
}

// Opens the semaphore and learns its file. The name is looked at before and after the open: when
// both looks find the same file, that is the one opened, even if the service replaced it meanwhile.
PosixEvent* open_named(const std::string& name, EventKind kind) {
  const std::string file = std::string(SEMAPHORE_FOLDER) + name.substr(1);
  constexpr int ATTEMPTS = 3;
  for (int attempt = 1;; ++attempt) {
    const std::optional<FileIdentity> before = identity_of(file, "OpenEvent");
    sem_t* semaphore = sem_open(name.c_str(), 0);
    if (semaphore == SEM_FAILED) throw PlatformError("OpenEvent", errno);
    std::optional<FileIdentity> after;
    try {
      after = identity_of(file, "OpenEvent");
    } catch (...) {
      sem_close(semaphore);
      throw;
    }
    if (before && before == after) return new PosixEvent{semaphore, kind, file, *before};
    sem_close(semaphore);
    // The service is being stopped or started right now; the caller tries again later.
    if (attempt == ATTEMPTS) throw PlatformError("OpenEvent", EAGAIN);
  }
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
  return reinterpret_cast<Handle>(open_named(semaphore_name(name), kind));
}

std::uint32_t PosixNamedEvents::wait_for_single_object(Handle handle, std::uint32_t timeout_ms) {
  const PosixEvent& event = event_of(handle);
  // A Windows event lives as long as a handle to it, so the service's next start would signal it
  // again; here the next start makes a new semaphore, and the held one is as good as abandoned.
  // A commit signalled just before the service went is still given, once, before that.
  if (!still_named(event)) {
    if (event.kind == EventKind::manual_reset || !try_take(event.semaphore)) return WAIT_ABANDONED;
    drain(event.semaphore);
    return WAIT_OBJECT_0;
  }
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
  drain(event.semaphore);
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
