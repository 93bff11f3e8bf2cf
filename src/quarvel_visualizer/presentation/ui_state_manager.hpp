#pragma once

// What the user has selected at the moment (one database, or one bid and some of its pages) and
// the two display preferences as last read from the settings. One manager per main window; the
// menu controller, the UI coordination and the file commands all read and change that one object
// on the GUI thread. It checks nothing, logs nothing and calls nothing but the settings' two reads.

#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"

namespace quarvel_visualizer::presentation {

struct UIState {
  bool show_outlines;
  std::string color_mode;  // as the settings give it; not validated here
};

class UIStateManager {
 public:
  // `config_model` must outlive the manager; `state` is read from it at once.
  explicit UIStateManager(domain::ConfigAggregate& config_model);

  // Re-reads show_outlines, then color_mode, into the same `state` record.
  void update_from_config();
  // No bid, no pages, no file path; the database flag stays as it is.
  void reset_selections();
  // Keeps a copy of `page_uids`, duplicates and order included.
  void update_page_selection(const std::vector<std::string>& page_uids);
  // The bid (none when the tree selection became empty), no pages, and no database selected;
  // the file path stays.
  void update_bid_selection(const std::optional<std::string>& bid_uid);
  // Stores the flag; only a true flag also clears bid and pages and takes `file_path`.
  void set_database_selected(bool selected, const std::optional<std::string>& file_path = std::nullopt);
  bool is_database_selected() const { return _database_selected; }

  domain::ConfigAggregate& config_model;
  UIState state;
  std::optional<std::string> selected_bid_uid;
  std::vector<std::string> selected_page_uids;
  // Written directly by the UI coordination as well; no operation here reads it.
  std::optional<std::string> selected_file_path;

 private:
  bool _database_selected = false;
};

}  // namespace quarvel_visualizer::presentation
