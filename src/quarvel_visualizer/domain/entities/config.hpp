#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel_visualizer::domain {

// One remembered takeoff database. The path is kept exactly as it was chosen.
struct FileEntry {
  std::string file_path;
  bool is_checked = true;  // to be opened again at start-up

  // {"file_path", "is_checked"}, in that order.
  nlohmann::ordered_json to_dict() const;
  // Read tolerantly: a missing "file_path" gives the empty text, a missing "is_checked" true;
  // other JSON types are converted (truth value, text form) and unknown members ignored.
  static FileEntry from_dict(const nlohmann::ordered_json& data);

  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// The display preferences and the remembered databases: the content of the settings file. The
// record enforces nothing; the settings aggregate validates the colour mode.
struct Config {
  bool show_outlines = true;
  std::string color_mode = "Solid Grayscale";
  std::vector<FileEntry> file_entries{};

  // {"show_outlines", "color_mode", "file_entries"}, in that order, and nothing else.
  nlohmann::ordered_json to_dict() const;
  // Starts from the defaults and takes what `data` holds of the three members; anything that is
  // not a JSON object, and a "file_entries" that is not an array, leave the defaults. An element
  // of "file_entries" that is not an object is the path of a checked entry.
  static Config from_dict(const nlohmann::ordered_json& data);

  // Appends a new entry unless one has exactly that path; an existing entry keeps its flag.
  void add_file_entry(const std::string& file_path, bool is_checked = true);
  // Sets the flag of the first entry with exactly that path; nothing happens without one.
  void update_file_checked_state(const std::string& file_path, bool is_checked);

  friend bool operator==(const Config&, const Config&) = default;
};

}  // namespace quarvel_visualizer::domain
