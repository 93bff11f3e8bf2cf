#pragma once

// A project repository over databases held in memory, for the cases that the real reader cannot
// easily be made to show (a read that raises half-way through a list, a changed database between
// two calls). It keeps to the repository's contract: load order, the active file, the merged tree.

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "quarvel_visualizer/domain/entities/page.hpp"
#include "quarvel_visualizer/domain/repositories/i_project_repository.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace qv_app_test {

namespace qd = quarvel_visualizer::domain;

// One bid's data, its pages built from the takeoffs as the repository builds them. Each takeoff
// is (uid, page uid).
inline qd::BidLoadDto bid_data(const std::vector<std::string>& condition_uids,
                               const std::vector<std::pair<std::string, std::string>>& takeoffs,
                               const qd::BidPages& pages) {
  qd::BidLoadDto out;
  qd::ConditionRecord area;
  area.Type = 1;
  for (const auto& uid : condition_uids) out.bid_conditions->insert_or_assign(uid, area);
  for (const auto& [uid, page] : takeoffs) {
    auto takeoff = std::make_shared<qd::TakeoffRecord>();
    takeoff->UID = uid;
    takeoff->BidConditionUID = condition_uids.empty() ? "" : condition_uids.front();
    takeoff->BidPageUID = page;
    out.bid_takeoffs->push_back(takeoff);
  }
  out.bid_pages = pages;
  out.pages = qd::build_pages_from_bid_data(out.bid_pages, *out.bid_takeoffs);
  return out;
}

// A database's tree with one project holding bids of these uids, each named "Bid " + uid.
inline qd::LoadedFileEntry database(const std::string& path, const std::vector<std::string>& bid_uids) {
  auto project = std::make_shared<qd::ProjectEntry>();
  project->name = "Project of " + path;
  for (const auto& uid : bid_uids) {
    auto bid = std::make_shared<qd::BidSummary>();
    bid->uid = uid;
    bid->name = "Bid " + uid;
    project->bids.push_back(bid);
  }
  qd::LoadedFileEntry entry;
  entry.file_path = path;
  entry.file_type = "mdb";
  entry.bid_projects = std::make_shared<qd::ProjectMap>(qd::ProjectMap{{"P-" + path, project}});
  entry.orphan_bids = std::make_shared<qd::BidList>();
  entry.display_name = path;
  return entry;
}

class FakeProjectRepository : public qd::IProjectRepository {
 public:
  // What a read of a path finds; reading a path that is not here raises, as the driver does for
  // a file it cannot open.
  std::map<std::string, qd::LoadedFileEntry> disk;
  std::map<std::string, std::map<std::string, qd::BidLoadDto>> bids;  // path, bid uid
  std::vector<std::string> calls;
  // A bid read of this path raises, as the reader does when the database cannot be read.
  std::optional<std::string> unreadable_bids_of;

  qd::FileLoadDto load_file(const std::string& file_path) override {
    calls.push_back("load_file " + file_path);
    std::string lower = file_path;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.ends_with(".mdb") && !lower.ends_with(".accdb"))
      return {.success = false, .error_message = "Unsupported file extension"};
    if (!loaded_.contains(file_path)) {
      if (!disk.contains(file_path)) throw std::runtime_error("Could not open " + file_path);
      loaded_.insert_or_assign(file_path, qd::LoadedFileRecord{.file_path = file_path, .file_type = "mdb"});
      rebuild();
    }
    active_ = file_path;
    return {.success = true, .file_type = "mdb", .hierarchy = hierarchy_.data()};
  }

  bool unload_file(const std::optional<std::string>& file_path) override {
    calls.push_back("unload_file " + file_path.value_or("None"));
    const auto target = quarvel_visualizer::support::has_text(file_path) ? file_path : active_;
    if (!target || !loaded_.contains(*target)) return false;
    loaded_.erase(*target);
    if (target == active_)
      active_ = loaded_.empty() ? std::nullopt : std::optional<std::string>(loaded_.begin()->first);
    rebuild();
    return true;
  }

  qd::BidLoadDto load_bid(const std::string& bid_uid, const std::optional<std::string>& file_path) override {
    calls.push_back("load_bid " + bid_uid + " " + file_path.value_or("None"));
    if (!file_path || !loaded_.contains(*file_path)) return {};
    active_ = file_path;
    if (file_path == unreadable_bids_of) throw std::runtime_error("Could not read the bid of " + *file_path);
    const auto& of_file = bids[*file_path];
    const auto it = of_file.find(bid_uid);
    return it == of_file.end() ? qd::BidLoadDto{} : it->second;
  }

  qd::FileLoadDto refresh_database(const std::optional<std::string>& file_path) override {
    calls.push_back("refresh_database " + file_path.value_or("None"));
    if (!file_path || !loaded_.contains(*file_path))
      return {.success = false, .error_message = "File not found in loaded files: " + file_path.value_or("")};
    rebuild();
    return {.success = true, .file_type = "mdb", .hierarchy = hierarchy_.data()};
  }

  std::optional<std::string> active_file_path() const override { return active_; }
  std::optional<std::string> active_file_type() const override {
    return active_ ? std::optional<std::string>("mdb") : std::nullopt;
  }
  const qd::LoadedFiles& loaded_files() const override { return loaded_; }
  const qd::Hierarchy& current_hierarchy() const override { return hierarchy_; }

 private:
  void rebuild() {
    if (loaded_.empty()) {
      hierarchy_.set(nullptr);
      return;
    }
    auto merged = std::make_shared<qd::MergedHierarchy>();
    merged->loaded_files.emplace();
    for (const auto& [path, record] : loaded_) merged->loaded_files->push_back(disk.at(path));
    hierarchy_.set(merged);
  }

  qd::LoadedFiles loaded_;
  std::optional<std::string> active_;
  qd::Hierarchy hierarchy_;
};

}  // namespace qv_app_test
