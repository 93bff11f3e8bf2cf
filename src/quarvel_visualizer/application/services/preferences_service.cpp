/*
 * Writes a preference to the settings and then publishes its key with the new value, a bool for
 * the outline flag and text for the colour mode and the reset marker.
 */
#include "quarvel_visualizer/application/services/preferences_service.hpp"

#include <stdexcept>

#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"

namespace quarvel_visualizer::application {

using infrastructure::AppEvents;
using infrastructure::PreferenceValue;

bool PreferencesService::toggle_outlines(std::optional<bool> value) {
  // An explicit value wins, even one equal to the stored flag, and is still stored and published.
  const bool flag = value.value_or(!config_model.show_outlines());
  config_model.set_show_outlines(flag);
  event_bus.publish<AppEvents::PREFERENCES_UPDATED>(std::string("show_outlines"), PreferenceValue(flag));
  return flag;
}

std::string PreferencesService::set_color_mode(const std::string& color_mode) {
  // Whoever raises the refusal, the settings or a subscriber, the answer is the mode in force.
  try {
    config_model.set_color_mode(color_mode);
    event_bus.publish<AppEvents::PREFERENCES_UPDATED>(std::string("color_mode"), PreferenceValue(color_mode));
    return color_mode;
  } catch (const std::invalid_argument&) {
    // Read back, not remembered: if the exception came out of publish, the new mode is already
    // stored and is the answer.
    return config_model.color_mode();
  }
}

void PreferencesService::reset_preferences() {
  config_model.reset_config();
  event_bus.publish<AppEvents::PREFERENCES_UPDATED>(std::string("all"), PreferenceValue(std::string("reset")));
}

}  // namespace quarvel_visualizer::application
