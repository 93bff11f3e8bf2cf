// event_signaller [--prefix PREFIX] start|commit|online|offline|stop: plays the takeoff
// application's companion service towards the change monitor (see event_signaller.hpp).

#include <iostream>
#include <string>
#include <string_view>

#include "event_signaller/event_signaller.hpp"

namespace {

constexpr int exit_failure = 1;
constexpr int exit_bad_input = 2;

int usage() {
  std::cerr << "usage: event_signaller [--prefix PREFIX] start|commit|online|offline|stop\n";
  return exit_bad_input;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  int next = 1;
  // With the program name counted, the prefix form has four arguments and its command sits in
  // argv[3]; the plain form has two and uses argv[1].
  if (argc == 4 && std::string_view(argv[1]) == "--prefix") {
    prefix = argv[2];
    next = 3;
  } else if (argc != 2) {
    return usage();
  }
  const std::string_view command = argv[next];
  // Default arguments do not carry over to a function pointer, so the prefix is passed even when
  // it is empty. The pointer stays null for an unknown command, which ends in the usage text and
  // exit code 2.
  void (*action)(const std::string&) = nullptr;
  if (command == "start") action = event_signaller::start;
  if (command == "commit") action = event_signaller::commit;
  if (command == "online") action = event_signaller::online;
  if (command == "offline") action = event_signaller::offline;
  if (command == "stop") action = event_signaller::stop;
  if (!action) return usage();
  try {
    // A commit before any start throws here and ends in exit code 1.
    action(prefix);
  } catch (const std::exception& e) {
    std::cerr << "event_signaller: " << e.what() << "\n";
    return exit_failure;
  }
  return 0;
}
