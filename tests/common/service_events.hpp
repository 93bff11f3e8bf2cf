#pragma once

// The takeoff application's companion service, played by the event signaller on named events of
// this test's own: each ServiceEvents has a prefix no other test (or test process) uses, removes
// what a crashed run may have left under it, and removes its events when it goes.

#include <string>

namespace qv_test {

class ServiceEvents {
 public:
  ServiceEvents();
  ~ServiceEvents();
  ServiceEvents(const ServiceEvents&) = delete;
  ServiceEvents& operator=(const ServiceEvents&) = delete;

  // What the program's event layer is given to find these events.
  const std::string& prefix() const { return prefix_; }

  void start() const;
  void commit() const;
  void online() const;
  void offline() const;
  void stop() const;

 private:
  std::string prefix_;
};

}  // namespace qv_test
