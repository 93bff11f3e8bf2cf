#pragma once

// Plays the takeoff application's companion service towards the change monitor: the commit event
// and the status event are POSIX named semaphores "/" + prefix + name, as the program's event
// layer maps "Global\NAME". The program itself only opens them; this creates and signals them.

#include <stdexcept>
#include <string>
#include <string_view>

namespace event_signaller {

inline constexpr std::string_view COMMIT_EVENT = "QUARVELMdbCommit";
inline constexpr std::string_view STATUS_EVENT = "QUARVELRealtimeStatus";

// A semaphore call that failed, with the system's error number.
class Error : public std::runtime_error {
 public:
  Error(const std::string& what, int error_code);
  int error_code() const { return error_code_; }

 private:
  int error_code_;
};

// Creates both events (owner read and write only) where they are missing, and sets the status.
void start(const std::string& prefix = {});
// Signals one committed change; throws Error (ENOENT) when the service was not started.
void commit(const std::string& prefix = {});
// Sets or resets the status event; throws Error (ENOENT) when the service was not started.
void online(const std::string& prefix = {});
void offline(const std::string& prefix = {});
// Resets the status, then removes both names; a missing one is no error, so this also clears
// events left behind by a crash. A monitor that still holds them finds them gone and waits for
// the events of the next start.
void stop(const std::string& prefix = {});

}  // namespace event_signaller
