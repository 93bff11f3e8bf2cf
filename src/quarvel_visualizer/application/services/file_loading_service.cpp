#include "quarvel_visualizer/application/services/file_loading_service.hpp"

#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::application {

namespace {

// The wording of the use cases' own lines for the failures that they are told of as results.
constexpr const char* LOAD_FAILED = "Failed to load file %s: %s";
constexpr const char* REFRESH_FAILED = "Database refresh failed for %s: %s";
constexpr const char* LOAD_UNDONE = "Statistics of %s could not be read, load undone: %s";
constexpr const char* UNDO_FAILED = "Undoing the load of %s failed: %s";

support::Logger& logger() {
  return support::get_logger("quarvel_visualizer.application.services.file_loading_service");
}

// A container of the model with what it held: a reset empties it in place for every holder,
// so putting it back means filling it again.
template <class Container>
struct HeldContainer {
  std::shared_ptr<Container> container;
  Container contents;

  explicit HeldContainer(const std::shared_ptr<Container>& held)
      : container(held ? held : std::make_shared<Container>()), contents(*container) {}
  void put_back(std::shared_ptr<Container>& field) const {
    *container = contents;
    field = container;
  }
};

// The settings' list of databases; none without a store, or when the stored settings cannot be
// read, so that there is nothing to put back.
std::optional<std::vector<domain::FileEntry>> stored_file_entries(domain::IConfigRepository* settings) {
  if (!settings) return std::nullopt;
  try {
    return settings->load().file_entries;
  } catch (const domain::ConfigIoError&) {
    return std::nullopt;
  } catch (const domain::ConfigInvalidContentError&) {
    return std::nullopt;
  }
}

// What a load changes, taken before it: the model, the current file, the loaded files and the
// settings' list of databases; `undo` brings all of it back after a load that succeeded.
class LoadUndo {
 public:
  LoadUndo(domain::QuarvelAggregate& model, const std::string& file_path)
      : model_(model),
        file_path_(file_path),
        was_loaded_(repository().loaded_files().contains(file_path)),
        active_file_path_(repository().active_file_path()),
        current_file_path_(model.file_manager->current_file_path),
        file_type_(model.file_manager->file_type),
        hierarchy_(model.hierarchy_manager.data()),
        bid_conditions_(model.bid_conditions),
        bid_takeoffs_(model.bid_takeoffs),
        cdn_types_(model.cdn_types),
        projects_(model.projects),
        current_bid_uid_(model.current_bid_uid),
        current_bid_info_(model.current_bid_info),
        current_bid_file_path_(model.current_bid_file_path),
        pages_(model.page_selection.pages()),
        selected_pages_(model.page_selection.get_selected_pages()),
        file_entries_(stored_file_entries(model.file_manager->config_repository().get())) {}

  void undo() const {
    domain::IProjectRepository& files = repository();
    if (!was_loaded_) files.unload_file(file_path_);
    // A load of a loaded file only makes it active.
    if (support::has_text(active_file_path_) && files.active_file_path() != active_file_path_)
      files.load_file(*active_file_path_);
    if (const auto& settings = model_.file_manager->config_repository(); settings && file_entries_) {
      domain::Config config = settings->load();
      if (config.file_entries != *file_entries_) {
        config.file_entries = *file_entries_;
        settings->save(config);
      }
    }

    model_.file_manager->current_file_path = current_file_path_;
    model_.file_manager->file_type = file_type_;
    model_.hierarchy_manager.set_hierarchy(hierarchy_);
    bid_conditions_.put_back(model_.bid_conditions);
    bid_takeoffs_.put_back(model_.bid_takeoffs);
    cdn_types_.put_back(model_.cdn_types);
    projects_.put_back(model_.projects);
    model_.current_bid_uid = current_bid_uid_;
    model_.current_bid_info = current_bid_info_;
    model_.current_bid_file_path = current_bid_file_path_;
    model_.page_selection.set_pages(pages_);
    model_.page_selection.select_pages(selected_pages_);
  }

 private:
  domain::IProjectRepository& repository() const { return model_.file_manager->project_repository(); }

  domain::QuarvelAggregate& model_;
  std::string file_path_;
  bool was_loaded_;
  std::optional<std::string> active_file_path_;
  std::optional<std::string> current_file_path_;
  std::optional<std::string> file_type_;
  domain::MergedHierarchyPtr hierarchy_;
  HeldContainer<domain::BidConditions> bid_conditions_;
  HeldContainer<domain::BidTakeoffs> bid_takeoffs_;
  HeldContainer<domain::CdnTypes> cdn_types_;
  HeldContainer<domain::ProjectList> projects_;
  std::optional<std::string> current_bid_uid_;
  domain::BidInfo current_bid_info_;
  std::optional<std::string> current_bid_file_path_;
  domain::PageMap pages_;
  std::vector<std::string> selected_pages_;
  std::optional<std::vector<domain::FileEntry>> file_entries_;
};

domain::FileLoadResultDto failure(std::string error_message) {
  return {.success = false, .error_message = std::move(error_message)};
}

// The last component of a path by the Windows rules that the database paths follow: both slashes
// separate, and a leading drive ("C:") is not part of the name.
std::string file_name_of(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return std::string(path.substr(separator + 1));
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return std::string(path.substr(2));
  return std::string(path);
}

}  // namespace

FileLoadingService::FileLoadingService(domain::QuarvelAggregate& quarvel_model,
                                       ProjectOperationsService& operations_service,
                                       domain::ProjectDataService& data_service,
                                       std::shared_ptr<infrastructure::MdbParser> mdb_parser)
    : quarvel_model_(quarvel_model),
      operations_service_(operations_service),
      data_service_(data_service),
      mdb_parser_(std::move(mdb_parser)) {}

domain::FileLoadResultDto FileLoadingService::load_file(const std::string& file_path) {
  if (file_path.empty()) return failure("No file path provided");
  const LoadUndo before_load(quarvel_model_, file_path);
  bool loaded = false;
  try {
    loaded = operations_service_.load_file(file_path);
  } catch (const std::exception& error) {
    // The reader raises where the use cases would have logged a failure they were told of.
    logger().exception(LOAD_FAILED, file_path, error.what());
    throw;
  }
  if (!loaded) return failure("Failed to load file");
  // A database whose statistics cannot be read (a counted table missing, the file gone) is not
  // left loaded where no one reports it: the load is all or nothing.
  try {
    return _create_database_result(file_path, file_name_of(file_path));
  } catch (const std::exception& error) {
    logger().error(LOAD_UNDONE, file_path, error.what());
    try {
      before_load.undo();
    } catch (const std::exception& undo_error) {
      logger().error(UNDO_FAILED, file_path, undo_error.what());
    }
    return failure(error.what());
  }
}

domain::FileLoadResultDto FileLoadingService::unload_file(const std::optional<std::string>& file_path) {
  if (!operations_service_.unload_file(file_path)) return failure("Failed to unload file");
  return {.success = true};
}

domain::FileLoadResultDto FileLoadingService::refresh_database(const std::optional<std::string>& file_path) {
  bool refreshed = false;
  try {
    refreshed = operations_service_.refresh_database(file_path);
  } catch (const std::exception& error) {
    logger().exception(REFRESH_FAILED, current_or(file_path), error.what());
    throw;
  }
  if (!refreshed) return failure("Failed to refresh database");
  const std::string refreshed_path = current_or(file_path);
  return {.success = true, .file_path = refreshed_path, .file_name = file_name_of(refreshed_path)};
}

std::string FileLoadingService::current_or(const std::optional<std::string>& file_path) const {
  return support::has_text(file_path) ? *file_path : quarvel_model_.file_manager->current_file_path.value_or("");
}

domain::FileLoadResultDto FileLoadingService::_create_database_result(const std::string& file_path,
                                                                      const std::string& file_name) {
  return {.success = true,
          .file_path = file_path,
          .file_name = file_name,
          .stats = mdb_parser_->get_database_statistics(file_path)};
}

}  // namespace quarvel_visualizer::application
