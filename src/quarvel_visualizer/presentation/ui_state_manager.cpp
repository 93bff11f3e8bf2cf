/*
 * Keeps the current selection and two display settings as plain data; choosing a bid and choosing
 * a database each undo the other, while the settings follow the config only when they are read
 * again.
 */
#include "quarvel_visualizer/presentation/ui_state_manager.hpp"

namespace quarvel_visualizer::presentation {

UIStateManager::UIStateManager(domain::ConfigAggregate& config_model)
    : config_model(config_model), state{config_model.show_outlines(), config_model.color_mode()} {}

void UIStateManager::update_from_config() {
  state.show_outlines = config_model.show_outlines();
  state.color_mode = config_model.color_mode();
}

void UIStateManager::reset_selections() {
  selected_bid_uid.reset();
  // A new list, never an emptied one: a list read out earlier keeps its items.
  selected_page_uids = {};
  selected_file_path.reset();
}

void UIStateManager::update_page_selection(const std::vector<std::string>& page_uids) {
  selected_page_uids = page_uids;
}

// Passing the bid that is already selected clears the pages too, so a caller that wants pages
// selected has to set them after this call.
void UIStateManager::update_bid_selection(const std::optional<std::string>& bid_uid) {
  selected_bid_uid = bid_uid;
  selected_page_uids = {};
  _database_selected = false;
}

void UIStateManager::set_database_selected(bool selected, const std::optional<std::string>& file_path) {
  _database_selected = selected;
  if (!selected) return;
  selected_bid_uid.reset();
  selected_page_uids = {};
  selected_file_path = file_path;
}

}  // namespace quarvel_visualizer::presentation
