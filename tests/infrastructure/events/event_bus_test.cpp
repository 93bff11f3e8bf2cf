/*
 * Pins down the event bus's contract: which field lists a publication accepts, who is called and
 * in what order, and when two callbacks count as the same subscriber. The field lists are checked
 * by static assertions, the rest by tests that each build their own bus. Callbacks mostly append a
 * text to a Calls list, and comparing that whole list checks order, repetition and absence at
 * once. The callbacks hold references to the test's locals, so those must live as long as anything
 * is published; the free functions reach the list through function_calls instead.
 */
#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"

namespace qa = quarvel_visualizer::application;
namespace qi = quarvel_visualizer::infrastructure;
using qi::AppEvents;

namespace {

// True when publishing E with these field types compiles; nothing is called. It can answer false
// only if publish is constrained in its declaration, since an error inside its body would stop the
// build instead of failing the concept.
template <class E, class... Fields>
concept Publishable = requires(qa::IEventBus& bus, Fields&&... fields) {
  bus.publish<E>(std::forward<Fields>(fields)...);
};

// What a publication may be made of is checked when it is compiled.
static_assert(Publishable<AppEvents::FILE_LOADED>);
// Trailing fields may be left out when they have defaults: is_refresh is missing here and given on
// the next line. A finished record is accepted in place of its fields.
static_assert(Publishable<AppEvents::FILE_LOADED, std::string>);
static_assert(Publishable<AppEvents::FILE_LOADED, std::string, bool>);
static_assert(Publishable<AppEvents::FILE_LOADED, qi::FileLoadedEvent>);
static_assert(!Publishable<AppEvents::FILE_UNLOADED, std::string>);
// Both the setting and its value are required, so neither an empty list nor the setting alone may
// compile. Without these two refusals a forgotten value would go unnoticed.
static_assert(!Publishable<AppEvents::PREFERENCES_UPDATED>);
static_assert(!Publishable<AppEvents::PREFERENCES_UPDATED, std::string>);
static_assert(Publishable<AppEvents::PREFERENCES_UPDATED, std::string, bool>);
// The field has to be given even when there is nothing to pass: an explicit nullptr is accepted,
// leaving it out is not.
static_assert(!Publishable<AppEvents::NATIVE_SCENE_UPDATED>);
static_assert(Publishable<AppEvents::NATIVE_SCENE_UPDATED, std::nullptr_t>);
// The catalogue's entries are the record types, and records of different types never compare.
static_assert(std::is_same_v<AppEvents::FILE_SELECTED, qi::FileSelectedEvent>);
static_assert(!std::equality_comparable_with<qi::FileLoadedEvent, qi::FileSelectedEvent>);

using Calls = std::vector<std::string>;

// The list is captured by reference and must outlive the callback, while the name is copied. Two
// calls with the same arguments give two different subscribers; only copies of one result are
// equal.
qa::EventCallback<qi::FileLoadedEvent> recorder(Calls& calls, std::string name) {
  return [&calls, name](const qi::FileLoadedEvent& e) { calls.push_back(name + ":" + e.file_path); };
}

// Subscribing twice means being called twice, and one unsubscribe removes one entry. From a, b, a
// the first a goes, leaving b, a; removing the last match instead would leave a, b, which the
// second expectation would catch.
TEST(EventBus, CallsSubscribersInOrderAndUnsubscribesTheFirstMatch) {
  qi::EventBus bus;
  Calls calls;
  const auto a = recorder(calls, "a");
  const auto b = recorder(calls, "b");
  bus.subscribe<AppEvents::FILE_LOADED>(a);
  bus.subscribe<AppEvents::FILE_LOADED>(b);
  bus.subscribe<AppEvents::FILE_LOADED>(a);
  bus.publish<AppEvents::FILE_LOADED>(std::string("x.mdb"));
  EXPECT_EQ(calls, (Calls{"a:x.mdb", "b:x.mdb", "a:x.mdb"}));

  calls.clear();
  bus.unsubscribe<AppEvents::FILE_LOADED>(a);
  bus.publish<AppEvents::FILE_LOADED>(std::string("y.mdb"));
  EXPECT_EQ(calls, (Calls{"b:y.mdb", "a:y.mdb"}));

  // A copy is the same subscriber; the same lambda wrapped anew is not.
  calls.clear();
  // Neither of these two calls finds a match: the first passes a newly wrapped lambda, the second
  // a type that has no subscribers. Both must pass quietly and leave b, a in place, so that only
  // the copy of b below removes something.
  bus.unsubscribe<AppEvents::FILE_LOADED>(recorder(calls, "b"));
  bus.unsubscribe<AppEvents::FILE_SELECTED>([](const qi::FileSelectedEvent&) {});
  auto copy_of_b = b;
  bus.unsubscribe<AppEvents::FILE_LOADED>(copy_of_b);
  bus.publish<AppEvents::FILE_LOADED>(std::string("z.mdb"));
  EXPECT_EQ(calls, (Calls{"a:z.mdb"}));

  // The last one gone, the type starts again with a new list.
  calls.clear();
  bus.unsubscribe<AppEvents::FILE_LOADED>(a);
  // The call before this one removed the last entry, so this one finds no subscriber and must do
  // nothing.
  bus.unsubscribe<AppEvents::FILE_LOADED>(a);
  bus.publish<AppEvents::FILE_LOADED>(std::string("gone.mdb"));
  EXPECT_TRUE(calls.empty());
  bus.subscribe<AppEvents::FILE_LOADED>(b);
  bus.publish<AppEvents::FILE_LOADED>(std::string("back.mdb"));
  EXPECT_EQ(calls, (Calls{"b:back.mdb"}));
}

// A receiver whose operations are wrapped anew each time they are handed to the bus, as a
// component does that subscribes in one place and unsubscribes in another.
struct Receiver {
  // A pointer to the list lets two receivers write to the same log, where their names keep them
  // apart.
  Calls* calls;
  std::string name;
  void on_loaded(const qi::FileLoadedEvent& e) { calls->push_back(name + ".loaded:" + e.file_path); }
  // Differs from on_loaded in being const and in returning a value, so that wrapping both kinds of
  // member function is covered.
  bool on_checked(const qi::FileLoadedEvent& e) const {
    calls->push_back(name + ".checked:" + e.file_path);
    return true;
  }
  // Built anew at each call from the object's address and the member function, which together
  // identify the subscriber. The receiver must stay alive and in place while it is subscribed.
  qa::EventCallback<qi::FileLoadedEvent> loaded_handler() { return {this, &Receiver::on_loaded}; }
  qa::EventCallback<qi::FileLoadedEvent> checked_handler() const { return {this, &Receiver::on_checked}; }
};

// A plain function cannot capture anything, so the test lends it the list through this pointer. It
// must be set before either function is called.
Calls* function_calls = nullptr;
void free_function(const qi::FileLoadedEvent& e) {
  function_calls->push_back("function:" + e.file_path);
}
void other_free_function(const qi::FileLoadedEvent& e) {
  function_calls->push_back("other function:" + e.file_path);
}

TEST(EventBus, AnOperationOfAReceiverOrAFunctionIsOneSubscriberHoweverOftenWrapped) {
  qi::EventBus bus;
  Calls calls;
  function_calls = &calls;
  // Two receivers of one type with the same operations, so that a comparison looking only at the
  // member function would remove the wrong entry.
  Receiver r{&calls, "r"}, s{&calls, "s"};
  bus.subscribe<AppEvents::FILE_LOADED>(r.loaded_handler());
  bus.subscribe<AppEvents::FILE_LOADED>(r.checked_handler());
  bus.subscribe<AppEvents::FILE_LOADED>(s.loaded_handler());
  bus.subscribe<AppEvents::FILE_LOADED>(&free_function);
  bus.subscribe<AppEvents::FILE_LOADED>(&other_free_function);
  // Wrapped in a closure, an operation is a subscriber of its own.
  const qa::EventCallback<qi::FileLoadedEvent> closure = [&](const qi::FileLoadedEvent& e) {
    r.on_loaded(e);
  };
  bus.subscribe<AppEvents::FILE_LOADED>(closure);

  // Each step is an action and the calls expected from the publication after it. The steps build
  // on each other, so their order matters: the first only records the starting state, and each
  // later list lacks what has been removed so far. The second attempt to remove r.loaded_handler()
  // changes nothing, although the closure still calls r.on_loaded.
  const std::vector<std::pair<std::function<void()>, Calls>> steps = {
      {[] {}, {"r.loaded:x", "r.checked:x", "s.loaded:x", "function:x", "other function:x", "r.loaded:x"}},
      // The same operation of another receiver stays.
      {[&] { bus.unsubscribe<AppEvents::FILE_LOADED>(s.loaded_handler()); },
       {"r.loaded:x", "r.checked:x", "function:x", "other function:x", "r.loaded:x"}},
      // Another operation of the same receiver stays, and so does the closure.
      {[&] { bus.unsubscribe<AppEvents::FILE_LOADED>(r.loaded_handler()); },
       {"r.checked:x", "function:x", "other function:x", "r.loaded:x"}},
      {[&] { bus.unsubscribe<AppEvents::FILE_LOADED>(r.checked_handler()); },
       {"function:x", "other function:x", "r.loaded:x"}},
      {[&] { bus.unsubscribe<AppEvents::FILE_LOADED>(&free_function); }, {"other function:x", "r.loaded:x"}},
      {[&] { bus.unsubscribe<AppEvents::FILE_LOADED>(r.loaded_handler()); },
       {"other function:x", "r.loaded:x"}},
      {[&] { bus.unsubscribe<AppEvents::FILE_LOADED>(closure); }, {"other function:x"}},
      {[&] {
         // Subscribed as &other_free_function and removed here through an explicit callback made
         // from the bare name. Both wrap the same function pointer, so they match.
         bus.unsubscribe<AppEvents::FILE_LOADED>(qa::EventCallback<qi::FileLoadedEvent>(other_free_function));
       },
       {}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Adds the step's index to a failure message, as all steps share the same expectation line.
    SCOPED_TRACE(i);
    steps[i].first();
    // Clearing comes after the action and before the publication, so the list holds the calls of
    // this step alone.
    calls.clear();
    bus.publish<AppEvents::FILE_LOADED>(std::string("x"));
    EXPECT_EQ(calls, steps[i].second);
  }
  // The list is local to this test, so the global must not go on pointing at it.
  function_calls = nullptr;
}

TEST(EventBus, EverySubscriberGetsTheOneRecordWithDefaultsFilledIn) {
  qi::EventBus bus;
  // Addresses show whether both subscribers were given the same object. They are only compared,
  // never followed; the contents are checked on the copies in values.
  std::vector<const qi::FileLoadedEvent*> seen;
  std::vector<qi::FileLoadedEvent> values;
  const qa::EventCallback<qi::FileLoadedEvent> keep = [&](const qi::FileLoadedEvent& e) {
    seen.push_back(&e);
    values.push_back(e);
  };
  bus.subscribe<AppEvents::FILE_LOADED>(keep);
  bus.subscribe<AppEvents::FILE_LOADED>(keep);
  bus.publish<AppEvents::FILE_LOADED>(std::string("C:\\jobs\\a.mdb"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  // Only the path was published, so false is the record's own default for is_refresh.
  EXPECT_EQ(values[0], (qi::FileLoadedEvent{"C:\\jobs\\a.mdb", false}));

  values.clear();
  // A finished record passes through with its fields unchanged, including the flag that differs
  // from the default.
  bus.publish<AppEvents::FILE_LOADED>(qi::FileLoadedEvent{.file_path = "b.mdb", .is_refresh = true});
  EXPECT_EQ(values[0], (qi::FileLoadedEvent{"b.mdb", true}));

  int quit_calls = 0;
  bus.subscribe<AppEvents::APPLICATION_QUIT_REQUESTED>(
      [&](const qi::ApplicationQuitRequestedEvent&) { ++quit_calls; });
  bus.publish<AppEvents::APPLICATION_QUIT_REQUESTED>();
  EXPECT_EQ(quit_calls, 1);
}

// A catalogue entry is the record type itself, so either spelling reaches the same subscribers.
// One subscription is made by type and published by entry, the other the reverse. The unloaded
// event has no subscriber and must leave no trace.
TEST(EventBus, SubscriptionsAreKeptApartByRecordType) {
  qi::EventBus bus;
  Calls calls;
  bus.subscribe<qi::FileLoadedEvent>(recorder(calls, "loaded"));
  bus.subscribe<AppEvents::FILE_SELECTED>(
      [&](const qi::FileSelectedEvent& e) { calls.push_back("selected:" + e.file_path.value_or("None")); });
  bus.publish<qi::FileSelectedEvent>(std::string("s.mdb"), std::nullopt, true);
  bus.publish<AppEvents::FILE_LOADED>(std::string("l.mdb"));
  bus.publish<AppEvents::FILE_UNLOADED>();
  EXPECT_EQ(calls, (Calls{"selected:s.mdb", "loaded:l.mdb"}));
}

// A record type of the test's own: the bus works the same for any, and this one counts how often
// it is made.
struct CountedEvent {
  // Counts constructions from a pointer only. The implicit copy constructor does not touch the
  // counter, so copies would not show up in made.
  explicit CountedEvent(int* made) { ++*made; }
};

// With nobody subscribed the arguments are never turned into a record, so made stays 0. Two
// entries then share one record: made is 1 while calls is 2.
TEST(EventBus, MakesTheRecordOnlyWhenSomeoneListensAndOnlyOnce) {
  qi::EventBus bus;
  int made = 0;
  bus.publish<CountedEvent>(&made);
  EXPECT_EQ(made, 0);

  int calls = 0;
  const qa::EventCallback<CountedEvent> listener = [&](const CountedEvent&) { ++calls; };
  bus.subscribe<CountedEvent>(listener);
  bus.subscribe<CountedEvent>(listener);
  bus.publish<CountedEvent>(&made);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(calls, 2);

  // The listener was subscribed twice, so it takes two calls to remove it. With both gone the type
  // counts as unheard again, and made stays at 1.
  bus.unsubscribe<CountedEvent>(listener);
  bus.unsubscribe<CountedEvent>(listener);
  bus.publish<CountedEvent>(&made);
  EXPECT_EQ(made, 1);
}

// Changes made during a delivery take effect from the next one. In publication "1" the first
// subscriber removes later and adds added, yet later is still called and added is not. Publication
// "2" then reaches first and added.
TEST(EventBus, DeliversToTheSubscribersOfThePublicationsStart) {
  qi::EventBus bus;
  Calls calls;
  const auto later = recorder(calls, "later");
  const auto added = recorder(calls, "added");
  const qa::EventCallback<qi::FileLoadedEvent> first = [&](const qi::FileLoadedEvent& e) {
    calls.push_back("first:" + e.file_path);
    // Restricted to the first publication; otherwise "2" would subscribe added once more.
    if (e.file_path == "1") {
      bus.unsubscribe<AppEvents::FILE_LOADED>(later);
      bus.subscribe<AppEvents::FILE_LOADED>(added);
    }
  };
  bus.subscribe<AppEvents::FILE_LOADED>(first);
  bus.subscribe<AppEvents::FILE_LOADED>(later);
  bus.publish<AppEvents::FILE_LOADED>(std::string("1"));
  EXPECT_EQ(calls, (Calls{"first:1", "later:1"}));

  calls.clear();
  bus.publish<AppEvents::FILE_LOADED>(std::string("2"));
  EXPECT_EQ(calls, (Calls{"first:2", "added:2"}));
}

// Delivery is immediate and not queued: the preferences event published inside the first callback
// reaches both of its subscribers before loaded-2 runs. A queue would put loaded-2 second in the
// list.
TEST(EventBus, ANestedPublicationEndsBeforeTheNextSubscriberIsCalled) {
  qi::EventBus bus;
  Calls calls;
  bus.subscribe<AppEvents::FILE_LOADED>([&](const qi::FileLoadedEvent&) {
    calls.push_back("loaded-1");
    bus.publish<AppEvents::PREFERENCES_UPDATED>(std::string("color_mode"), std::string("Solid"));
  });
  bus.subscribe<AppEvents::FILE_LOADED>([&](const qi::FileLoadedEvent&) { calls.push_back("loaded-2"); });
  for (const char* name : {"prefs-1", "prefs-2"})
    bus.subscribe<AppEvents::PREFERENCES_UPDATED>([&calls, name](const qi::PreferencesUpdatedEvent& e) {
      // The value can hold several types, and std::get throws if it is not a string, so this also
      // checks that the type arrives unchanged.
      calls.push_back(std::string(name) + ":" + e.setting + "=" + std::get<std::string>(e.value));
    });
  bus.publish<AppEvents::FILE_LOADED>();
  EXPECT_EQ(calls, (Calls{"loaded-1", "prefs-1:color_mode=Solid", "prefs-2:color_mode=Solid", "loaded-2"}));
}

TEST(EventBus, ASubscribersErrorEndsTheDeliveryAndReachesThePublisher) {
  qi::EventBus bus;
  Calls calls;
  bus.subscribe<AppEvents::FILE_LOADED>(recorder(calls, "one"));
  bus.subscribe<AppEvents::FILE_LOADED>([&](const qi::FileLoadedEvent& e) {
    // Logged before the throw, so the list proves that the second subscriber was reached. The
    // missing "three:a" then shows that delivery stopped there.
    calls.push_back("two:" + e.file_path);
    if (e.file_path == "a") throw std::runtime_error("viewer gone");
  });
  bus.subscribe<AppEvents::FILE_LOADED>(recorder(calls, "three"));
  try {
    bus.publish<AppEvents::FILE_LOADED>(std::string("a"));
    // Reached only if publish returns normally, which would mean the bus had swallowed the
    // exception.
    ADD_FAILURE() << "the error did not reach the publisher";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "viewer gone");
  }
  EXPECT_EQ(calls, (Calls{"one:a", "two:a"}));

  // All three stay subscribed.
  calls.clear();
  // The throwing subscriber lets "b" through, so a full list shows that the exception neither
  // removed anyone nor left the bus unable to deliver.
  bus.publish<AppEvents::FILE_LOADED>(std::string("b"));
  EXPECT_EQ(calls, (Calls{"one:b", "two:b", "three:b"}));
}

}  // namespace
