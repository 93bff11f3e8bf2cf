// The POSIX stand-in for named system events, against the event signaller playing the service.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "common/service_events.hpp"
#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"

namespace qi = quarvel_visualizer::infrastructure;

namespace {

constexpr std::uint32_t ACCESS = qi::SYNCHRONIZE | qi::EVENT_MODIFY_STATE;
const std::string COMMIT = "Global\\QUARVELMdbCommit";
const std::string STATUS = "Global\\QUARVELRealtimeStatus";

TEST(PosixNamedEvents, MapsTheGlobalNamespaceToASemaphoreNameWithThePrefix) {
  const struct {
    std::string prefix, event, semaphore;
  } cases[] = {
      {"", "Global\\QUARVELMdbCommit", "/QUARVELMdbCommit"},
      {"t1_", "Global\\QUARVELRealtimeStatus", "/t1_QUARVELRealtimeStatus"},
      {"", "QUARVELMdbCommit", "/QUARVELMdbCommit"},
      {"", "Local\\Other", "/Local\\Other"},
      {"", "Global\\", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(qi::PosixNamedEvents(c.prefix).semaphore_name(c.event), c.semaphore) << c.event;
}

TEST(PosixNamedEvents, OpeningAnEventNobodyCreatedFailsWithNoSuchFile) {
  qv_test::ServiceEvents service;
  qi::PosixNamedEvents events(service.prefix());
  try {
    events.open_event(ACCESS, false, COMMIT, qi::EventKind::auto_reset);
    FAIL() << "opened an event the service never created";
  } catch (const qi::PlatformError& e) {
    EXPECT_EQ(e.error_code(), ENOENT);
  }
}

TEST(PosixNamedEvents, ACommitWakesOneWaitHoweverOftenItWasSignalled) {
  qv_test::ServiceEvents service;
  service.start();
  qi::PosixNamedEvents events(service.prefix());
  const auto commit = events.open_event(ACCESS, false, COMMIT, qi::EventKind::auto_reset);
  EXPECT_EQ(events.wait_for_single_object(commit, 0), qi::WAIT_TIMEOUT);
  EXPECT_EQ(events.wait_for_single_object(commit, 20), qi::WAIT_TIMEOUT);
  for (int i = 0; i < 3; ++i) service.commit();
  EXPECT_EQ(events.wait_for_single_object(commit, 1000), qi::WAIT_OBJECT_0);
  EXPECT_EQ(events.wait_for_single_object(commit, 0), qi::WAIT_TIMEOUT);
  service.commit();
  EXPECT_EQ(events.wait_for_single_object(commit, 0), qi::WAIT_OBJECT_0);
  EXPECT_EQ(events.wait_for_single_object(commit, 0), qi::WAIT_TIMEOUT);
  events.close_handle(commit);
}

TEST(PosixNamedEvents, AWaitingThreadWakesAtTheCommit) {
  qv_test::ServiceEvents service;
  service.start();
  qi::PosixNamedEvents events(service.prefix());
  const auto commit = events.open_event(ACCESS, false, COMMIT, qi::EventKind::auto_reset);
  std::uint32_t result = 0;
  std::thread waiter([&] { result = events.wait_for_single_object(commit, 60'000); });
  service.commit();
  waiter.join();
  EXPECT_EQ(result, qi::WAIT_OBJECT_0);
  events.close_handle(commit);
}

TEST(PosixNamedEvents, LookingAtTheStatusNeverChangesIt) {
  qv_test::ServiceEvents service;
  service.start();
  qi::PosixNamedEvents events(service.prefix());
  const auto status = events.open_event(ACCESS, false, STATUS, qi::EventKind::manual_reset);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(events.wait_for_single_object(status, 0), qi::WAIT_OBJECT_0);
  EXPECT_EQ(events.wait_for_single_object(status, 100), qi::WAIT_OBJECT_0);
  EXPECT_EQ(events.wait_for_single_object(status, 0), qi::WAIT_OBJECT_0);
  service.offline();
  EXPECT_EQ(events.wait_for_single_object(status, 0), qi::WAIT_TIMEOUT);
  EXPECT_EQ(events.wait_for_single_object(status, 20), qi::WAIT_TIMEOUT);
  service.online();
  service.online();
  EXPECT_EQ(events.wait_for_single_object(status, 0), qi::WAIT_OBJECT_0);
  service.offline();
  EXPECT_EQ(events.wait_for_single_object(status, 0), qi::WAIT_TIMEOUT);
  events.close_handle(status);
}

// The service's stop removes the names and its next start makes new events under them: the
// events opened before are abandoned from the stop on, whatever their state, and a new open
// reaches the new ones. A commit signalled before the stop and not yet waited for is given first,
// once, so that it is not lost with the service.
TEST(PosixNamedEvents, AnEventOfAServiceThatStoppedIsAbandoned) {
  for (const bool started_again : {false, true}) {
    qv_test::ServiceEvents service;
    service.start();
    qi::PosixNamedEvents events(service.prefix());
    const auto commit = events.open_event(ACCESS, false, COMMIT, qi::EventKind::auto_reset);
    const auto status = events.open_event(ACCESS, false, STATUS, qi::EventKind::manual_reset);
    EXPECT_EQ(events.wait_for_single_object(commit, 0), qi::WAIT_TIMEOUT) << started_again;
    EXPECT_EQ(events.wait_for_single_object(status, 0), qi::WAIT_OBJECT_0) << started_again;
    service.commit();
    service.stop();
    if (started_again) {
      service.start();
      service.commit();
    } else {
      EXPECT_THROW(events.open_event(ACCESS, false, STATUS, qi::EventKind::manual_reset), qi::PlatformError);
    }
    EXPECT_EQ(events.wait_for_single_object(commit, 0), qi::WAIT_OBJECT_0) << started_again;
    for (const std::uint32_t timeout_ms : {0u, 20u}) {
      EXPECT_EQ(events.wait_for_single_object(commit, timeout_ms), qi::WAIT_ABANDONED) << started_again;
      EXPECT_EQ(events.wait_for_single_object(status, timeout_ms), qi::WAIT_ABANDONED) << started_again;
    }
    events.close_handle(commit);
    events.close_handle(status);
    if (started_again) {
      const auto new_commit = events.open_event(ACCESS, false, COMMIT, qi::EventKind::auto_reset);
      EXPECT_EQ(events.wait_for_single_object(new_commit, 0), qi::WAIT_OBJECT_0);
      events.close_handle(new_commit);
    }
  }
}

}  // namespace
