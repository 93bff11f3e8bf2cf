#pragma once

// The export service: proposes the save dialog's title and default file name for a page
// selection, and runs the chosen format's export on the visible takeoffs of the selected pages.
// Each format is a strategy with its display name, its extension and its entry function. The
// service logs nothing; every outcome comes back in its result.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/application/dtos/export_dto.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::application {

// The named arguments an entry function receives from the settings and the service. The mesh
// formats get `color_mode` only; the HTML page gets the others too.
struct ExportKwargs {
  std::string color_mode{};
  std::optional<bool> show_outlines{};
  std::optional<std::string> title{};
  std::optional<std::string> project_name{};
  friend bool operator==(const ExportKwargs&, const ExportKwargs&) = default;
};

// A format's entry function: the bid's conditions, the takeoffs, the output path and the named
// arguments in; true when the file was written.
using ExportFunction = std::function<bool(const domain::BidConditions&, const domain::BidTakeoffs&,
                                          const std::string&, const ExportKwargs&)>;

class ExportStrategy {
 public:
  // The longest default file name, in code points, extension included.
  static constexpr std::size_t MAX_FILENAME_LENGTH = 255;
  // The longest file name that Linux takes, in bytes of UTF-8, extension included.
  static constexpr std::size_t MAX_FILENAME_BYTES = 255;

  ExportStrategy(std::string name, std::string extension, ExportFunction export_function)
      : name(std::move(name)), extension(std::move(extension)), export_function(std::move(export_function)) {}
  virtual ~ExportStrategy() = default;

  // "color_mode" from the settings.
  virtual ExportKwargs get_kwargs(const domain::ConfigAggregate& config_model) const;
  // "<project> - <page>.<ext>", "<project> - <a> + <b>.<ext>" or "<project> - <a> + <b> + <n> more.<ext>",
  // project and page names cleaned; shortened to MAX_FILENAME_LENGTH code points and
  // MAX_FILENAME_BYTES bytes by cutting the project name (to "..."), or, when too little of it
  // would stay, made of the page name alone (one page) or "Export_<n>_pages.<ext>", whose part
  // before the extension is cut to MAX_FILENAME_BYTES bytes if need be. Never cuts a character.
  // `page_names` holds at least one name.
  virtual std::string prepare_filename(const std::string& project_name,
                                       const std::vector<std::string>& page_names) const;
  // The figure's title; none for the file formats.
  virtual std::optional<std::string> prepare_title(const std::string& project_name,
                                                   const std::vector<std::string>& page_names) const;
  // "Export page as <name>" for one page, "Export <n> pages as <name>" otherwise.
  virtual std::string get_dialog_title(std::int64_t page_count) const;
  // Every \ / : " * ? < > |, C0 control character and DEL made "_"; nothing else changes.
  virtual std::string _clean_filename(std::string_view filename) const;

  const std::string name;
  const std::string extension;
  const ExportFunction export_function;
};

// The interactive page: its figure also takes the outline setting, and is titled after the
// project and pages.
class HTMLExportStrategy : public ExportStrategy {
 public:
  using ExportStrategy::ExportStrategy;
  // "color_mode" and "show_outlines" from the settings.
  ExportKwargs get_kwargs(const domain::ConfigAggregate& config_model) const override;
  // "<project> - <page>", "<project> - <a> + <b>" or "<project> - <a> + <b> + <n> more", the
  // names as they are.
  std::optional<std::string> prepare_title(const std::string& project_name,
                                           const std::vector<std::string>& page_names) const override;
};

// What the save dialog needs. On success every field is set. On failure `success` is false and
// `error` says why: "no_data" (with `format_name`) when the pages hold no visible takeoff, or
// "Unknown export format: " and the key (without `format_name`).
struct ExportDialogInfo {
  bool success = false;
  std::optional<std::string> error{};
  std::string dialog_title{};
  std::string default_filename{};
  std::optional<std::string> format_name{};
  std::string extension{};
  std::vector<std::string> valid_pages{};
  domain::BidTakeoffs takeoffs{};
  std::vector<std::string> page_names{};
  std::string project_name{};
};

class ExportService {
 public:
  ExportService(StatisticsQueryService& stats_service, domain::ProjectDataService& project_data_service);

  // The strategy of the key (exact match), or nullptr.
  const ExportStrategy* get_strategy(std::string_view format_key) const;

  // Throws whatever collecting the takeoffs or the names throws.
  ExportDialogInfo get_export_dialog_info(const domain::QuarvelAggregate& quarvel_model,
                                          const std::vector<std::string>& page_uids,
                                          const std::string& format_key) const;

  // Runs the format's entry function on the visible takeoffs of the request's pages, writing to
  // the request's file name as given. A failure thrown while the settings are read or the entry
  // function runs comes back as `error_message` (its what()); an unknown key, no takeoffs and an
  // entry function that gives false come back in the result too. Takeoffs that every drawing
  // leaves out for their numbers count as none: when nothing else is left, the result is
  // "no_data" as for pages without takeoffs.
  ExportResultDto export_(const domain::QuarvelAggregate& quarvel_model,
                          const domain::ConfigAggregate& config_model, const ExportRequestDto& request) const;

  StatisticsQueryService& stats_service;
  domain::ProjectDataService& project_data;

 private:
  std::vector<std::string> page_names_of(const domain::QuarvelAggregate& quarvel_model,
                                         const std::vector<std::string>& valid_page_uids) const;

  support::OrderedMap<std::string, std::unique_ptr<ExportStrategy>> _strategies;
};

}  // namespace quarvel_visualizer::application
