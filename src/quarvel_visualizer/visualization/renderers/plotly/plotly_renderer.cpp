#include "quarvel_visualizer/visualization/renderers/plotly/plotly_renderer.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>

#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/figure_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/layout_manager.hpp"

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

// Hands the serializer's output to the page, "<", ">" and "/" written as \u escapes. Outside
// strings JSON has none of them, so escaping them in the byte stream escapes them in the strings.
// The serializer hands over a few bytes at a time; they are gathered here and reach the page in
// large blocks.
class ScriptSafeOutput : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit ScriptSafeOutput(support::ReplacingFile& page) : page_(page) { buffer_.reserve(kBlockSize); }

  void write_character(char c) override {
    if (const char* escape = escape_of(c)) {
      buffer_.append(escape);
    } else {
      buffer_.push_back(c);
    }
    if (buffer_.size() >= kBlockSize) flush();
  }

  void write_characters(const char* s, std::size_t length) override {
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const char* escape = escape_of(s[i]);
      if (!escape) continue;
      buffer_.append(s + run_start, i - run_start);
      buffer_.append(escape);
      run_start = i + 1;
    }
    buffer_.append(s + run_start, length - run_start);
    if (buffer_.size() >= kBlockSize) flush();
  }

  void flush() {
    page_.write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

  static const char* escape_of(char c) {
    switch (c) {
      case '<':
        return "\\u003c";
      case '>':
        return "\\u003e";
      case '/':
        return "\\u002f";
      default:
        return nullptr;
    }
  }

  support::ReplacingFile& page_;
  std::string buffer_;
};

// Compact, ASCII only, streamed: the page never holds a second, escaped copy of the figure.
void write_json(support::ReplacingFile& page, const Figure& value) {
  const auto output = std::make_shared<ScriptSafeOutput>(page);
  nlohmann::detail::serializer<Figure> serializer(output, ' ');
  serializer.dump(value, false, true, 0);
  output->flush();
}

// Empties the figure from its leaves up. nlohmann's destructor moves every element of an array
// onto a stack of its own before it frees it, which for the millions of coordinates of a large
// bid costs more than writing them; emptied arrays leave it nothing to move.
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

void write_page(const fs::path& output_path, const Figure& fig, const Figure& config) {
  const std::string div_id = random_uuid();
  const Figure& layout = fig["layout"];
  support::ReplacingFile page(output_path);
  page << "<html>\n<head><meta charset=\"utf-8\" /></head>\n<body>\n<div>\n"
       << "<script type=\"text/javascript\">window.PlotlyConfig = {MathJaxConfig: 'local'};</script>\n"
       << "<script charset=\"utf-8\" src=\"" << PLOTLY_CDN_URL << "\" integrity=\"" << PLOTLY_INTEGRITY
       << "\" crossorigin=\"anonymous\"></script>\n"
       << "<div id=\"" << div_id
       << "\" class=\"plotly-graph-div\" style=\"height:" << css_size(layout, "height")
       << "; width:" << css_size(layout, "width") << ";\"></div>\n"
       << "<script type=\"text/javascript\">\n"
       << "window.PLOTLYENV = window.PLOTLYENV || {};\n"
       << "if (document.getElementById(\"" << div_id << "\")) {\n"
       << "Plotly.newPlot(\"" << div_id << "\", ";
  write_json(page, fig["data"]);
  page << ", ";
  write_json(page, layout);
  page << ", ";
  write_json(page, config);
  page << ");\n}\n</script>\n</div>\n</body>\n</html>\n";
  page.commit();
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

void add_legends(Figure& fig, const ColorMap& color_map) {
  logger().debug(ADDING_LEGEND, color_map.size());
  for (const auto& [name, entry] : color_map) {
    const std::string color = normalize_color_value(entry).color;
    add_trace(fig, legend_entry({{"size", FLAT_MARKER_SIZE}, {"color", color}}, name, std::nullopt));
  }
}

void add_hierarchical_legends(Figure& fig, const HierarchyMap& hierarchy_map) {
  logger().debug(ADDING_HIERARCHICAL_LEGEND, hierarchy_map.size());
  // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
  std::vector<const HierarchyMap::value_type*> types;
  types.reserve(hierarchy_map.size());
  for (const auto& type : hierarchy_map) types.push_back(&type);
  std::sort(types.begin(), types.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* type : types) {
    const std::string& type_name = type->first;
    add_trace(fig, legend_entry(
                       {{"size", HEADER_MARKER_SIZE}, {"color", HEADER_MARKER_COLOR}, {"symbol", "square"}},
                       "<b>" + type_name + "</b>", type_name));
    for (const LegendEntry& entry : type->second) {
      add_trace(fig, legend_entry({{"size", CONDITION_MARKER_SIZE}, {"color", entry.color}},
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

  Figure fig = make_figure();
  ProcessedTakeoffs processed =
      process_takeoffs(fig, bid_conditions, bid_takeoffs, options.show_outlines, options.color_mode);
  if (!processed.drew_something && processed.left_out > 0) throw NothingLeftToDraw();
  if (options.show_outlines) add_outlines(fig, std::move(processed.all_outline_traces));
  const HierarchyMap* hierarchy_map = std::get_if<HierarchyMap>(&processed.legend_data);
  if (hierarchy_map && !hierarchy_map->empty()) {
    add_hierarchical_legends(fig, *hierarchy_map);
  } else {
    // An empty hierarchy map makes an empty legend, as an empty colour map does.
    const ColorMap* color_map = std::get_if<ColorMap>(&processed.legend_data);
    add_legends(fig, color_map ? *color_map : ColorMap{});
  }
  logger().debug(CONFIGURING_LAYOUT);
  configure_figure_layout(fig, options.title);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_time;
  logger().info(PREPARED, elapsed.count());

  std::string output_path;
  if (!options.output_path) {
    output_path = create_temporary_page().string();
    logger().debug(USING_TEMPORARY_FILE, output_path);
  } else {
    output_path = *options.output_path;
    logger().info(SAVING, output_path);
  }
  _display_figure(fig, output_path, options.auto_open, options.project_name);
  dismantle(fig);
  logger().info(COMPLETED);
}

}  // namespace quarvel_visualizer::visualization
