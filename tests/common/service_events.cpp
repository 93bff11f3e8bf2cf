/*
 * Passes each call to the event signaller under a prefix made once per object, and stops that
 * prefix both before first use and at the end.
 */
#include "common/service_events.hpp"

#include <unistd.h>

#include <atomic>

#include "event_signaller/event_signaller.hpp"

namespace qv_test {

namespace {

// The counter keeps objects of one process apart: pid 1234 gives qvt1234_0_, then qvt1234_1_.
std::string fresh_prefix() {
  static std::atomic<int> next{0};
  return "qvt" + std::to_string(getpid()) + "_" + std::to_string(next++) + "_";
}

}  // namespace

ServiceEvents::ServiceEvents() : prefix_(fresh_prefix()) {
  event_signaller::stop(prefix_);
}

ServiceEvents::~ServiceEvents() {
  // An exception leaving a destructor would terminate the test process.
  try {
    event_signaller::stop(prefix_);
  } catch (...) {
    // Left behind; the next test process with this pid removes them at its start.
  }
}

void ServiceEvents::start() const {
  event_signaller::start(prefix_);
}
void ServiceEvents::commit() const {
  event_signaller::commit(prefix_);
}
void ServiceEvents::online() const {
  event_signaller::online(prefix_);
}
void ServiceEvents::offline() const {
  event_signaller::offline(prefix_);
}
void ServiceEvents::stop() const {
  event_signaller::stop(prefix_);
}

}  // namespace qv_test
