#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quarvel_visualizer/domain/dtos/file_dto.hpp"
#include "quarvel_visualizer/domain/entities/hierarchy.hpp"
#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/domain/repositories/i_file_parser.hpp"
#include "quarvel_visualizer/domain/repositories/i_project_repository.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"
#include "quarvel_visualizer/infrastructure/persistence/file_type_detector.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::infrastructure {

// The takeoff database behind the domain's file-parser interface: it has an MdbParser read the
// file or the bid and packs the result into the loading records. Nothing is caught here.
class MdbFileParser : public domain::IFileParser {
 public:
  static constexpr std::string_view FILE_TYPE = "mdb";
  static constexpr std::string_view LOGGER_NAME =
      "quarvel_visualizer.infrastructure.persistence.repositories.file_project_repository.MdbFileParser";

  // Without a parser a new MdbParser is made that writes to the same logger.
  explicit MdbFileParser(support::Logger* logger = nullptr, std::shared_ptr<MdbParser> parser = nullptr);

  std::string file_type() const override { return std::string(FILE_TYPE); }
  domain::FileLoadDto parse(const std::string& file_path) override;
  domain::BidLoadDto load_bid_data(const std::string& file_path, const std::string& bid_uid) override;

  support::Logger& logger() const { return *logger_; }
  const std::shared_ptr<MdbParser>& parser() const { return parser_; }

 private:
  support::Logger* logger_;
  std::shared_ptr<MdbParser> parser_;
};

// Holds every open takeoff database with what its parser read, merges their trees into the one
// hierarchy the model shows (ordered by file creation time), and keeps the settings' list of
// databases in step. Refusals are results (a path holding a NUL character is refused as not
// found); errors of the parsers and the settings store pass through. An unload whose settings
// cannot be written throws before anything is dropped: the file stays loaded and whole.
class FileProjectRepository : public domain::IProjectRepository {
 public:
  using Parsers = std::unordered_map<std::string, std::shared_ptr<domain::IFileParser>>;
  static constexpr std::string_view LOGGER_NAME =
      "quarvel_visualizer.infrastructure.persistence.repositories.file_project_repository";

  FileProjectRepository(Parsers parsers, FileTypeDetector file_type_detector,
                        support::Logger* logger = nullptr,
                        std::shared_ptr<domain::IConfigRepository> config_repository = nullptr);

  domain::FileLoadDto load_file(const std::string& file_path) override;
  bool unload_file(const std::optional<std::string>& file_path = std::nullopt) override;
  domain::BidLoadDto load_bid(const std::string& bid_uid,
                              const std::optional<std::string>& file_path = std::nullopt) override;
  domain::FileLoadDto refresh_database(const std::optional<std::string>& file_path = std::nullopt) override;

  std::optional<std::string> active_file_path() const override { return active_file_path_; }
  std::optional<std::string> active_file_type() const override { return active_file_type_; }
  const domain::LoadedFiles& loaded_files() const override { return loaded_files_; }
  const domain::Hierarchy& current_hierarchy() const override { return current_hierarchy_; }

  const Parsers& parsers() const { return parsers_; }
  support::Logger& logger() const { return *logger_; }
  const std::shared_ptr<domain::IConfigRepository>& config_repository() const { return config_repository_; }

 private:
  domain::IFileParser* parser_for(const std::string& file_type) const;
  void _rebuild_merged_hierarchy();

  Parsers parsers_;
  FileTypeDetector file_type_detector_;
  support::Logger* logger_;
  std::shared_ptr<domain::IConfigRepository> config_repository_;
  std::optional<std::string> active_file_path_;
  std::optional<std::string> active_file_type_;
  // A value, so that references to it stay valid when the last unload gives it new, empty data.
  domain::Hierarchy current_hierarchy_;
  domain::LoadedFiles loaded_files_;
};

// The system's repository: a file-type detector, the one parser {"mdb": MdbFileParser}, and the
// loggers "Repository" and "MdbFileParser" below `logger`.
std::shared_ptr<FileProjectRepository> create_default_project_repository(
    support::Logger* logger = nullptr,
    std::shared_ptr<domain::IConfigRepository> config_repository = nullptr);

// Makes `create_default_project_repository` the maker that a FileManager built without a
// repository calls; the composition runs this once at start-up.
void install_default_project_repository_factory();

}  // namespace quarvel_visualizer::infrastructure
