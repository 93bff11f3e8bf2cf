/*
 * Signals a commit event and an on/off status through named POSIX semaphores whose names share a
 * prefix. start creates both and turns the status on, commit adds one count per call, online and
 * offline switch the status, and stop turns it off and removes the names. commit, online and
 * offline open without creating, so they throw Error when the semaphore does not exist.
 */
#include "event_signaller/event_signaller.hpp"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>
#include <cstring>

namespace event_signaller {

namespace {

std::string semaphore_name(const std::string& prefix, std::string_view event) {
  return "/" + prefix + std::string(event);
}

// An open semaphore, closed when it goes.
class Semaphore {
 public:
  // Creates the semaphore when `create` is set and it does not exist.
  Semaphore(const std::string& name, bool create)
      : name_(name), semaphore_(create ? sem_open(name.c_str(), O_CREAT, 0600, 0) : sem_open(name.c_str(), 0)) {
    // A throw here means the destructor does not run, so sem_close never receives SEM_FAILED.
    if (semaphore_ == SEM_FAILED) throw Error("cannot open " + name_, errno);
  }
  ~Semaphore() { sem_close(semaphore_); }
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  int count() const {
    int value = 0;
    if (sem_getvalue(semaphore_, &value) != 0) throw Error("cannot read " + name_, errno);
    return value;
  }
  void post() {
    if (sem_post(semaphore_) != 0) throw Error("cannot signal " + name_, errno);
  }
  // Takes every count, so that the event reads as reset.
  void drain() {
    for (;;) {
      if (sem_trywait(semaphore_) == 0 || errno == EINTR) continue;
      if (errno == EAGAIN) return;
      throw Error("cannot reset " + name_, errno);
    }
  }

 private:
  std::string name_;
  sem_t* semaphore_;
};

void set_status(const std::string& prefix, bool create, bool on) {
  Semaphore status(semaphore_name(prefix, STATUS_EVENT), create);
  if (on) {
    // Posting only at zero keeps repeated calls from piling up counts.
    if (status.count() == 0) status.post();
  } else {
    status.drain();
  }
}

}  // namespace

Error::Error(const std::string& what, int error_code)
    : std::runtime_error(what + ": " + std::strerror(error_code)), error_code_(error_code) {}

void start(const std::string& prefix) {
  // Opened only to create it; an existing semaphore keeps its counts.
  Semaphore commit_event(semaphore_name(prefix, COMMIT_EVENT), true);
  set_status(prefix, true, true);
}

void commit(const std::string& prefix) {
  Semaphore(semaphore_name(prefix, COMMIT_EVENT), false).post();
}

void online(const std::string& prefix) {
  set_status(prefix, false, true);
}

void offline(const std::string& prefix) {
  set_status(prefix, false, false);
}

void stop(const std::string& prefix) {
  try {
    // Done before unlinking, because a process that already has the semaphore open still reads its
    // count after the name is gone.
    offline(prefix);
  } catch (const Error& e) {
    if (e.error_code() != ENOENT) throw;
  }
  for (std::string_view event : {COMMIT_EVENT, STATUS_EVENT}) {
    const std::string name = semaphore_name(prefix, event);
    if (sem_unlink(name.c_str()) != 0 && errno != ENOENT) throw Error("cannot remove " + name, errno);
  }
}

}  // namespace event_signaller
