// The subscription registrar over the real event bus: what it subscribes, in which order the bus
// then calls, and that its clean-up releases exactly its own subscriptions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"
#include "quarvel_visualizer/presentation/coordinators/event_coordinator.hpp"

namespace {

namespace qa = quarvel_visualizer::application;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;
using qi::AppEvents;

// Collects the names of the callbacks in the order they ran. Each recorder captures `this`, so the
// object must not move while one is subscribed.
struct Calls {
  std::vector<std::string> seen;
  // Each call makes a separate callback. A case that needs the same one twice keeps it in a
  // variable and passes that again.
  qa::EventCallback<AppEvents::FILE_LOADED> recorder(const std::string& name) {
    return [this, name](const AppEvents::FILE_LOADED&) { seen.push_back(name); };
  }
};

void publish_load(qi::EventBus& bus) { bus.publish<AppEvents::FILE_LOADED>(std::string("a.mdb"), false); }

TEST(EventCoordinatorTest, RegistrationsAndCleanupsGiveTheCallsOfEachPublication) {
  // The steps are plain function pointers, so their lambdas can't capture anything and get all
  // they use as parameters.
  struct Case {
    const char* name;
    // Steps on the registrar `r`, with the callbacks a and b and the bus.
    void (*steps)(qp::EventCoordinator& r, qi::EventBus& bus, Calls& calls);
    std::vector<std::string> expected;  // calls of one publication after the steps
  };
  const std::vector<Case> cases = {
      {"nothing registered, cleaned up twice", [](qp::EventCoordinator& r, qi::EventBus&, Calls&) {
         r.cleanup();
         r.cleanup();
       }, {}},
      {"one pair registered twice runs twice", [](qp::EventCoordinator& r, qi::EventBus&, Calls& c) {
         const auto a = c.recorder("a");
         r.register_(a);
         r.register_(a);
       }, {"a", "a"}},
      {"the pair registered twice is released twice", [](qp::EventCoordinator& r, qi::EventBus&, Calls& c) {
         const auto a = c.recorder("a");
         r.register_(a);
         r.register_(a);
         // Two registrations of one callback need two releases; removing just one would leave a
         // single "a".
         r.cleanup();
       }, {}},
      {"a sequence keeps its order for one event", [](qp::EventCoordinator& r, qi::EventBus&, Calls& c) {
         // Registered as b before a, so the expected order can't come from sorting by name.
         r.register_many({qp::subscription(c.recorder("b")), qp::subscription(c.recorder("a"))});
       }, {"b", "a"}},
      {"a subscription removed by other means is passed over", [](qp::EventCoordinator& r, qi::EventBus& bus,
                                                                   Calls& c) {
         const auto a = c.recorder("a");
         r.register_many({qp::subscription(a), qp::subscription(c.recorder("b"))});
         // The bus no longer knows `a` when the clean-up reaches it. The clean-up must carry on
         // and still release b.
         bus.unsubscribe(a);
         r.cleanup();
       }, {}},
      {"the same callback subscribed elsewhere stays", [](qp::EventCoordinator& r, qi::EventBus& bus, Calls& c) {
         const auto a = c.recorder("a");
         // The bus now holds `a` twice, once from here and once from the registrar. The clean-up
         // takes away one, so one call is left.
         bus.subscribe(a);
         r.register_(a);
         r.cleanup();
       }, {"a"}},
      {"pairs registered after a clean-up go with the next", [](qp::EventCoordinator& r, qi::EventBus&,
                                                                Calls& c) {
         r.register_(c.recorder("a"));
         r.cleanup();
         r.register_(c.recorder("b"));
       }, {"b"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The bus is declared before the registrar that works on it, and so is destroyed after it.
    qi::EventBus bus;
    Calls calls;
    qp::EventCoordinator registrar(bus);
    test.steps(registrar, bus, calls);
    publish_load(bus);
    EXPECT_EQ(calls.seen, test.expected);
  }
}

TEST(EventCoordinatorTest, PairsOfDifferentEventsAreReleasedByOneCleanup) {
  qi::EventBus bus;
  qp::EventCoordinator registrar(bus);
  std::vector<std::string> seen;
  // The event is named explicitly because a bare lambda doesn't tell the template which event it
  // is for; the recorders above carry it in their type.
  registrar.register_many({
      qp::subscription<AppEvents::FILE_LOADED>([&](const AppEvents::FILE_LOADED& e) { seen.push_back(e.file_path); }),
      qp::subscription<AppEvents::FILE_UNLOADED>([&](const AppEvents::FILE_UNLOADED&) { seen.push_back("unloaded"); }),
  });
  // Asserted because the next two lines index both entries.
  ASSERT_EQ(registrar._subscriptions.size(), 2u);
  EXPECT_EQ(registrar._subscriptions[0].event_name, "FILE_LOADED");
  EXPECT_EQ(registrar._subscriptions[1].event_name, "FILE_UNLOADED");
  publish_load(bus);
  bus.publish<AppEvents::FILE_UNLOADED>();
  EXPECT_EQ(seen, (std::vector<std::string>{"a.mdb", "unloaded"}));

  registrar.cleanup();
  // Both events are published again after the clean-up, and the list must stay at the two lines
  // from before.
  publish_load(bus);
  bus.publish<AppEvents::FILE_UNLOADED>();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_TRUE(registrar._subscriptions.empty());
}

}  // namespace
