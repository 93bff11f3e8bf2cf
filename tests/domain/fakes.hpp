#pragma once

// Stand-ins for the two stores whose real implementations live in the infrastructure: the JSON
// settings store and the project repository. Each keeps to its interface's contract in memory.

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/domain/repositories/i_project_repository.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace qv_domain_test {

namespace qd = quarvel_visualizer::domain;

// A settings "file" held as a JSON document: none means no file. Failures are scripted.
class FakeConfigRepository : public qd::IConfigRepository {
 public:
  std::optional<nlohmann::ordered_json> document;
  std::exception_ptr load_error;  // thrown by load
  std::exception_ptr save_error;  // thrown by save, and so by reset
  int saves = 0;

  qd::Config load() override {
    if (load_error) std::rethrow_exception(load_error);
    if (!document) throw qd::ConfigNotFoundError(config_path().string());
    return qd::Config::from_dict(*document);
  }
  void save(const qd::Config& config) override {
    if (save_error) std::rethrow_exception(save_error);
    document = config.to_dict();
    ++saves;
  }
  qd::Config reset() override {
    qd::Config defaults;
    save(defaults);
    return defaults;
  }
  std::filesystem::path config_path() const override { return "/home/ann/.quarvel_visualizer/config.json"; }
};

// Loads every ".mdb" path, keeps them in load order, and moves the active file as the system's
// repository does. Every call is recorded.
class FakeProjectRepository : public qd::IProjectRepository {
 public:
  std::vector<std::string> calls;
  std::exception_ptr load_error;  // thrown by load_file

  qd::FileLoadDto load_file(const std::string& file_path) override {
    calls.push_back("load_file " + file_path);
    if (load_error) std::rethrow_exception(load_error);
    if (!file_path.ends_with(".mdb"))
      return {.success = false, .error_message = "Unsupported file extension"};
    if (!loaded_.contains(file_path))
      loaded_.insert_or_assign(file_path, qd::LoadedFileRecord{file_path, "mdb"});
    active_path_ = file_path;
    active_type_ = "mdb";
    return {.success = true, .file_type = "mdb"};
  }
  bool unload_file(const std::optional<std::string>& file_path) override {
    calls.push_back("unload_file " + file_path.value_or("None"));
    const std::optional<std::string> target =
        quarvel_visualizer::support::has_text(file_path) ? file_path : active_path_;
    if (!target || !loaded_.contains(*target)) return false;
    loaded_.erase(*target);
    if (target == active_path_) {
      active_path_ = loaded_.empty() ? std::nullopt : std::optional(loaded_.begin()->first);
      active_type_ = loaded_.empty() ? std::nullopt : std::optional<std::string>("mdb");
    }
    return true;
  }
  qd::BidLoadDto load_bid(const std::string& bid_uid, const std::optional<std::string>& file_path) override {
    calls.push_back("load_bid " + bid_uid + " " + file_path.value_or("None"));
    if (!file_path || !loaded_.contains(*file_path)) return {};
    active_path_ = file_path;
    active_type_ = "mdb";
    qd::BidLoadDto result;
    result.bid_pages.insert_or_assign("1", "Read from " + *file_path);
    return result;
  }
  qd::FileLoadDto refresh_database(const std::optional<std::string>& file_path) override {
    calls.push_back("refresh_database " + file_path.value_or("None"));
    if (!file_path || !loaded_.contains(*file_path)) {
      return {.success = false, .error_message = "File not found in loaded files: " + file_path.value_or("")};
    }
    return {.success = true, .file_type = "mdb"};
  }
  std::optional<std::string> active_file_path() const override { return active_path_; }
  std::optional<std::string> active_file_type() const override { return active_type_; }
  const qd::LoadedFiles& loaded_files() const override { return loaded_; }
  const qd::Hierarchy& current_hierarchy() const override { return hierarchy_; }

 private:
  qd::LoadedFiles loaded_;
  std::optional<std::string> active_path_;
  std::optional<std::string> active_type_;
  qd::Hierarchy hierarchy_;
};

// Installs a default-repository maker for one test and records what it was called with.
class ScopedRepositoryFactory {
 public:
  struct Call {
    quarvel_visualizer::support::Logger* logger;
    std::shared_ptr<qd::IConfigRepository> config_repository;
    std::shared_ptr<FakeProjectRepository> made;
  };

  ScopedRepositoryFactory() {
    qd::set_default_project_repository_factory(
        [this](quarvel_visualizer::support::Logger* logger, std::shared_ptr<qd::IConfigRepository> config) {
          auto made = std::make_shared<FakeProjectRepository>();
          calls.push_back({logger, std::move(config), made});
          return made;
        });
  }
  ~ScopedRepositoryFactory() { qd::set_default_project_repository_factory(nullptr); }
  ScopedRepositoryFactory(const ScopedRepositoryFactory&) = delete;
  ScopedRepositoryFactory& operator=(const ScopedRepositoryFactory&) = delete;

  std::vector<Call> calls;
};

}  // namespace qv_domain_test
