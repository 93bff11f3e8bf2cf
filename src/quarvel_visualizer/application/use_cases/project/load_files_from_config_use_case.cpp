/*
 * Reads the stored settings, picks the checked entries and passes their paths one by one to the
 * single-file load. Each path ends in one of two lists, loaded or failed; the first is returned,
 * the second only counted in the log. Because each load replaces the model's hierarchy with the
 * merged one, the files have to be loaded in turn.
 */
#include "quarvel_visualizer/application/use_cases/project/load_files_from_config_use_case.hpp"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quarvel_visualizer::application {

namespace {

constexpr const char* NO_CONFIG = "No config found or error loading config";
constexpr const char* NO_ENTRIES = "No file entries in config";
constexpr const char* NO_CHECKED = "No checked files to load from config";
constexpr const char* LOADING = "Loading %d checked files from config";
constexpr const char* MISSING = "File not found, will be kept in config as unchecked: %s";
constexpr const char* LOADED = "Loaded file from config: %s";
constexpr const char* LOAD_FAILED = "Failed to load file: %s";
constexpr const char* LOAD_ERROR = "Error loading file %s: %s";
constexpr const char* FAILED_COUNT = "Note: %d files failed to load (kept in config)";
constexpr const char* SUMMARY = "Loaded %d of %d checked files from config";

// A path that cannot be examined counts as missing. So does one holding a NUL character (a
// settings file edited by hand may have one): the system's file calls would stop there and
// examine another path, while no file has this one.
bool path_exists(const std::string& path) {
  // With an error_code, exists answers false for a path it cannot examine instead of throwing.
  std::error_code error;
  return !path.empty() && path.find('\0') == std::string::npos && std::filesystem::exists(path, error);
}

}  // namespace

LoadFilesFromConfigUseCase::LoadFilesFromConfigUseCase(
    LoadFileUseCase& load_file_use_case, std::shared_ptr<domain::IConfigRepository> config_repository,
    support::Logger* logger)
    : load_file_use_case_(load_file_use_case),
      config_repository_(std::move(config_repository)),
      logger_(logger
                  ? logger
                  : &support::get_logger(
                        "quarvel_visualizer.application.use_cases.project.load_files_from_config_use_case")) {
}

std::vector<std::string> LoadFilesFromConfigUseCase::execute() {
  domain::Config config;
  // Any exception from the repository is taken to mean that there are no settings, and is logged
  // as information only.
  try {
    config = config_repository_->load();
  } catch (...) {
    logger_->info(NO_CONFIG);
    return {};
  }
  if (config.file_entries.empty()) {
    logger_->info(NO_ENTRIES);
    return {};
  }
  // Gathered before the first load so that the total can be logged up front. Order and duplicates
  // are kept: a path listed twice is tried twice.
  std::vector<std::string> files_to_load;
  for (const auto& entry : config.file_entries) {
    if (entry.is_checked) files_to_load.push_back(entry.file_path);
  }
  if (files_to_load.empty()) {
    logger_->info(NO_CHECKED);
    return {};
  }
  logger_->info(LOADING, files_to_load.size());

  std::vector<std::string> successfully_loaded;
  std::vector<std::string> failed_files;
  for (const auto& path : files_to_load) {
    // Tested ahead of the load so that a missing file gets its own message; it still counts as
    // failed.
    if (!path_exists(path)) {
      logger_->warning(MISSING, path);
      failed_files.push_back(path);
      continue;
    }
    // The try block sits inside the loop, so an exception costs only the file that raised it. A
    // load that answers false is logged as a warning, one that throws with the text of its
    // exception.
    try {
      if (load_file_use_case_.execute(path)) {
        successfully_loaded.push_back(path);
        logger_->info(LOADED, path);
      } else {
        logger_->warning(LOAD_FAILED, path);
        failed_files.push_back(path);
      }
    } catch (...) {
      logger_->exception(LOAD_ERROR, path, support::exception_message(std::current_exception()));
      failed_files.push_back(path);
    }
  }
  // With five entries, four of them checked, one missing and one failing, the log reports 2 failed
  // files and then 2 of 4 loaded; unchecked entries are not counted.
  if (!failed_files.empty()) logger_->info(FAILED_COUNT, failed_files.size());
  logger_->info(SUMMARY, successfully_loaded.size(), files_to_load.size());
  return successfully_loaded;
}

}  // namespace quarvel_visualizer::application
