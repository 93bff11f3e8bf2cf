// The preferences service over the real settings store: each change is in the settings file
// before it is announced, a refused colour mode changes and announces nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "common/test_env.hpp"
#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;

namespace {

// An announcement as "setting=value".
std::string announced(const qi::PreferencesUpdatedEvent& event) {
  const std::string value = std::visit(
      [](const auto& v) -> std::string {
        // The lambda is compiled once for each type the variant can hold. The choice has to be
        // made at compile time, because a bool cannot be joined to text as the other branch does.
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, bool>) {
          return v ? "true" : "false";
        } else {
          // The quotes keep a text apart from a switch: the text "true" would not look like the
          // value true.
          return '"' + v + '"';
        }
      },
      event.value);
  return event.setting + "=" + value;
}

// Everything a preferences change touches, with a settings file of its own. The members depend on
// those above them, so their order matters.
struct Preferences {
  qv_test::TempDir dir;
  std::shared_ptr<qi::JsonConfigRepository> settings =
      std::make_shared<qi::JsonConfigRepository>(dir / "config.json");
  qd::ConfigAggregate config_model{settings};
  qi::EventBus bus;
  qa::PreferencesService service{config_model, bus};
  std::vector<std::string> announcements;
  // What the subscriber read of the settings when each announcement came.
  std::vector<std::string> modes_seen;

  explicit Preferences(bool subscribed) {
    // A remembered database gives the reset something to forget. It is saved through the model,
    // not the service, and before anyone subscribes, so it leaves no announcement.
    config_model.config().file_entries = {{"/jobs/North.mdb", true}};
    config_model.save_config();
    // Without a subscriber the service must still store and save.
    if (!subscribed) return;
    bus.subscribe<qi::AppEvents::PREFERENCES_UPDATED>([this](const qi::PreferencesUpdatedEvent& event) {
      announcements.push_back(announced(event));
      // Read inside the handler, so it shows whether the model already held the new mode when the
      // announcement came.
      modes_seen.push_back(config_model.color_mode());
    });
  }
};

TEST(PreferencesService, StoresSavesThenAnnouncesEachChange) {
  using Service = qa::PreferencesService;
  // Each step starts from the state the step before it left. A toggle without argument flips the
  // value; with one it sets it, and announces even when nothing changes. Mode names are
  // case-sensitive: "solid" is refused, and the call returns the mode still in force, "Solid". The
  // reset makes one announcement for everything, not one for each setting.
  const struct {
    const char* step;
    std::function<std::string(Service&)> run;
    std::string result;
    std::vector<std::string> announcements;
    bool show_outlines;
    std::string color_mode;
  } steps[] = {
      {"toggle", [](Service& s) { return s.toggle_outlines() ? "true" : "false"; }, "false", {"show_outlines=false"},
       false, "Solid Grayscale"},
      {"toggle again", [](Service& s) { return s.toggle_outlines() ? "true" : "false"; }, "true",
       {"show_outlines=true"}, true, "Solid Grayscale"},
      {"outlines on while on", [](Service& s) { return s.toggle_outlines(true) ? "true" : "false"; }, "true",
       {"show_outlines=true"}, true, "Solid Grayscale"},
      {"Solid", [](Service& s) { return s.set_color_mode("Solid"); }, "Solid", {"color_mode=\"Solid\""}, true,
       "Solid"},
      {"Solid while Solid", [](Service& s) { return s.set_color_mode("Solid"); }, "Solid", {"color_mode=\"Solid\""},
       true, "Solid"},
      {"solid", [](Service& s) { return s.set_color_mode("solid"); }, "Solid", {}, true, "Solid"},
      {"empty mode", [](Service& s) { return s.set_color_mode(""); }, "Solid", {}, true, "Solid"},
      {"QUARVEL colours", [](Service& s) { return s.set_quarvel_colors(); }, "QUARVEL", {"color_mode=\"QUARVEL\""},
       true, "QUARVEL"},
      {"grayscale colours", [](Service& s) { return s.set_grayscale_colors(); }, "Solid Grayscale",
       {"color_mode=\"Solid Grayscale\""}, true, "Solid Grayscale"},
      {"solid colours", [](Service& s) { return s.set_solid_colors(); }, "Solid", {"color_mode=\"Solid\""}, true,
       "Solid"},
      {"outlines off", [](Service& s) { return s.toggle_outlines(false) ? "true" : "false"; }, "false",
       {"show_outlines=false"}, false, "Solid"},
      {"reset", [](Service& s) { s.reset_preferences(); return std::string(); }, "", {"all=\"reset\""}, true,
       "Solid Grayscale"},
  };
  for (const bool subscribed : {true, false}) {
    // A new object for each pass, so the second also starts from the default settings.
    Preferences p(subscribed);
    for (const auto& step : steps) {
      p.announcements.clear();
      EXPECT_EQ(step.run(p.service), step.result) << step.step;
      if (subscribed) {
        EXPECT_EQ(p.announcements, step.announcements) << step.step;
        // Passes trivially for a refused mode, which leaves the list empty; the comparison above
        // already covers that case.
        for (const auto& mode : p.modes_seen) EXPECT_EQ(mode, p.config_model.color_mode()) << step.step;
      }
      p.modes_seen.clear();
      EXPECT_EQ(p.config_model.show_outlines(), step.show_outlines) << step.step;
      EXPECT_EQ(p.config_model.color_mode(), step.color_mode) << step.step;
      // Asks the repository again instead of trusting the model, so a change kept only in memory
      // would fail here.
      const qd::Config saved = p.settings->load();
      EXPECT_EQ(saved.show_outlines, step.show_outlines) << step.step;
      EXPECT_EQ(saved.color_mode, step.color_mode) << step.step;
    }
    // Holds only because the reset is the last step.
    EXPECT_TRUE(p.settings->load().file_entries.empty()) << "the reset forgets the remembered databases";
  }
}

TEST(PreferencesService, AFailedSaveReachesTheCallerUnannouncedExceptInTheReset) {
  qv_test::TempDir dir;
  // A plain file stands where the settings folder should be, so no save can succeed, whatever
  // rights the user running the test has.
  qv_test::write_file(dir / "not a folder", "");
  auto settings = std::make_shared<qi::JsonConfigRepository>(dir / "not a folder" / "config.json");
  qd::ConfigAggregate config_model{settings};
  qi::EventBus bus;
  std::vector<std::string> announcements;
  bus.subscribe<qi::AppEvents::PREFERENCES_UPDATED>(
      [&](const qi::PreferencesUpdatedEvent& event) { announcements.push_back(announced(event)); });
  qa::PreferencesService service{config_model, bus};

  // The value changes first, then the save throws, and the announcement after it is not reached.
  // Outlines start as on, so this toggle turns them off in memory.
  EXPECT_THROW(service.toggle_outlines(), std::exception);
  EXPECT_FALSE(config_model.show_outlines()) << "the new value stays in memory";
  EXPECT_THROW(service.set_quarvel_colors(), std::exception);
  EXPECT_EQ(config_model.color_mode(), "QUARVEL");
  EXPECT_TRUE(announcements.empty());
  // The same save cannot work here either, yet the reset returns normally and announces itself.
  service.reset_preferences();
  EXPECT_EQ(announcements, (std::vector<std::string>{"all=\"reset\""}));
  EXPECT_TRUE(config_model.show_outlines());
}

TEST(PreferencesService, ASubscriberRefusingTheModeLeavesTheNewModeInForce) {
  // Leaves out the recording subscriber, so the throwing one below is alone on the bus.
  Preferences p(false);
  p.bus.subscribe<qi::AppEvents::PREFERENCES_UPDATED>(
      [](const qi::PreferencesUpdatedEvent&) { throw std::invalid_argument("not now"); });
  // The subscriber throws std::invalid_argument, but the call returns the new mode instead of
  // passing the exception on.
  EXPECT_EQ(p.service.set_color_mode("QUARVEL"), "QUARVEL");
  // The same exception does get through here, so callers of the two methods face different
  // behaviour when a subscriber throws.
  EXPECT_THROW(p.service.toggle_outlines(), std::invalid_argument);
}

}  // namespace
