#include "quarvel_visualizer/visualization/renderers/plotly/plotly_renderer.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/figure_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/layout_manager.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/page_json.hpp"

namespace quarvel_visualizer::visualization {

namespace {

namespace fs = std::filesystem;

constexpr const char* NO_DATA = "No data provided for Plotly visualization";
constexpr const char* STARTING = "Starting Plotly visualization of %s elements";
constexpr const char* COLOR_MODE = "Plotly color mode: %s";
constexpr const char* CONFIGURING_LAYOUT = "Configuring Plotly figure layout";
constexpr const char* PREPARED = "Plotly visualization prepared in %.2f seconds";
constexpr const char* USING_TEMPORARY_FILE = "Using temporary file for Plotly visualization: %s";
constexpr const char* SAVING = "Saving Plotly visualization to %s";
constexpr const char* COMPLETED = "Plotly visualization completed";
constexpr const char* OPENING = "Opening Plotly visualization in browser";
constexpr const char* ADDING_OUTLINES = "Adding %s outline traces";
constexpr const char* ADDING_LEGEND = "Adding legend with %s material types";
constexpr const char* ADDING_HIERARCHICAL_LEGEND = "Adding hierarchical legend with %s material types";

constexpr const char* DEFAULT_EXPORT_FILENAME = "quarvel_visualization";
constexpr const char* TEMPORARY_PAGE_TEMPLATE = "tmpXXXXXX.html";
constexpr int TEMPORARY_PAGE_SUFFIX_LENGTH = 5;  // ".html"

constexpr int FLAT_MARKER_SIZE = 10;
constexpr int HEADER_MARKER_SIZE = 12;
constexpr int CONDITION_MARKER_SIZE = 8;
constexpr const char* HEADER_MARKER_COLOR = "rgba(100,100,100,0.3)";
constexpr const char* CONDITION_PREFIX = "  \u21b3 ";

support::Logger& logger() {
  static support::Logger& module_logger =
      support::get_logger("quarvel_visualizer.visualization.renderers.plotly.plotly_renderer");
  return module_logger;
}

std::mutex& opener_mutex() {
  static std::mutex mutex;
  return mutex;
}

BrowserOpener& installed_opener() {
  static BrowserOpener opener;
  return opener;
}

void open_in_browser(const fs::path& absolute_path) {
  BrowserOpener opener;
  {
    const std::lock_guard lock(opener_mutex());
    opener = installed_opener();
  }
  if (!opener) throw std::logic_error("No browser opener is installed");
  opener(absolute_path);
}

// A legend entry draws nothing: one null point that only shows its marker and name.
Trace legend_entry(Figure marker, const std::string& name, const std::optional<std::string>& legend_group) {
  Trace trace = Trace::object();
  trace.get_ref<Trace::object_t&>().reserve(10);
  trace["x"] = Trace::array({nullptr});
  trace["y"] = Trace::array({nullptr});
  trace["z"] = Trace::array({nullptr});
  trace["mode"] = "markers";
  trace["marker"] = std::move(marker);
  trace["name"] = name;
  if (legend_group) {
    trace["legendgroup"] = *legend_group;
    trace["showlegend"] = true;
  }
  trace["visible"] = true;
  trace["type"] = "scatter3d";
  return trace;
}

// 36 characters of a random (version 4) UUID. The standard library alone: Qt does not reach here.
std::string random_uuid() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    const std::uint64_t bits = engine();
    for (std::size_t b = 0; b < 8; ++b) bytes[i + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

// Empties a value from its leaves up. nlohmann's destructor moves every element of an array onto
// a stack of its own before it frees it, which for the thousands of coordinates of a solid costs
// about as much as writing them; emptied arrays leave it nothing to move.
void dismantle(Figure& value) {
  if (!value.is_structured()) return;
  for (Figure& element : value) dismantle(element);
  value.clear();
}

// A size of the layout, or else of its template's layout, as a CSS length; "100%" when neither
// sets one.
std::string css_size(const Figure& layout, const char* key) {
  const Figure* value = nullptr;
  if (layout.contains(key)) {
    value = &layout[key];
  } else if (layout.contains("template") && layout["template"].contains("layout") &&
             layout["template"]["layout"].contains(key)) {
    value = &layout["template"]["layout"][key];
  }
  if (!value) return "100%";
  if (value->is_number()) return value->dump() + "px";
  return value->is_string() ? value->get<std::string>() : value->dump();
}

// The page, written while its traces are made: the head, then each trace of the data as it comes,
// the outline traces (their text set aside beside the page until the solids are all written, since
// they follow them), then the layout and the configuration. The page replaces its target only once
// `finish` commits it.
class PageWriter {
 public:
  PageWriter(const fs::path& output_path, const Figure& layout) : page_(output_path) {
    const std::string div_id = random_uuid();
    text_.reserve(kBlockSize + kBlockSize / 4);
    outline_text_.reserve(kBlockSize + kBlockSize / 4);
    text_ += "<html>\n<head><meta charset=\"utf-8\" /></head>\n<body>\n<div>\n";
    text_ += "<script type=\"text/javascript\">window.PlotlyConfig = {MathJaxConfig: 'local'};</script>\n";
    text_ += std::string("<script charset=\"utf-8\" src=\"") + PLOTLY_CDN_URL + "\" integrity=\"" +
             PLOTLY_INTEGRITY + "\" crossorigin=\"anonymous\"></script>\n";
    text_ += "<div id=\"" + div_id +
             "\" class=\"plotly-graph-div\" style=\"height:" + css_size(layout, "height") +
             "; width:" + css_size(layout, "width") + ";\"></div>\n";
    text_ += "<script type=\"text/javascript\">\n";
    text_ += "window.PLOTLYENV = window.PLOTLYENV || {};\n";
    text_ += "if (document.getElementById(\"" + div_id + "\")) {\n";
    text_ += "Plotly.newPlot(\"" + div_id + "\", [";
  }

  void add_trace(Trace trace) {
    if (traces_++ > 0) text_ += ',';
    json_.write(text_, trace);
    dismantle(trace);
    if (text_.size() >= kBlockSize) flush();
  }

  void add_outline(Trace trace) {
    if (outline_count_ > 0) outline_text_ += ',';
    json_.write(outline_text_, trace);
    dismantle(trace);
    ++outline_count_;
    // A large bid's outlines are hundreds of megabytes of text: set aside on the disk in blocks.
    if (outline_text_.size() >= kBlockSize) {
      if (!set_aside_) set_aside_.emplace(page_.target());
      set_aside_->write(outline_text_);
      outline_text_.clear();
    }
  }

  // The outline traces, which follow every solid's trace.
  void write_outlines() {
    if (outline_count_ == 0) return;
    logger().debug(ADDING_OUTLINES, outline_count_);
    if (traces_ > 0) text_ += ',';
    flush();
    if (set_aside_) {
      set_aside_->copy_into(page_);
      set_aside_.reset();
    }
    page_.write(outline_text_);
    outline_text_ = std::string();
    traces_ += outline_count_;
    outline_count_ = 0;
  }

  void finish(const Figure& layout, const Figure& config) {
    write_outlines();
    text_ += "], ";
    json_.write(text_, layout);
    text_ += ", ";
    json_.write(text_, config);
    text_ += ");\n}\n</script>\n</div>\n</body>\n</html>\n";
    flush();
    page_.commit();
  }

 private:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  void flush() {
    page_.write(text_);
    text_.clear();
  }

  support::ReplacingFile page_;
  PageJson json_;
  std::string text_;
  std::string outline_text_;  // the outline traces not yet set aside
  std::optional<support::SetAsideFile> set_aside_;
  std::size_t traces_ = 0;
  std::size_t outline_count_ = 0;
};

void write_page(const fs::path& output_path, const Figure& fig, const Figure& config) {
  const Figure& layout = fig["layout"];
  PageWriter page(output_path, layout);
  for (const Trace& trace : fig["data"]) page.add_trace(trace);
  page.finish(layout, config);
}

// A new, empty, named file in the temporary folder, never removed here: the browser reads it.
fs::path create_temporary_page() {
  std::string name = (fs::temp_directory_path() / TEMPORARY_PAGE_TEMPLATE).string();
  const int fd = ::mkstemps(name.data(), TEMPORARY_PAGE_SUFFIX_LENGTH);
  if (fd < 0) {
    throw support::FileWriteError("Cannot create a temporary file " + name + ": " + std::strerror(errno));
  }
  ::close(fd);
  return name;
}

}  // namespace

void set_browser_opener(BrowserOpener opener) {
  const std::lock_guard lock(opener_mutex());
  installed_opener() = std::move(opener);
}

std::string export_filename(const std::optional<std::string>& project_name) {
  if (!project_name || project_name->empty()) return DEFAULT_EXPORT_FILENAME;
  std::string filename = *project_name;
  std::replace_if(
      filename.begin(), filename.end(),
      [](char c) { return std::strchr("\\/:\"*?<>|", c) != nullptr && c != '\0'; }, '_');
  return filename;
}

Figure figure_config(const std::string& filename) {
  // The cloud link is off (showLink and showSendToCloud false), so its address, label and switch
  // are not written.
  return {
      {"displayModeBar", true},
      {"displaylogo", false},
      {"scrollZoom", true},
      {"responsive", true},
      {"fillFrame", true},
      {"frameMargins", 0},
      {"sendData", true},
      {"showSendToCloud", false},
      {"modeBarButtonsToRemove", {"sendDataToCloud", "select2d", "lasso2d"}},
      {"toImageButtonOptions",
       {{"format", "png"}, {"filename", filename}, {"height", 1200}, {"width", 1600}, {"scale", 3}}},
  };
}

void add_outlines(Figure& fig, std::vector<Trace> all_outline_traces) {
  if (all_outline_traces.empty()) return;
  logger().debug(ADDING_OUTLINES, all_outline_traces.size());
  for (Trace& trace : all_outline_traces) add_trace(fig, std::move(trace));
}

void add_legends(const TraceSink& sink, const ColorMap& color_map) {
  logger().debug(ADDING_LEGEND, color_map.size());
  for (const auto& [name, entry] : color_map) {
    const std::string color = normalize_color_value(entry).color;
    sink.add(legend_entry({{"size", FLAT_MARKER_SIZE}, {"color", color}}, name, std::nullopt));
  }
}

void add_hierarchical_legends(const TraceSink& sink, const HierarchyMap& hierarchy_map) {
  logger().debug(ADDING_HIERARCHICAL_LEGEND, hierarchy_map.size());
  // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
  std::vector<const HierarchyMap::value_type*> types;
  types.reserve(hierarchy_map.size());
  for (const auto& type : hierarchy_map) types.push_back(&type);
  std::sort(types.begin(), types.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* type : types) {
    const std::string& type_name = type->first;
    sink.add(
        legend_entry({{"size", HEADER_MARKER_SIZE}, {"color", HEADER_MARKER_COLOR}, {"symbol", "square"}},
                     "<b>" + type_name + "</b>", type_name));
    for (const LegendEntry& entry : type->second) {
      sink.add(legend_entry({{"size", CONDITION_MARKER_SIZE}, {"color", entry.color}},
                            CONDITION_PREFIX + entry.name, type_name));
    }
  }
}

void _display_figure(const Figure& fig, const std::string& output_path, bool auto_open,
                     const std::optional<std::string>& project_name) {
  write_page(output_path, fig, figure_config(export_filename(project_name)));
  if (auto_open) {
    logger().info(OPENING);
    open_in_browser(fs::absolute(output_path));
  }
}

void visualize_with_plotly(const domain::BidConditions& bid_conditions,
                           const domain::BidTakeoffs& bid_takeoffs, const PlotlyOptions& options) {
  const auto start_time = std::chrono::steady_clock::now();
  if (bid_conditions.empty() || bid_takeoffs.empty()) {
    logger().warning(NO_DATA);
    return;
  }
  logger().info(STARTING, bid_takeoffs.size());
  logger().debug(COLOR_MODE, options.color_mode);

  // The page is written while the figure is made, so that it is never held whole.
  std::string output_path;
  fs::path temporary_page;
  if (!options.output_path) {
    temporary_page = create_temporary_page();
    output_path = temporary_page.string();
    logger().debug(USING_TEMPORARY_FILE, output_path);
  } else {
    output_path = *options.output_path;
    logger().info(SAVING, output_path);
  }
  // A temporary page that never got its figure is nobody's to read.
  struct TemporaryPage {
    fs::path path;
    bool kept = false;
    ~TemporaryPage() {
      std::error_code ignored;
      if (!kept && !path.empty()) fs::remove(path, ignored);
    }
  } unfinished{temporary_page};
  Figure fig = make_figure();
  logger().debug(CONFIGURING_LAYOUT);
  configure_figure_layout(fig, options.title);
  const Figure& layout = fig["layout"];
  PageWriter page(output_path, layout);
  const TraceSink sink([&page](Trace trace) { page.add_trace(std::move(trace)); },
                       [&page](Trace trace) { page.add_outline(std::move(trace)); });
  ProcessedTakeoffs processed =
      process_takeoffs(sink, bid_conditions, bid_takeoffs, options.show_outlines, options.color_mode);
  if (!processed.drew_something && processed.left_out > 0) throw NothingLeftToDraw();
  page.write_outlines();
  const HierarchyMap* hierarchy_map = std::get_if<HierarchyMap>(&processed.legend_data);
  if (hierarchy_map && !hierarchy_map->empty()) {
    add_hierarchical_legends(sink, *hierarchy_map);
  } else {
    // An empty hierarchy map makes an empty legend, as an empty colour map does.
    const ColorMap* color_map = std::get_if<ColorMap>(&processed.legend_data);
    add_legends(sink, color_map ? *color_map : ColorMap{});
  }
  page.finish(layout, figure_config(export_filename(options.project_name)));
  unfinished.kept = true;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_time;
  logger().info(PREPARED, elapsed.count());
  if (options.auto_open) {
    logger().info(OPENING);
    open_in_browser(fs::absolute(output_path));
  }
  logger().info(COMPLETED);
}

}  // namespace quarvel_visualizer::visualization
