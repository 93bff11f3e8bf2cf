#pragma once

#include <optional>
#include <string>

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"

namespace quarvel_visualizer::application {

// Where the display preferences change while the program runs: each operation stores the new
// value through the settings (which save at once) and then announces it as PREFERENCES_UPDATED,
// so that a subscriber reading the settings already sees it. It caches nothing and logs nothing.
class PreferencesService {
 public:
  PreferencesService(domain::ConfigAggregate& config_model, IEventBus& event_bus)
      : config_model(config_model), event_bus(event_bus) {}

  // Stores `value`, or without one the opposite of the current flag, announces
  // ("show_outlines", flag) and returns the flag. A failed save is thrown and nothing announced.
  bool toggle_outlines(std::optional<bool> value = std::nullopt);
  // Stores and announces ("color_mode", mode), even when it is the mode in force, and returns it.
  // A mode the settings refuse (case counts) changes and announces nothing; the mode in force is
  // returned. A failed save is thrown.
  std::string set_color_mode(const std::string& color_mode);
  std::string set_solid_colors() { return set_color_mode("Solid"); }
  std::string set_grayscale_colors() { return set_color_mode("Solid Grayscale"); }
  std::string set_quarvel_colors() { return set_color_mode("QUARVEL"); }
  // Puts every setting back to its default, the remembered databases included, and announces
  // ("all", "reset"); never fails because of the settings file.
  void reset_preferences();

  domain::ConfigAggregate& config_model;
  IEventBus& event_bus;
};

}  // namespace quarvel_visualizer::application
