// The service container: instances before singletons, singletons built once and rebuilt after a
// failure or a null, the not-found error, the wiring faults, and the order of destruction.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quarvel_visualizer/application/service_container.hpp"

namespace qa = quarvel_visualizer::application;

namespace {

// The id tells which factory or instance an object came from.
struct Widget {
  int id = 0;
};

// Never registered; it serves only to ask for an entry under the wrong type.
struct Other {};

// What one case does to a fresh container and what it must observe afterwards.
struct ContainerCase {
  const char* name;
  // The counter starts at 0 for each case, and a case's factories report their runs through it.
  std::function<void(qa::ServiceContainer&, int& factory_calls)> check;
};

std::shared_ptr<Widget> widget(int id) { return std::make_shared<Widget>(Widget{id}); }

// The counter is captured by reference and must outlive the factory; the id is copied.
qa::ServiceContainer::Factory<Widget> counting_factory(int& calls, int id) {
  return [&calls, id] {
    ++calls;
    return widget(id);
  };
}

const ContainerCase kCases[] = {
    {"an instance hides a singleton of the same name",
     [](qa::ServiceContainer& c, int& calls) {
       // The instance wins although the singleton is registered after it, and the hidden factory
       // never runs.
       c.register_instance("a", widget(1));
       c.register_singleton<Widget>("a", counting_factory(calls, 2));
       EXPECT_EQ(c.get<Widget>("a")->id, 1);
       EXPECT_EQ(calls, 0);
     }},
    {"a singleton is built once and shared",
     [](qa::ServiceContainer& c, int& calls) {
       c.register_singleton<Widget>("a", counting_factory(calls, 1));
       // Registering alone must not run the factory; the first get does.
       EXPECT_EQ(calls, 0);
       const auto first = c.get<Widget>("a");
       EXPECT_EQ(first, c.get<Widget>("a"));
       EXPECT_EQ(calls, 1);
     }},
    {"a second factory drops what the first built",
     [](qa::ServiceContainer& c, int& calls) {
       c.register_singleton<Widget>("a", counting_factory(calls, 1));
       const auto first = c.get<Widget>("a");
       // The old widget stays alive through `first`, so the new one cannot reuse its address and
       // the pointer comparison below is reliable.
       c.register_singleton<Widget>("a", counting_factory(calls, 2));
       const auto second = c.get<Widget>("a");
       EXPECT_NE(first, second);
       EXPECT_EQ(second->id, 2);
       EXPECT_EQ(calls, 2);
     }},
    {"a factory that fails is called again, and its object is then kept",
     [](qa::ServiceContainer& c, int& calls) {
       // The count rises before the throw, so the total of 2 is one failed and one successful run;
       // the further get must return the stored object.
       c.register_singleton<Widget>("a", [&calls]() -> std::shared_ptr<Widget> {
         if (++calls == 1) throw std::runtime_error("first build fails");
         return widget(7);
       });
       try {
         c.get<Widget>("a");
         // Reached only when get returns normally, so a swallowed exception fails the test.
         ADD_FAILURE() << "the factory's error did not leave get";
       } catch (const std::runtime_error& error) {
         EXPECT_STREQ(error.what(), "first build fails");
       }
       const auto built = c.get<Widget>("a");
       EXPECT_EQ(built, c.get<Widget>("a"));
       EXPECT_EQ(calls, 2);
     }},
    {"a factory that gives null is called on every get",
     [](qa::ServiceContainer& c, int& calls) {
       c.register_singleton<Widget>("a", [&calls]() -> std::shared_ptr<Widget> {
         ++calls;
         return nullptr;
       });
       // A null result does not count as built, so two gets mean two runs.
       EXPECT_EQ(c.get<Widget>("a"), nullptr);
       EXPECT_EQ(c.get<Widget>("a"), nullptr);
       EXPECT_EQ(calls, 2);
     }},
    {"a null instance is registered and returned as null",
     [](qa::ServiceContainer& c, int&) {
       c.register_instance<Widget>("a", nullptr);
       // Tells a name registered with null from an unknown name, for which get throws.
       EXPECT_TRUE(c.contains("a"));
       EXPECT_EQ(c.get<Widget>("a"), nullptr);
     }},
    {"an unknown name is not found and leaves the container unchanged",
     [](qa::ServiceContainer& c, int&) {
       try {
         c.get<Widget>("missing");
         // Catching the standard base class shows that callers can handle the error without
         // knowing the container's own type; the cast then checks that the more specific type was
         // thrown.
         ADD_FAILURE() << "no error";
       } catch (const std::out_of_range& error) {
         EXPECT_STREQ(error.what(), "Service 'missing' not found");
         EXPECT_NE(dynamic_cast<const qa::ServiceNotFoundError*>(&error), nullptr);
       }
       // The failed lookup must not leave an entry behind, so the name stays absent and a second
       // get fails in the same way.
       EXPECT_FALSE(c.contains("missing"));
       EXPECT_THROW(c.get<Widget>("missing"), qa::ServiceNotFoundError);
     }},
    {"a factory may build its collaborators through the container",
     [](qa::ServiceContainer& c, int& calls) {
       c.register_singleton<Widget>("inner", counting_factory(calls, 1));
       // The outer factory adds 1 to the inner widget's id, giving 2. Only the inner factory
       // counts its runs, hence the single call.
       c.register_singleton<Widget>("outer", [&c] { return widget(c.get<Widget>("inner")->id + 1); });
       EXPECT_EQ(c.get<Widget>("outer")->id, 2);
       EXPECT_EQ(calls, 1);
     }},
    {"asking for another type is a wiring fault",
     [](qa::ServiceContainer& c, int& calls) {
       c.register_instance("a", widget(1));
       c.register_singleton<Widget>("b", counting_factory(calls, 1));
       // Both a ready instance and an unbuilt singleton refuse the wrong type, and the singleton
       // does so before its factory runs.
       EXPECT_THROW(c.get<Other>("a"), std::logic_error);
       EXPECT_THROW(c.get<Other>("b"), std::logic_error);
       EXPECT_EQ(calls, 0);
     }},
    {"a factory that asks for its own key is a wiring fault, and the entry stays unbuilt",
     [](qa::ServiceContainer& c, int& calls) {
       // The entries ask for each other: a needs b, which needs a again. Only a's factory counts,
       // so 2 calls for two gets mean that the nested request was refused without running it
       // again, and that the failed build was not remembered.
       c.register_singleton<Widget>("a", [&c, &calls] {
         ++calls;
         return c.get<Widget>("b");
       });
       c.register_singleton<Widget>("b", [&c] { return c.get<Widget>("a"); });
       EXPECT_THROW(c.get<Widget>("a"), std::logic_error);
       EXPECT_THROW(c.get<Widget>("a"), std::logic_error);
       EXPECT_EQ(calls, 2);
     }},
    {"a singleton is never built on another thread",
     [](qa::ServiceContainer& c, int& calls) {
       c.register_singleton<Widget>("a", counting_factory(calls, 1));
       bool refused = false;
       // The exception is caught inside the thread, since one leaving it would end the program.
       // Joining before `refused` is read makes a plain bool sufficient.
       std::thread([&] {
         try {
           c.get<Widget>("a");
         } catch (const std::logic_error&) {
           refused = true;
         }
       }).join();
       EXPECT_TRUE(refused);
       EXPECT_EQ(calls, 0);
       // The refusal leaves the entry usable, and the thread running the test can still build it.
       EXPECT_EQ(c.get<Widget>("a")->id, 1);
     }},
};

// Each case gets a container and counter of its own, so cases cannot affect each other; the trace
// adds the case's name to a failure message.
TEST(ServiceContainerTest, RegistersLooksUpAndBuildsAsTheTableSays) {
  for (const ContainerCase& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    qa::ServiceContainer container;
    int factory_calls = 0;
    test_case.check(container, factory_calls);
  }
}

// Records its own destruction, so that the order of a container's teardown can be read back.
struct Tracked {
  // Keeps a reference to the log, which must therefore outlive the object.
  Tracked(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Tracked() { log_.push_back(name_); }
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(ServiceContainerTest, DestroysItsObjectsInReverseOrderOfRegistration) {
  // Declared outside the inner block, so it outlives the container and can be read after the
  // teardown.
  std::vector<std::string> destroyed;
  {
    qa::ServiceContainer container;
    container.register_instance("model", std::make_shared<Tracked>(destroyed, "model"));
    container.register_singleton<Tracked>(
        "parser", [&] { return std::make_shared<Tracked>(destroyed, "parser"); });
    container.register_singleton<Tracked>("service", [&] {
      // The result is dropped; the call only makes the parser get built while the service is being
      // built.
      container.get<Tracked>("parser");
      return std::make_shared<Tracked>(destroyed, "service");
    });
    container.register_instance("controller", std::make_shared<Tracked>(destroyed, "controller"));
    container.register_singleton<Tracked>(
        "never_built", [&] { return std::make_shared<Tracked>(destroyed, "never_built"); });
    // Builds the service and, through it, the parser. The last singleton is never asked for, so it
    // leaves no entry in the log.
    container.get<Tracked>("service");
    EXPECT_TRUE(destroyed.empty());
  }
  // The controller object exists before the service and the parser are built, yet goes first: the
  // order of registration decides, not that of construction.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"controller", "service", "parser", "model"}));
}

}  // namespace
