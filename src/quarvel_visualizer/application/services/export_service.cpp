/*
 * Holds a table of formats and takes each request through the same steps: find the strategy by
 * key, collect the takeoffs of the selected pages, look up the names of the valid pages, then
 * either propose a dialog title and file name or call the format's exporter. The dialog and the
 * export each collect afresh, so no state passes between them. The exporters take different option
 * types, which small adapters bring to one signature with `ExportKwargs`. An empty selection is
 * reported by the fixed text "no_data", other failures by a message.
 */
#include "quarvel_visualizer/application/services/export_service.hpp"

#include <exception>

#include "quarvel_visualizer/support/unicode.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

namespace quarvel_visualizer::application {

namespace {

using MeshEntryFunction = bool (*)(const domain::BidConditions&, const domain::BidTakeoffs&,
                                   const std::string&, const visualization::MeshExportOptions&);

// The mesh formats take the colour mode alone.
ExportFunction mesh_format(MeshEntryFunction entry) {
  // The function pointer is captured by value, so the returned adapter can outlive this call.
  return [entry](const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                 const std::string& output_path, const ExportKwargs& kwargs) {
    return entry(bid_conditions, bid_takeoffs, output_path, {.color_mode = kwargs.color_mode});
  };
}

// The page takes every named argument; those the service leaves out keep the page's defaults.
bool html_format(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                 const std::string& output_path, const ExportKwargs& kwargs) {
  visualization::HtmlExportOptions options;
  options.color_mode = kwargs.color_mode;
  // Tests presence, not value: outlines switched off arrive as false, while an absent setting
  // leaves the default alone.
  if (kwargs.show_outlines) options.show_outlines = *kwargs.show_outlines;
  if (kwargs.title) options.title = *kwargs.title;
  if (kwargs.project_name) options.project_name = *kwargs.project_name;
  return visualization::export_as_html(bid_conditions, bid_takeoffs, output_path, options);
}

// A default file name shorter than this much of the project name drops the project name.
constexpr std::int64_t kShortestProjectPart = 10;
// Three ASCII characters, so its size serves both as code points and as bytes in the length
// arithmetic below.
constexpr std::string_view kEllipsis = "...";

// "<a>", "<a> + <b>" or "<a> + <b> + <n - 2> more" of the names.
std::string joined_page_names(const std::vector<std::string>& names, std::string_view more_suffix) {
  // `at` throws std::out_of_range for an empty list, hence the need for at least one name. Two
  // names are spelled out and the rest counted: p1, p2, p3 and p4 give "p1 + p2 + 2 more".
  std::string text = names.at(0);
  if (names.size() >= 2) text += " + " + names[1];
  if (names.size() >= 3)
    text += " + " + std::to_string(names.size() - 2) + " more" + std::string(more_suffix);
  return text;
}

}  // namespace

ExportKwargs ExportStrategy::get_kwargs(const domain::ConfigAggregate& config_model) const {
  return ExportKwargs{.color_mode = config_model.color_mode()};
}

std::string ExportStrategy::_clean_filename(std::string_view filename) const {
  std::string cleaned(filename);
  // Going byte by byte is sound for UTF-8, as the bytes of a multi-byte character are all 0x80 or
  // above and match none of the ASCII cases. One byte replaces one byte, so the length stays the
  // same: "a/b:c" becomes "a_b_c".
  for (char& c : cleaned) {
    switch (c) {
      case '\\':
      case '/':
      case ':':
      case '"':
      case '*':
      case '?':
      case '<':
      case '>':
      case '|':
        c = '_';
        break;
      default:
        // A tab or line break in a file name would end the OBJ file's line naming its material
        // file, and puzzles every list of files.
        if (support::is_control_byte(c)) c = '_';
        break;
    }
  }
  return cleaned;
}

std::string ExportStrategy::prepare_filename(const std::string& project_name,
                                             const std::vector<std::string>& page_names) const {
  // The project name is outside text like the page names: it must not steer the path.
  const std::string project = _clean_filename(project_name);
  std::vector<std::string> pages;
  pages.reserve(page_names.size());
  for (const std::string& page : page_names) pages.push_back(_clean_filename(page));
  // Page names and extension form the part that stays whole while the project name is being cut.
  const std::string tail = " - " + joined_page_names(pages, "") + "." + extension;
  const std::string filename = project + tail;

  // Signed, because the differences below can go under zero, where unsigned values would wrap to
  // huge ones.
  const auto length = static_cast<std::int64_t>(support::code_point_count(filename));
  const auto limit = static_cast<std::int64_t>(MAX_FILENAME_LENGTH);
  // Both limits have to hold: a name of 100 three-byte characters passes the first with 100 code
  // points and fails the second with 300 bytes.
  if (length <= limit && filename.size() <= MAX_FILENAME_BYTES) return filename;
  // A project of 250 code points and a tail of 20 make 270, which is 15 over; 250 - 15 - 3 leaves
  // 232, and 232 + 3 + 20 is 255 again. When only the bytes are too many this is negative: 100 +
  // 20 code points give -135 and an allowance of 232, more than the project has, so the cut is
  // left to the byte step.
  const std::int64_t overflow = length - limit;
  const std::int64_t max_project_length = static_cast<std::int64_t>(support::code_point_count(project)) -
                                          overflow - static_cast<std::int64_t>(kEllipsis.size());
  if (max_project_length > kShortestProjectPart) {
    std::string_view kept = support::first_code_points(project, static_cast<std::size_t>(max_project_length));
    // Characters of several bytes each can make a name short enough in characters too long for
    // the file system: the project name gives up as many more as that takes.
    const std::size_t fixed_bytes = kEllipsis.size() + tail.size();
    // With a tail of 20 bytes 232 remain, room for 77 three-byte characters. When tail and dots
    // alone reach the limit, the 0 stands in for a subtraction that would wrap, and the name
    // without the project is used.
    kept = support::first_code_points_within_bytes(
        kept, fixed_bytes < MAX_FILENAME_BYTES ? MAX_FILENAME_BYTES - fixed_bytes : 0);
    // Tested again because the byte cut may have shortened the name further: 11 code points are
    // enough to keep it, 10 are not.
    if (static_cast<std::int64_t>(support::code_point_count(kept)) > kShortestProjectPart)
      return std::string(kept) + std::string(kEllipsis) + tail;
  }
  // The project name is dropped here. A single page gives its cleaned name, three pages give
  // "Export_3_pages".
  const std::string stem = pages.size() == 1 ? pages[0] : "Export_" + std::to_string(pages.size()) + "_pages";
  const std::string dot_extension = "." + extension;
  // The extension's bytes are set aside first, so the cut falls before the dot: ".html" leaves 250
  // bytes for the stem. Keeping to the byte limit also keeps to the code point limit, as a code
  // point takes at least one byte.
  return std::string(support::first_code_points_within_bytes(stem, MAX_FILENAME_BYTES - dot_extension.size())) +
         dot_extension;
}

std::optional<std::string> ExportStrategy::prepare_title(const std::string&,
                                                         const std::vector<std::string>&) const {
  return std::nullopt;
}

std::string ExportStrategy::get_dialog_title(std::int64_t page_count) const {
  if (page_count == 1) return "Export page as " + name;
  return "Export " + std::to_string(page_count) + " pages as " + name;
}

ExportKwargs HTMLExportStrategy::get_kwargs(const domain::ConfigAggregate& config_model) const {
  return ExportKwargs{.color_mode = config_model.color_mode(), .show_outlines = config_model.show_outlines()};
}

std::optional<std::string> HTMLExportStrategy::prepare_title(
    const std::string& project_name, const std::vector<std::string>& page_names) const {
  return project_name + " - " + joined_page_names(page_names, "");
}

ExportService::ExportService(StatisticsQueryService& stats_service,
                             domain::ProjectDataService& project_data_service)
    : stats_service(stats_service), project_data(project_data_service) {
  // These keys are what a request has to match, so "obj" finds its strategy and "OBJ", the display
  // name, does not. The map owns the strategies and is not changed after construction.
  _strategies.insert_or_assign(
      "obj", std::make_unique<ExportStrategy>("OBJ", "obj", mesh_format(visualization::export_as_obj)));
  _strategies.insert_or_assign(
      "dxf", std::make_unique<ExportStrategy>("DXF", "dxf", mesh_format(visualization::export_as_dxf)));
  _strategies.insert_or_assign(
      "fbx", std::make_unique<ExportStrategy>("FBX", "fbx", mesh_format(visualization::export_as_fbx)));
  _strategies.insert_or_assign("html", std::make_unique<HTMLExportStrategy>("HTML", "html", html_format));
}

const ExportStrategy* ExportService::get_strategy(std::string_view format_key) const {
  // The map answers with a pointer to the stored unique_ptr, or null for an unknown key, so that
  // is tested before the strategy is taken out. The caller gets a borrowed pointer that lasts as
  // long as the service.
  const auto* strategy = _strategies.get(std::string(format_key));
  return strategy ? strategy->get() : nullptr;
}

std::vector<std::string> ExportService::page_names_of(const domain::QuarvelAggregate& quarvel_model,
                                                      const std::vector<std::string>& valid_page_uids) const {
  std::vector<std::string> names;
  names.reserve(valid_page_uids.size());
  // One name per uid in the same order, so equal positions in the two lists mean the same page.
  for (const std::string& uid : valid_page_uids)
    names.push_back(quarvel_model.page_selection.get_page_name(uid));
  return names;
}

ExportDialogInfo ExportService::get_export_dialog_info(const domain::QuarvelAggregate& quarvel_model,
                                                       const std::vector<std::string>& page_uids,
                                                       const std::string& format_key) const {
  const ExportStrategy* strategy = get_strategy(format_key);
  if (!strategy) return ExportDialogInfo{.success = false, .error = "Unknown export format: " + format_key};
  domain::CollectedTakeoffsDto collection = project_data.collect_takeoffs_for_pages(page_uids);
  if (collection.is_empty())
    return ExportDialogInfo{.success = false, .error = "no_data", .format_name = strategy->name};
  // Has to run before `valid_page_uids` is moved into `info` below; afterwards the names would be
  // read from a moved-from list.
  std::vector<std::string> page_names = page_names_of(quarvel_model, collection.valid_page_uids);
  std::string project_name = stats_service.get_current_project_name();
  ExportDialogInfo info;
  info.success = true;
  info.dialog_title = strategy->get_dialog_title(static_cast<std::int64_t>(collection.page_count));
  info.default_filename = strategy->prepare_filename(project_name, page_names);
  info.format_name = strategy->name;
  info.extension = strategy->extension;
  info.valid_pages = std::move(collection.valid_page_uids);
  info.takeoffs = std::move(collection.takeoffs);
  info.page_names = std::move(page_names);
  info.project_name = std::move(project_name);
  return info;
}

ExportResultDto ExportService::export_(const domain::QuarvelAggregate& quarvel_model,
                                       const domain::ConfigAggregate& config_model,
                                       const ExportRequestDto& request) const {
  const ExportStrategy* strategy = get_strategy(request.format_key);
  if (!strategy) {
    return ExportResultDto{.success = false,
                           .format_name = "Unknown",
                           .error_message = "Unknown export format: " + request.format_key};
  }
  // Collecting and naming stand outside the try, so an exception from these steps reaches the
  // caller instead of becoming a result.
  const domain::CollectedTakeoffsDto collection = project_data.collect_takeoffs_for_pages(request.page_uids);
  if (collection.is_empty())
    return ExportResultDto{.success = false, .format_name = strategy->name, .error_message = "no_data"};
  const std::vector<std::string> page_names = page_names_of(quarvel_model, collection.valid_page_uids);
  const std::string project_name = stats_service.get_current_project_name();
  std::optional<std::string> title = strategy->prepare_title(project_name, page_names);
  // An empty title counts as none, so that the fallback text below applies to it as well.
  if (title && title->empty()) title.reset();

  try {
    ExportKwargs kwargs = strategy->get_kwargs(config_model);
    // Decided by the strategy's extension, not the request's key. For the other formats title and
    // project name stay unset.
    if (strategy->extension == "html") {
      kwargs.title = title.value_or("3D View");
      kwargs.project_name = project_name;
    }
    // The file name is handed on without cleaning or shortening; those apply to the proposed
    // default name, while this one may be a full path whose separators must survive.
    if (!strategy->export_function(*quarvel_model.bid_conditions, collection.takeoffs, request.filename,
                                   kwargs)) {
      return ExportResultDto{
          .success = false, .format_name = strategy->name, .error_message = "Export function returned False"};
    }
    return ExportResultDto{.success = true,
                           .page_count = static_cast<std::int64_t>(collection.page_count),
                           .format_name = strategy->name};
  } catch (const visualization::NothingLeftToDraw&) {
    // Every takeoff was left out for its numbers: to the user this selection holds nothing.
    return ExportResultDto{.success = false, .format_name = strategy->name, .error_message = "no_data"};
  } catch (const std::exception& error) {
    // Handlers are tried in order, so a drawing with nothing left has already been answered with
    // "no_data" before this general one could report its text.
    return ExportResultDto{.success = false, .format_name = strategy->name, .error_message = error.what()};
  } catch (...) {
    // Something thrown that is not a std::exception has no what() to pass on, so a fixed text
    // takes its place.
    return ExportResultDto{.success = false, .format_name = strategy->name, .error_message = "Unknown error"};
  }
}

}  // namespace quarvel_visualizer::application
