/*
 * Keeps the takeoff databases that are loaded, one record per path, and hands out a merged
 * hierarchy built from all of them. A load picks a parser by file type, stores the parse result as
 * a record, makes the file active, rebuilds the merge and then notes the file in the settings. An
 * unload reverses this, but writes the settings first. Records and returned results share their
 * maps through shared pointers, so emptying a map on unload reaches its other holders, whereas a
 * refresh swaps pointers. Bids can be read, and a database refreshed, only for a path that is
 * already loaded.
 */
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "quarvel_visualizer/domain/entities/page.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::infrastructure {

namespace {

using support::has_text;

// Templates for the logger: callers must pass the arguments in the order of the placeholders.
constexpr std::string_view LOG_FILE_PARSED = "MDB file parsed: %s (projects=%d, bids=%d)";
constexpr std::string_view LOG_BID_DATA_LOADED =
    "Bid data loaded for %s (bid_uid=%s, takeoffs=%d, conditions=%d)";
constexpr std::string_view LOG_LOAD_FAILED = "Load failed for %s: %s";
constexpr std::string_view LOG_ALREADY_LOADED = "File already loaded: %s";
constexpr std::string_view LOG_MERGED = "Merged hierarchy rebuilt with %d files";
constexpr std::string_view LOG_UNLOADING = "Unloading file %s";
constexpr std::string_view LOG_BID_PATH_REQUIRED = "file_path is required for load_bid (bid_uid=%s)";
constexpr std::string_view LOG_FILE_NOT_LOADED = "File not loaded: %s (bid_uid=%s)";
constexpr std::string_view LOG_NO_BID_PARSER = "MDB parser not available for bid data";

// These texts go both to the log and into the error_message that the caller receives.
constexpr std::string_view UNSUPPORTED_EXTENSION = "Unsupported file extension";
constexpr std::string_view FILE_NOT_FOUND = "File not found";
constexpr std::string_view REFRESH_PATH_REQUIRED = "file_path is required for refresh_database";
constexpr std::string_view NOT_IN_LOADED_FILES = "File not found in loaded files: ";
constexpr std::string_view NO_MDB_PARSER = "MDB parser not available";

// Bid reads and refreshes always go to the takeoff database parser, whatever type was recorded.
const std::string MDB_TYPE(MdbFileParser::FILE_TYPE);

// Sets only the flag and the message; the other members keep their defaults, so callers must test
// success before using them.
domain::FileLoadDto refusal(std::string message) {
  return domain::FileLoadDto{.success = false, .error_message = std::move(message)};
}

// Joins both parts into one real number so that times can be compared directly: 1700000000 s and
// 250000000 ns give 1700000000.25.
double seconds_since_epoch(std::int64_t seconds, std::uint32_t nanoseconds) {
  return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

// Same unit and epoch as the file times, so a record that falls back to the current time still
// sorts correctly among the others.
double now_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count();
}

// The file's birth time where the file system records one, else its last modification; the
// current time for a path that cannot be queried (it does not exist).
double creation_time_of(const std::string& path) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return now_seconds();
  // Asking for the birth time does not guarantee it: the returned mask tells whether the file
  // system supplied one, so it is tested before stx_btime is read.
  if (info.stx_mask & STATX_BTIME) return seconds_since_epoch(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  return seconds_since_epoch(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
}

// The last component of the path: after its last backslash or slash, or after a drive colon.
std::string last_component(const std::string& path) {
  // The cut is the index of the last character to drop: "C:\jobs\a.mdb" is cut at 7 and "C:a.mdb"
  // at 1, and both give "a.mdb". The colon counts only when there is no separator.
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Builds a file's node in the merged hierarchy. A record without a hierarchy still gets a node,
// with path, type and time but no projects, and is then shown under its file name.
domain::LoadedFileEntry entry_of(const domain::LoadedFileRecord& record) {
  domain::LoadedFileEntry entry;
  entry.file_path = record.file_path;
  entry.file_type = record.file_type;
  entry.created_at = record.created_at;
  if (record.hierarchy) {
    entry.database_name = record.hierarchy->database_name;
    entry.bid_projects = record.hierarchy->bid_projects;
    entry.orphan_bids = record.hierarchy->orphan_bids;
  }
  entry.display_name = entry.database_name ? *entry.database_name : last_component(record.file_path);
  return entry;
}

// Gives callers a map they can use without a null check. An existing map is passed on as the same
// object; a new one is not stored in the record, so changes to it stay with the caller.
template <class T>
std::shared_ptr<T> or_new(const std::shared_ptr<T>& map) {
  return map ? map : std::make_shared<T>();
}

}  // namespace

// parser_ is built with logger_, and members are initialised in the order of their declaration, so
// the class must declare logger_ before parser_.
MdbFileParser::MdbFileParser(support::Logger* logger, std::shared_ptr<MdbParser> parser)
    : logger_(logger ? logger : &support::get_logger(LOGGER_NAME)),
      parser_(parser ? std::move(parser) : std::make_shared<MdbParser>(logger_)) {}

// Reports no failure of its own: an exception from the parser passes through to the caller. The
// hierarchy must not be null, since it is read here without a check, and the counts are taken
// before it is moved into the result.
domain::FileLoadDto MdbFileParser::parse(const std::string& file_path) {
  auto [hierarchy, cdn_types] = parser_->parse_file(file_path);
  const std::size_t project_count = hierarchy->bid_projects ? hierarchy->bid_projects->size() : 0;
  logger_->info(LOG_FILE_PARSED, file_path, project_count, MdbParser::_count_bids(*hierarchy));
  return domain::FileLoadDto{
      .success = true,
      .file_type = std::string(FILE_TYPE),
      .hierarchy = std::move(hierarchy),
      .cdn_types = std::make_shared<domain::CdnTypes>(std::move(cdn_types)),
      .additional_data = std::make_shared<domain::AdditionalData>(),
  };
}

domain::BidLoadDto MdbFileParser::load_bid_data(const std::string& file_path, const std::string& bid_uid) {
  BidData data = parser_->get_bid_data(file_path, bid_uid);
  // The pages are derived from the page and takeoff data, and the sizes logged, before the return
  // statement moves those containers away; doing either later would read emptied data.
  domain::PageMap pages = domain::build_pages_from_bid_data(data.bid_pages, data.bid_takeoffs);
  logger_->info(LOG_BID_DATA_LOADED, file_path, bid_uid, data.bid_takeoffs.size(),
                data.bid_conditions.size());
  return domain::BidLoadDto{
      .bid_conditions = std::make_shared<domain::BidConditions>(std::move(data.bid_conditions)),
      .bid_takeoffs = std::make_shared<domain::BidTakeoffs>(std::move(data.bid_takeoffs)),
      .bid_pages = std::move(data.bid_pages),
      .bid_info = std::make_shared<domain::CdnTypes>(std::move(data.cdn_types)),
      .pages = std::move(pages),
  };
}

// A null logger is replaced by the shared one for this class. A null config_repository is allowed
// and means that loads and unloads leave the settings alone.
FileProjectRepository::FileProjectRepository(Parsers parsers, FileTypeDetector file_type_detector,
                                             support::Logger* logger,
                                             std::shared_ptr<domain::IConfigRepository> config_repository)
    : parsers_(std::move(parsers)),
      file_type_detector_(file_type_detector),
      logger_(logger ? logger : &support::get_logger(LOGGER_NAME)),
      config_repository_(std::move(config_repository)) {}

// The pointer stays owned by parsers_; it is null for an unregistered type, which each caller must
// check.
domain::IFileParser* FileProjectRepository::parser_for(const std::string& file_type) const {
  const auto it = parsers_.find(file_type);
  return it == parsers_.end() ? nullptr : it->second.get();
}

domain::FileLoadDto FileProjectRepository::load_file(const std::string& file_path) {
  // The system's file calls stop at a NUL character: such a text would read another file, the one
  // named by the part before it, while no file has this name.
  if (file_path.find('\0') != std::string::npos) {
    logger_->error(LOG_LOAD_FAILED, file_path, FILE_NOT_FOUND);
    return refusal(std::string(FILE_NOT_FOUND));
  }
  const std::optional<std::string> file_type = file_type_detector_.detect(file_path);
  if (!has_text(file_type)) {
    logger_->error(LOG_LOAD_FAILED, file_path, UNSUPPORTED_EXTENSION);
    return refusal(std::string(UNSUPPORTED_EXTENSION));
  }

  // A path already loaded is not parsed again and neither the merge nor the settings are touched.
  // It only becomes the active file, and the answer combines the current merge with this file's
  // own maps.
  if (const domain::LoadedFileRecord* record = loaded_files_.get(file_path)) {
    logger_->info(LOG_ALREADY_LOADED, file_path);
    active_file_path_ = file_path;
    active_file_type_ = file_type;
    return domain::FileLoadDto{
        .success = true,
        .file_type = file_type,
        .hierarchy = current_hierarchy_.data(),
        .cdn_types = or_new(record->cdn_types),
        .additional_data = or_new(record->additional_data),
        .pages = or_new(record->pages),
    };
  }

  domain::IFileParser* parser = parser_for(*file_type);
  if (!parser) {
    const std::string message = "No parser registered for type '" + *file_type + "'";
    logger_->error(LOG_LOAD_FAILED, file_path, message);
    return refusal(message);
  }

  domain::FileLoadDto result = parser->parse(file_path);
  // A failed parse leaves before any state has changed, so the loaded files, the active file and
  // the merge stay as they were.
  if (!result.success) return result;

  domain::LoadedFileRecord record;
  record.file_path = file_path;
  record.file_type = *file_type;
  record.created_at = creation_time_of(file_path);
  // The result's hierarchy can hold other types too; only a single file's parsed hierarchy belongs
  // in a record, and otherwise the record's stays null.
  if (const domain::ParsedHierarchyPtr* parsed = std::get_if<domain::ParsedHierarchyPtr>(&result.hierarchy))
    record.hierarchy = *parsed;
  record.cdn_types = result.cdn_types;
  record.additional_data = result.additional_data;
  record.pages = result.pages;
  loaded_files_.insert_or_assign(file_path, std::move(record));

  active_file_path_ = file_path;
  active_file_type_ = file_type;
  // Needs the record already in loaded_files_, and must run before the result is given the merge,
  // or the caller would get a tree without the new file.
  _rebuild_merged_hierarchy();
  result.hierarchy = current_hierarchy_.data();

  if (config_repository_) {
    // The settings are loaded just before the change, so that the save writes the other entries
    // back as they were loaded.
    domain::Config config = config_repository_->load();
    config.add_file_entry(file_path, true);
    config_repository_->save(config);
  }
  return result;
}

// Lists the files by creation time, oldest first: times 300, 100 and 200 come out as 100, 200,
// 300. Equal times keep the order of loaded_files_. Only pointers are sorted, so loaded_files_
// must not change until the entries are built.
void FileProjectRepository::_rebuild_merged_hierarchy() {
  std::vector<const domain::LoadedFileRecord*> records;
  records.reserve(loaded_files_.size());
  for (const auto& [path, record] : loaded_files_) records.push_back(&record);
  std::stable_sort(records.begin(), records.end(),
                   [](const auto* a, const auto* b) { return a->created_at < b->created_at; });

  auto merged = std::make_shared<domain::MergedHierarchy>();
  // The list is optional and must be made to exist, even if empty, before entries can be added
  // through it.
  merged->loaded_files.emplace();
  for (const domain::LoadedFileRecord* record : records) merged->loaded_files->push_back(entry_of(*record));
  current_hierarchy_.set(merged);
  logger_->info(LOG_MERGED, merged->loaded_files->size());
}

// With no path or an empty one, the active file is meant. Returns false, with nothing changed,
// when there is no such file or it is not loaded.
bool FileProjectRepository::unload_file(const std::optional<std::string>& file_path) {
  // A copy, not a reference, so that it still names the unloaded file after active_file_path_ has
  // been changed below.
  const std::optional<std::string> target = has_text(file_path) ? file_path : active_file_path_;
  if (!has_text(target)) return false;
  domain::LoadedFileRecord* record = loaded_files_.get(*target);
  if (!record) return false;
  logger_->debug(LOG_UNLOADING, *target);

  // The settings first: when they cannot be written the error leaves the file loaded and whole,
  // so that what the model and the tree show is still what is loaded.
  if (config_repository_) {
    domain::Config config = config_repository_->load();
    config.update_file_checked_state(*target, false);
    config_repository_->save(config);
  }

  // Emptied in place: whoever holds these maps (the load's result, the model) sees them empty.
  if (record->hierarchy) *record->hierarchy = domain::ParsedHierarchy{};
  if (record->cdn_types) record->cdn_types->clear();
  if (record->additional_data) record->additional_data->clear();
  if (record->pages) record->pages->clear();
  // From here on the record pointer is dangling, which is why the maps are emptied before this.
  loaded_files_.erase(*target);

  if (target == active_file_path_) {
    if (loaded_files_.empty()) {
      active_file_path_.reset();
      active_file_type_.reset();
    } else {
      // The successor is whatever loaded_files_ holds first, not necessarily the file the merge
      // lists first.
      const auto& [first_path, first_record] = *loaded_files_.begin();
      active_file_path_ = first_path;
      active_file_type_ = first_record.file_type;
    }
  }

  if (loaded_files_.empty())
    current_hierarchy_ = domain::Hierarchy();
  else
    _rebuild_merged_hierarchy();
  return true;
}

// A refusal is an empty result without a message; the reason appears only in the log. Once the
// checks have passed the file becomes active before its bid is read, so it stays active even if
// the parser throws.
domain::BidLoadDto FileProjectRepository::load_bid(const std::string& bid_uid,
                                                   const std::optional<std::string>& file_path) {
  if (!has_text(file_path)) {
    logger_->error(LOG_BID_PATH_REQUIRED, bid_uid);
    return {};
  }
  const domain::LoadedFileRecord* record = loaded_files_.get(*file_path);
  if (!record) {
    logger_->warning(LOG_FILE_NOT_LOADED, *file_path, bid_uid);
    return {};
  }
  domain::IFileParser* parser = parser_for(MDB_TYPE);
  if (!parser) {
    logger_->warning(LOG_NO_BID_PARSER);
    return {};
  }
  active_file_path_ = file_path;
  active_file_type_ = record->file_type;
  return parser->load_bid_data(*file_path, bid_uid);
}

// Parses a loaded file again and replaces its hierarchy and cdn_types. The record's creation time,
// and so its place in the merge, is kept, as are its additional_data and pages; the active file
// and the settings are not touched. A failed parse leaves the record as it was.
domain::FileLoadDto FileProjectRepository::refresh_database(const std::optional<std::string>& file_path) {
  if (!has_text(file_path)) {
    logger_->error(REFRESH_PATH_REQUIRED);
    return refusal(std::string(REFRESH_PATH_REQUIRED));
  }
  domain::LoadedFileRecord* record = loaded_files_.get(*file_path);
  if (!record) {
    const std::string message = std::string(NOT_IN_LOADED_FILES) + *file_path;
    // The message carries the path, so it goes in as an argument, never as the template.
    logger_->error("%s", message);
    return refusal(message);
  }
  domain::IFileParser* parser = parser_for(MDB_TYPE);
  if (!parser) {
    logger_->error(NO_MDB_PARSER);
    return refusal(std::string(NO_MDB_PARSER));
  }

  domain::FileLoadDto result = parser->parse(*file_path);
  if (result.success) {
    // The former maps are dropped, not emptied: holders of the previous load's maps keep them.
    if (const domain::ParsedHierarchyPtr* parsed = std::get_if<domain::ParsedHierarchyPtr>(&result.hierarchy))
      record->hierarchy = *parsed;
    record->cdn_types = result.cdn_types;
    _rebuild_merged_hierarchy();
    result.hierarchy = current_hierarchy_.data();
  }
  return result;
}

std::shared_ptr<FileProjectRepository> create_default_project_repository(
    support::Logger* logger, std::shared_ptr<domain::IConfigRepository> config_repository) {
  support::Logger* repository_logger =
      logger ? &logger->child("Repository")
             : &support::get_logger(std::string(FileProjectRepository::LOGGER_NAME) + ".Repository");
  // Null makes the MdbFileParser constructor choose its own default logger.
  support::Logger* parser_logger = logger ? &logger->child("MdbFileParser") : nullptr;
  FileProjectRepository::Parsers parsers;
  // Loads look the parser up by the detector's "mdb", bid reads and refreshes by MDB_TYPE, so the
  // two texts must be equal for this one entry to serve both.
  parsers.emplace(MDB_TYPE, std::make_shared<MdbFileParser>(parser_logger));
  return std::make_shared<FileProjectRepository>(std::move(parsers), FileTypeDetector(), repository_logger,
                                                 std::move(config_repository));
}

// Lets domain code obtain a repository without depending on this layer. Each call of the
// registered function builds a new repository with its own set of loaded files.
void install_default_project_repository_factory() {
  domain::set_default_project_repository_factory(
      [](support::Logger* logger, std::shared_ptr<domain::IConfigRepository> config_repository) {
        return create_default_project_repository(logger, std::move(config_repository));
      });
}

}  // namespace quarvel_visualizer::infrastructure
