/*
 * Runs one export from takeoff records to an output file and builds the solid of each takeoff on
 * request. Takeoffs are filtered, area holes are taken out of the list and kept by outline UID,
 * colours are chosen, and the rest is grouped by material before _write_output gets the groups.
 * The mesh methods read the stored hole map, so it must be filled before any area is drawn. Solids
 * left out for their numbers are counted, which lets an export that would draw nothing be refused.
 * Cleanup releases the mesh generator, so an object serves a single export.
 */
#include "quarvel_visualizer/visualization/exporters/base_exporter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <unordered_map>

#include "quarvel_visualizer/support/unicode.hpp"
#include "quarvel_visualizer/visualization/exporters/exportable_takeoffs.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_factory.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

namespace quarvel_visualizer::visualization {

namespace {

using domain::BidConditions;
using domain::BidTakeoffs;
using domain::ConditionRecord;
using domain::TakeoffRecord;

constexpr std::string_view kLoggerName = "quarvel_visualizer.visualization.exporters.base_exporter";
constexpr std::string_view kUnknownCdnType = "Unknown";
constexpr std::size_t kUidPrefixLength = 8;
constexpr std::string_view kAreaInAHole =
    "Area takeoff %s left out of the export: its parent area %s is itself a hole";
constexpr std::string_view kNotFinite =
    "Takeoff %s left out of the export: its solid has a coordinate that is not a finite number";
constexpr LeftOutWarnings kLeftOutOfTheExport = {
    "Takeoff %s of condition %s left out of the export: its %s holds a number that is not finite",
    "Takeoff %s of condition %s left out of the export: its numbers are too large to compute with (%s)"};
constexpr std::string_view kNothingExportable = "No exportable elements found for exporter";

// Count shapes of the export; every other value is a box of width by depth.
constexpr std::int64_t SHAPE_CYLINDER = 1;
constexpr std::int64_t SHAPE_TRIANGLE = 2;
constexpr std::int64_t SHAPE_ELLIPSE = 13;
constexpr std::int64_t SHAPE_HEXAGON = 14;
constexpr std::int64_t SHAPE_OCTAGON = 15;

// The smallest dimension an export solid gets.
double at_least_one(double value) {
  // Zero and negative sizes become 1, as does 0.25. The argument order matters: std::max gives
  // back its first argument when that is NaN, so a NaN size is not hidden as 1.
  return std::max(value, 1.0);
}

// A condition without a type counts as linear, both when areas are separated and when the mesh is
// chosen.
std::int64_t condition_type(const ConditionRecord& condition) {
  return condition.Type.value_or(LINEAR_TYPE);
}

// The result refers to the record inside `bid_conditions`, which must outlive it; the export
// groups keep its address. A UID that is not found throws, which ends the export.
const ConditionRecord& condition_of(const TakeoffRecord& takeoff, const BidConditions& bid_conditions) {
  const ConditionRecord* condition = bid_conditions.get(takeoff.BidConditionUID);
  if (!condition) throw std::invalid_argument("Unknown condition: " + takeoff.BidConditionUID);
  return *condition;
}

// (x, y) pairs of a flat number list; a last number without a partner is dropped.
PlanRing plan_points(std::span<const double> position) {
  PlanRing points;
  points.reserve(position.size() / 2);
  // Five numbers give i = 0 and 2, so two points. Testing i + 1 instead of size() - 1 avoids
  // unsigned wrap-around on an empty list.
  for (std::size_t i = 0; i + 1 < position.size(); i += 2) points.push_back({position[i], position[i + 1]});
  return points;
}

// A view into the record, not a copy, so the takeoff must outlive it. A missing position looks the
// same as an empty one.
std::span<const double> position_of(const TakeoffRecord& takeoff) {
  if (!takeoff.Position) return {};
  return *takeoff.Position;
}

// The slope passed on: both values when both are non-zero, neither otherwise.
std::pair<std::optional<double>, std::optional<double>> export_slope(const ConditionRecord& condition) {
  // A missing value counts as 0, so a rise of 4 without a run gives no slope at all.
  const double rise = condition.Rise.value_or(0.0);
  const double run = condition.Run.value_or(0.0);
  if (rise != 0.0 && run != 0.0) return {rise, run};
  return {std::nullopt, std::nullopt};
}

// A single infinite or NaN coordinate rejects the whole mesh; a mesh without vertices passes.
bool has_finite_vertices(const MeshData& mesh) {
  for (const Vertex& vertex : mesh.vertices) {
    if (!std::isfinite(vertex[0]) || !std::isfinite(vertex[1]) || !std::isfinite(vertex[2])) return false;
  }
  return true;
}

}  // namespace

BaseExporter::BaseExporter() : mesh_generator(MeshGenerator{}), logger_(support::get_logger(kLoggerName)) {}

// The hole map holds bare pointers to takeoff records, so it is emptied here and must not be
// relied on after the export. Resetting the generator also marks the exporter as used: run_export
// refuses to start without one.
void BaseExporter::cleanup() {
  area_holes_map.clear();
  area_holes_map = AreaHolesMap{};
  mesh_generator.reset();
  logger_.debug("BaseExporter cleanup complete");
}

// Gives true only when run_export reached its end. Having nothing exportable gives false, and so
// does any exception, which is logged, except NothingLeftToDraw: that one is passed on so the
// caller can tell it apart. Its handler must stand before the catch-all, and it cleans up itself
// because the rethrow skips the cleanup below.
bool BaseExporter::export_(const BidConditions& bid_conditions, const BidTakeoffs& bid_takeoffs,
                           const std::string& output_path, std::string_view color_mode) {
  bool exported = false;
  try {
    run_export(bid_conditions, bid_takeoffs, output_path, color_mode, exported);
  } catch (const NothingLeftToDraw&) {
    logger_.warning(kNothingExportable);
    cleanup();
    throw;
  } catch (...) {
    logger_.exception("Error during export");
    exported = false;
  }
  cleanup();
  return exported;
}

void BaseExporter::run_export(const BidConditions& bid_conditions, const BidTakeoffs& bid_takeoffs,
                              const std::string& output_path, std::string_view color_mode, bool& exported) {
  // A second export_ call on the same object ends here; export_ logs the throw and returns false.
  if (!mesh_generator) throw std::logic_error("An exporter serves one export only");
  BidTakeoffs exportable_takeoffs = _filter_exportable_takeoffs(bid_takeoffs, bid_conditions);
  if (exportable_takeoffs.empty()) {
    logger_.warning(kNothingExportable);
    return;
  }
  // Holes leave the list before colours and groups are made; otherwise each hole would also be
  // drawn as a solid of its own.
  AreaHolesSplit split = _group_and_filter_area_holes(exportable_takeoffs, bid_conditions);
  exportable_takeoffs = std::move(split.filtered_takeoffs);
  // Must be stored before _write_output, since _generate_mesh_for_takeoff looks up an area's holes
  // here.
  area_holes_map = std::move(split.holes_map);

  // With a hierarchy map the colours are looked up by condition UID, without one by CDN type name.
  // The grouping must use the same kind of key as the colour map, or every lookup would miss and
  // fall back to the default colour.
  ColorMapping mapping = get_color_mapping(bid_conditions, exportable_takeoffs, color_mode);
  ExportGroups groups =
      mapping.hierarchy_map
          ? _prepare_hierarchical_export(exportable_takeoffs, bid_conditions, mapping.color_map)
          : _prepare_cdn_type_export(exportable_takeoffs, bid_conditions, mapping.color_map);
  _write_output(output_path, groups.takeoffs_by_group, groups.materials_info, bid_conditions, color_mode);

  logger_.info("Export completed: %s", output_path);
  logger_.debug("Export color mode: %s", color_mode);
  logger_.info("Exported %s materials", groups.materials_info.size());
  exported = true;
}

BidTakeoffs BaseExporter::_filter_exportable_takeoffs(const BidTakeoffs& bid_takeoffs,
                                                      const BidConditions& bid_conditions) const {
  return filter_exportable_takeoffs(bid_takeoffs, bid_conditions);
}

// Splits areas into outlines to draw and holes to cut. Without areas the list comes back
// unchanged; otherwise the non-area takeoffs come first and the outlines after them, so the order
// can differ from the input.
AreaHolesSplit BaseExporter::_group_and_filter_area_holes(const BidTakeoffs& exportable_takeoffs,
                                                          const BidConditions& bid_conditions) const {
  BidTakeoffs area_takeoffs;
  BidTakeoffs non_area_takeoffs;
  for (const auto& takeoff : exportable_takeoffs) {
    const bool is_area = condition_type(condition_of(*takeoff, bid_conditions)) == AREA_TYPE;
    (is_area ? area_takeoffs : non_area_takeoffs).push_back(takeoff);
  }
  if (area_takeoffs.empty()) return {exportable_takeoffs, {}};

  // The view and the figure leave out the same areas: one decision serves every drawing.
  const AreaArrangement arrangement = arrange_area_takeoffs(area_takeoffs);
  for (const DroppedAreaTakeoff& area : arrangement.dropped)
    logger_.warning(kAreaInAHole, area.takeoff->UID, area.parent_uid);
  // Each hole is its own record, even where two share a UID.
  std::unordered_map<const AreaTakeoffItem*, const TakeoffRecord*> record_of;
  // Relies on the arrangement keeping its items in the order of `area_takeoffs`: item i stands for
  // record i. Keying by item address instead of UID keeps records with the same UID apart.
  record_of.reserve(area_takeoffs.size());
  for (std::size_t i = 0; i < area_takeoffs.size(); ++i)
    record_of.emplace(arrangement.items[i].get(), area_takeoffs[i].get());

  AreaHolesMap holes_map;
  std::size_t hole_count = 0;
  // The first entry of a group is the outline itself and the others are its holes, so a group of
  // three adds two holes and a group of one adds no map entry.
  for (const auto& [outline_uid, group] : arrangement.area_takeoffs_with_holes) {
    if (group.size() < 2) continue;
    auto& holes = holes_map[outline_uid];
    for (std::size_t i = 1; i < group.size(); ++i) holes.push_back(record_of.at(group[i].get()));
    hole_count += group.size() - 1;
  }
  // `non_area_takeoffs` is given up here and must not be read afterwards.
  BidTakeoffs filtered_takeoffs = std::move(non_area_takeoffs);
  filtered_takeoffs.insert(filtered_takeoffs.end(), arrangement.filtered_area_takeoffs.begin(),
                           arrangement.filtered_area_takeoffs.end());
  logger_.debug("Area takeoffs: %d total, %d parents, %d children filtered", area_takeoffs.size(),
                arrangement.filtered_area_takeoffs.size(), hole_count);
  return {std::move(filtered_takeoffs), std::move(holes_map)};
}

// Makes one material per condition, on the condition's first takeoff; later takeoffs only join the
// group. Both maps use the condition UID as key, so each group finds its material. Conditions
// without a takeoff in the list get neither.
ExportGroups BaseExporter::_prepare_hierarchical_export(const BidTakeoffs& exportable_takeoffs,
                                                        const BidConditions& bid_conditions,
                                                        const ColorMap& condition_color_map) const {
  ExportGroups groups;
  for (const auto& takeoff : exportable_takeoffs) {
    const std::string& condition_uid = takeoff->BidConditionUID;
    const ConditionRecord& condition = condition_of(*takeoff, bid_conditions);
    if (!groups.materials_info.contains(condition_uid)) {
      // A condition without an entry in the colour map takes DEFAULT_COLOR, sent through the same
      // normalization as the others.
      const ColorEntry* color_entry = condition_color_map.get(condition_uid);
      std::string hex_color =
          normalize_color_value(color_entry ? *color_entry : ColorEntry{std::string(DEFAULT_COLOR), {}})
              .color;
      std::string condition_name = condition.Name ? *condition.Name : "Condition_" + condition_uid;
      const std::string_view cdn_type = condition.CdnTypeName ? *condition.CdnTypeName : kUnknownCdnType;
      // Type "Walls", name "North wall" and UID "1234567890" join to "Walls_North wall_12345678",
      // which is then sanitized to "Walls_North_wall_12345678". The UID part tells apart
      // conditions of equal type and name as long as their first eight characters differ.
      std::string joined = std::string(cdn_type) + "_" + condition_name + "_" +
                           std::string(support::first_code_points(condition_uid, kUidPrefixLength));
      // `joined` already holds its own copy of the name, so moving `condition_name` away here is
      // harmless.
      groups.materials_info.try_emplace(
          condition_uid,
          ExportMaterial{_sanitize_material_name(joined), std::move(condition_name), std::move(hex_color)});
    }
    // The groups hold bare pointers, so the takeoff list and the conditions must stay alive until
    // _write_output has returned.
    groups.takeoffs_by_group[condition_uid].push_back({takeoff.get(), &condition});
  }
  return groups;
}

// Makes one material per CDN type, shared by all conditions of that type; conditions without a
// type name gather under "Unknown". The unsanitized type name is the key for the colour lookup and
// both maps, while the sanitized form is only the material's name.
ExportGroups BaseExporter::_prepare_cdn_type_export(const BidTakeoffs& exportable_takeoffs,
                                                    const BidConditions& bid_conditions,
                                                    const ColorMap& cdn_type_color_map) const {
  ExportGroups groups;
  for (const auto& takeoff : exportable_takeoffs) {
    const ConditionRecord& condition = condition_of(*takeoff, bid_conditions);
    const std::string cdn_type =
        condition.CdnTypeName ? *condition.CdnTypeName : std::string(kUnknownCdnType);
    if (!groups.materials_info.contains(cdn_type)) {
      const ColorEntry* color_entry = cdn_type_color_map.get(cdn_type);
      std::string hex_color =
          normalize_color_value(color_entry ? *color_entry : ColorEntry{std::string(DEFAULT_COLOR), {}})
              .color;
      groups.materials_info.try_emplace(
          cdn_type, ExportMaterial{_sanitize_material_name(cdn_type), cdn_type, std::move(hex_color)});
    }
    groups.takeoffs_by_group[cdn_type].push_back({takeoff.get(), &condition});
  }
  return groups;
}

// Quotes and commas are dropped, while spaces and the listed punctuation become "_" one for one,
// without merging runs. So 3/4" Pipe (A) becomes 3_4_Pipe__A_ and, because it starts with a digit,
// Mat_3_4_Pipe__A_. Different inputs can give the same result ("A B" and "A/B"), so the output is
// a label and not a key.
std::string BaseExporter::_sanitize_material_name(std::string_view name) {
  std::string sanitized;
  // The four extra bytes leave room for the "Mat_" prefix.
  sanitized.reserve(name.size() + 4);
  // Going byte by byte is possible in UTF-8 because the bytes of a multi-byte character never
  // equal one of the ASCII characters listed here.
  for (const char c : name) {
    switch (c) {
      case '"':
      case '\'':
      case ',':
        break;
      case ' ':
      case '/':
      case '\\':
      case ':':
      case ';':
      case '*':
      case '?':
      case '<':
      case '>':
      case '|':
      case '.':
      case '(':
      case ')':
      case '[':
      case ']':
      case '{':
      case '}':
        sanitized += '_';
        break;
      default:
        // A control character would break the line the name stands on.
        sanitized += support::is_control_byte(c) ? '_' : c;
    }
  }
  // Reached for an empty name or one made only of quotes and commas, as everything else leaves at
  // least one byte.
  if (sanitized.empty()) return "Unknown";
  char32_t first = 0;
  // The first character is decoded whole because it may take several bytes.
  if (support::decode_utf8(sanitized, 0, first) > 0 && support::is_digit_code_point(first))
    sanitized.insert(0, "Mat_");
  return sanitized;
}

// Access after cleanup becomes a clear exception instead of a read of an empty optional.
const MeshGenerator& BaseExporter::generator() const {
  if (!mesh_generator) throw std::logic_error("The exporter's mesh generator is released");
  return *mesh_generator;
}

// An empty result has two kinds of cause. A missing position, too few numbers or a type other than
// linear, area or count simply gives no mesh. A takeoff left out because of its numbers is also
// added to left_out_count_, which _refuse_a_drawing_of_nothing reads later.
std::optional<MeshData> BaseExporter::_generate_mesh_for_takeoff(const TakeoffRecord& takeoff,
                                                                 const ConditionRecord& condition) {
  const std::span<const double> position = position_of(takeoff);
  if (position.empty()) return std::nullopt;
  const double rotation = takeoff.Rotation.value_or(0.0);
  const double z_offset = condition.ZValue.value_or(0.0);
  std::optional<MeshData> mesh;
  // The exports leave out what the 3D view leaves out, in the same way.
  const bool left_out = draw_unless_left_out(takeoff, condition, logger_, kLeftOutOfTheExport, [&] {
    switch (condition_type(condition)) {
      case LINEAR_TYPE:
        mesh = _generate_linear_mesh(takeoff, condition, position, z_offset);
        break;
      case AREA_TYPE: {
        // No entry means an area without holes, which is passed on as an empty span.
        const auto* holes = area_holes_map.get(takeoff.UID);
        mesh = _generate_area_mesh(
            takeoff, condition, position, z_offset, rotation,
            holes ? std::span<const TakeoffRecord* const>(*holes) : std::span<const TakeoffRecord* const>());
        break;
      }
      case COUNT_TYPE:
        mesh = _generate_count_mesh(takeoff, condition, position, z_offset, rotation);
        break;
      default:
        break;
    }
  });
  if (left_out) {
    ++left_out_count_;
    return std::nullopt;
  }
  // Finite numbers can still give a point beyond the largest double (a slope or a turn of huge
  // coordinates), which would put "inf" or "nan" into the file, which no reader takes.
  if (mesh && !has_finite_vertices(*mesh)) {
    logger_.warning(kNotFinite, takeoff.UID);
    ++left_out_count_;
    return std::nullopt;
  }
  return mesh;
}

// Builds the same mesh once more for a caller that did not keep it. While the flag is set,
// _generate_area_mesh tests holes with a check that takes no logger, so a skipped hole is not
// reported again.
std::optional<MeshData> BaseExporter::_generate_mesh_again(const TakeoffRecord& takeoff,
                                                           const ConditionRecord& condition) {
  making_again_ = true;
  // The destructor clears the flag on every way out, a throw from the mesh generation included. It
  // sets false and not the earlier value, so these calls must not be nested.
  struct Restore {
    bool& flag;
    ~Restore() { flag = false; }
  } restore{making_again_};
  return _generate_mesh_for_takeoff(takeoff, condition);
}

// Throws only when nothing was drawn and at least one takeoff was left out for its numbers. A
// drawing that is empty for other reasons passes. The count spans the whole export, so this
// belongs after the last mesh has been tried.
void BaseExporter::_refuse_a_drawing_of_nothing(bool drew_something) const {
  if (!drew_something && left_out_count_ > 0) throw NothingLeftToDraw();
}

// An arc needs three points (six numbers) and a straight piece two (four numbers). A takeoff
// marked as an arc with only four or five numbers is drawn straight, and a straight one with more
// than four uses just its first two points. Height and thickness are at least 1, also when
// missing.
std::optional<MeshData> BaseExporter::_generate_linear_mesh(const TakeoffRecord& takeoff,
                                                            const ConditionRecord& condition,
                                                            std::span<const double> position,
                                                            double z_offset) const {
  const double height = at_least_one(condition.Height.value_or(1.0));
  const double thickness = at_least_one(condition.Thickness.value_or(1.0));
  const auto [rise, run] = export_slope(condition);
  // Only exactly 0 marks an arc for the exports; the view also draws larger values as arcs.
  if (takeoff.Curve.value_or(-1) == 0 && position.size() >= 6) {
    return generator().generate_curved_mesh(position[0], position[1], position[2], position[3], position[4],
                                            position[5], height, thickness, z_offset, std::nullopt, rise, run,
                                            position);
  }
  if (position.size() < 4) return std::nullopt;
  return generator().generate_linear_mesh(position[0], position[1], position[2], position[3], height,
                                          thickness, z_offset, rise, run);
}

// The outline needs three points, so fewer than six numbers give no mesh. Unusable holes are
// skipped one by one and the area is still drawn without them.
std::optional<MeshData> BaseExporter::_generate_area_mesh(
    const TakeoffRecord&, const ConditionRecord& condition, std::span<const double> position, double z_offset,
    double rotation, std::span<const TakeoffRecord* const> child_takeoffs) const {
  if (position.size() < 6) return std::nullopt;
  const double thickness = at_least_one(condition.Thickness.value_or(1.0));
  const auto [rise, run] = export_slope(condition);
  const PlanRing outline = plan_points(position);
  std::optional<std::vector<PlanRing>> holes;
  for (const TakeoffRecord* child : child_takeoffs) {
    // Both tests skip a hole with a number that is not finite; only the first making of the mesh
    // passes the logger along.
    if (making_again_ ? has_non_finite_number(child->Position)
                      : hole_left_out(child->UID, child->BidConditionUID, child->Position, logger_,
                                      kLeftOutOfTheExport))
      continue;
    const std::span<const double> hole_position = position_of(*child);
    if (hole_position.size() < 6) continue;
    // Created with the first usable hole, so `holes` stays empty, rather than holding an empty
    // list, when none qualifies.
    if (!holes) holes.emplace();
    holes->push_back(plan_points(hole_position));
  }
  return generator().generate_area_mesh(outline, thickness, z_offset, holes, rise, run, rotation);
}

// Only the first point of the position is used. Cylinders and regular prisms take the width alone;
// the ellipse and the box also use the depth.
std::optional<MeshData> BaseExporter::_generate_count_mesh(const TakeoffRecord&,
                                                           const ConditionRecord& condition,
                                                           std::span<const double> position, double z_offset,
                                                           double rotation) const {
  if (position.size() < 2) return std::nullopt;
  const double x = position[0];
  const double y = position[1];
  const double width = at_least_one(condition.Width.value_or(1.0));
  // A missing depth takes the width after its lower limit: a width of 0.5 without a depth gives 1
  // by 1, and a width of 3 gives 3 by 3.
  const double depth = at_least_one(condition.Depth.value_or(width));
  const double height = at_least_one(condition.Height.value_or(1.0));
  const MeshGenerator& mesh_generator_ = generator();
  // A missing shape reads as 0, which matches no case and so gives the box.
  switch (condition.Shape.value_or(0)) {
    case SHAPE_CYLINDER:
      return mesh_generator_.generate_cylinder_mesh(x, y, width, height, z_offset, rotation);
    case SHAPE_TRIANGLE:
      return mesh_generator_.generate_polygon_prism_mesh(x, y, width, height, 3, z_offset, rotation,
                                                         std::numbers::pi / 6);
    case SHAPE_ELLIPSE:
      return mesh_generator_.generate_elliptical_cylinder_mesh(x, y, width, depth, height, z_offset,
                                                               rotation);
    case SHAPE_HEXAGON:
      return mesh_generator_.generate_polygon_prism_mesh(x, y, width, height, 6, z_offset, rotation, 0.0);
    case SHAPE_OCTAGON:
      // An octagon's corners are 45 degrees apart, and pi / 8 is half of that step.
      return mesh_generator_.generate_polygon_prism_mesh(x, y, width, height, 8, z_offset, rotation,
                                                         std::numbers::pi / 8);
    default:
      return mesh_generator_.generate_count_mesh(x, y, width, depth, height, z_offset, rotation);
  }
}

}  // namespace quarvel_visualizer::visualization
