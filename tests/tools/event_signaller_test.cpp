// The event signaller's command as a person runs it: exit codes and what it does to the events.

#include <gtest/gtest.h>

#include <string>

#include "common/service_events.hpp"
#include "common/test_env.hpp"

namespace {

std::string signaller() {
  return (qv_test::build_dir() / "bin" / "event_signaller").string();
}

TEST(EventSignallerCommand, ExitsWithZeroOneOrTwoLikeTheDatabaseWriter) {
  qv_test::ServiceEvents service;
  const std::string prefix = " --prefix " + qv_test::shell_quote(service.prefix()) + " ";
  const struct {
    std::string arguments;
    int exit_code;
  } steps[] = {
      {"", 2},
      {prefix + "restart", 2},
      {"--prefix", 2},
      {prefix + "commit", 1},  // the service is not running
      {prefix + "online", 1},
      {prefix + "stop", 0},    // nothing to remove is fine
      {prefix + "start", 0},
      {prefix + "start", 0},
      {prefix + "commit", 0},
      {prefix + "offline", 0},
      {prefix + "online", 0},
      {prefix + "stop", 0},
      {prefix + "commit", 1},
      {"--prefix a/b start", 1},  // not a semaphore name
  };
  for (const auto& step : steps) {
    const auto result = qv_test::run_command(signaller() + " " + step.arguments);
    EXPECT_EQ(result.exit_code, step.exit_code) << step.arguments << "\n" << result.errors;
    EXPECT_EQ(result.errors.empty(), step.exit_code == 0) << step.arguments;
  }
}

}  // namespace
