/*
 * Converts the settings records to and from JSON and edits the list of remembered files. Reading
 * starts from default values and converts members of an unexpected type instead of rejecting them.
 * Writing adds the members one after another, and ordered_json keeps that order in the output. The
 * edits find an entry by comparing its path as exact text.
 */
#include "quarvel_visualizer/domain/entities/config.hpp"

#include <algorithm>

namespace quarvel_visualizer::domain {

namespace {

using nlohmann::ordered_json;

// false, null, zero, and the empty string, array and object are false; everything else is true.
bool truth_value(const ordered_json& value) {
  // Numbers need cases of their own because empty() is false for every number, zero included. The
  // text "false" counts as true, as it is not empty.
  switch (value.type()) {
    case ordered_json::value_t::boolean:
      return value.get<bool>();
    case ordered_json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case ordered_json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case ordered_json::value_t::number_float:
      return value.get<double>() != 0.0;
    case ordered_json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
      return !value.empty();
    case ordered_json::value_t::binary:
      return !value.get_binary().empty();
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
      return false;
  }
  return false;
}

// A string as it is; any other value as its JSON text, which can never spell a colour mode.
std::string text_form(const ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Compact output on one line, with non-ASCII characters kept; the replace handler substitutes
  // invalid UTF-8, where the default handler would throw. The number 5 becomes "5" and null
  // becomes "null".
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

ordered_json FileEntry::to_dict() const {
  ordered_json out = ordered_json::object();
  out["file_path"] = file_path;
  out["is_checked"] = is_checked;
  return out;
}

FileEntry FileEntry::from_dict(const ordered_json& data) {
  FileEntry entry{.file_path = ""};
  if (auto it = data.find("file_path"); it != data.end()) entry.file_path = text_form(*it);
  if (auto it = data.find("is_checked"); it != data.end()) entry.is_checked = truth_value(*it);
  return entry;
}

ordered_json Config::to_dict() const {
  // Created explicitly as an array, so that a record without entries is written as [] and not as
  // null.
  ordered_json entries = ordered_json::array();
  for (const auto& entry : file_entries) entries.push_back(entry.to_dict());
  ordered_json out = ordered_json::object();
  out["show_outlines"] = show_outlines;
  out["color_mode"] = color_mode;
  out["file_entries"] = std::move(entries);
  return out;
}

Config Config::from_dict(const ordered_json& data) {
  Config config;
  if (!data.is_object()) return config;
  if (auto it = data.find("show_outlines"); it != data.end()) config.show_outlines = truth_value(*it);
  if (auto it = data.find("color_mode"); it != data.end()) config.color_mode = text_form(*it);
  if (auto it = data.find("file_entries"); it != data.end() && it->is_array()) {
    for (const auto& element : *it) {
      // The list ["a.db", {"file_path": "b.db", "is_checked": 0}] gives a checked "a.db" and an
      // unchecked "b.db". Repeated paths are kept here, unlike in add_file_entry.
      config.file_entries.push_back(element.is_object() ? FileEntry::from_dict(element)
                                                        : FileEntry{.file_path = text_form(element)});
    }
  }
  return config;
}

void Config::add_file_entry(const std::string& file_path, bool is_checked) {
  // Paths that differ only in case or in their separators count as different entries.
  const bool known = std::any_of(file_entries.begin(), file_entries.end(),
                                 [&](const FileEntry& entry) { return entry.file_path == file_path; });
  if (!known) file_entries.push_back(FileEntry{.file_path = file_path, .is_checked = is_checked});
}

void Config::update_file_checked_state(const std::string& file_path, bool is_checked) {
  // If a loaded list repeats a path, the later entries keep their old flag.
  auto it = std::find_if(file_entries.begin(), file_entries.end(),
                         [&](const FileEntry& entry) { return entry.file_path == file_path; });
  if (it != file_entries.end()) it->is_checked = is_checked;
}

}  // namespace quarvel_visualizer::domain
