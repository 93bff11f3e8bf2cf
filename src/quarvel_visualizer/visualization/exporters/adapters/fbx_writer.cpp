/*
 * Writes meshes and their materials as one ASCII FBX 7.4 file. A list given to write_fbx_file is
 * checked and handed on as a sequence; write_fbx_sequence numbers the materials, writes the
 * header, the materials, each model with its geometry and finally the connections, then commits.
 * Meshes are fetched one at a time, and only their ids are kept for the connections. The parts
 * lean on each other's braces: the header opens the Objects block and the connections close it, so
 * they have to run in this order.
 */
#include "quarvel_visualizer/visualization/exporters/adapters/fbx_writer.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/unicode.hpp"
#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

namespace quarvel_visualizer::visualization {

namespace {

constexpr std::string_view kLoggerName = "quarvel_visualizer.visualization.exporters.adapters.fbx_writer";
// Fixed blocks are stored with plain line feeds and get this ending in put_lines, so they must not
// be appended to the output directly.
constexpr std::string_view kEol = "\r\n";

void put_line(std::string& out, int tabs, std::string_view text) {
  out.append(static_cast<std::size_t>(tabs), '\t');
  out += text;
  out += kEol;
}

// The last argument follows the number on the same line: 8 vertices give "Vertices: *24 {".
void put_line(std::string& out, int tabs, std::string_view text, std::int64_t value,
              std::string_view after = {}) {
  out.append(static_cast<std::size_t>(tabs), '\t');
  out += text;
  append_integer(out, value);
  out += after;
  out += kEol;
}

// Lines of the file that never change: (tabs, text) with "\n" ending each line.
void put_lines(std::string& out, std::string_view block) {
  while (!block.empty()) {
    // Without a further line break this is npos, and the rest of the block counts as the last line
    // and still gets its CR LF.
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    out += line;
    out += kEol;
  }
}

// The cross product of a triangle's sides in the same direction, from sides scaled to at most 1
// in each component, for a triangle whose plain sides or cross product are too large for a double
// (coordinates around 1e200): its length is finite, so the normal is too.
Vertex scaled_cross_product(const Vertex& p, const Vertex& q, const Vertex& r) {
  const auto side = [](const Vertex& from, const Vertex& to) {
    // Halved first, so that not even the difference of two of the largest doubles overflows.
    Vertex d{to[0] / 2 - from[0] / 2, to[1] / 2 - from[1] / 2, to[2] / 2 - from[2] / 2};
    // Dividing by the largest component brings all three into -1 to 1: a side of (3e200, 0, 4e200)
    // becomes (0.75, 0, 1). A side of length zero is left as it is, which avoids a division by
    // zero.
    const double largest = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
    if (largest > 0) d = {d[0] / largest, d[1] / largest, d[2] / largest};
    return d;
  };
  const Vertex e = side(p, q);
  const Vertex f = side(p, r);
  // Each side was scaled by its own positive factor, which alters the length of the product but
  // not its direction. No component can exceed 2 in size.
  return {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
}

// For text that may hold names; number lists and fixed lines go into a FileBlock without this
// conversion.
void write_text(support::ReplacingFile& f, std::string_view text) {
  f.write(support::system_encoded_text(text));
}

// Meant for 0 to 99: 7 gives 07 and 12 stays 12.
std::string two_digits(int value) {
  std::string text;
  if (value < 10) text += '0';
  append_integer(text, value);
  return text;
}

// "%Y-%m-%d %H:%M:%S" of a reading.
std::string creation_time_text(const support::DateTime& t) {
  std::string text;
  // Fills the year up to four digits: 7 gets three zeros, 70 two and 700 one.
  if (t.year < 1000) text.append(t.year < 10 ? 3 : t.year < 100 ? 2 : 1, '0');
  append_integer(text, t.year);
  return text + "-" + two_digits(t.month) + "-" + two_digits(t.day) + " " + two_digits(t.hour) + ":" +
         two_digits(t.minute) + ":" + two_digits(t.second);
}

// Fits only between two parts of _write_header: its first brace closes the CreationTimeStamp
// opened there, and it ends inside Definitions, whose counts and closing brace follow from there.
constexpr std::string_view kSettingsBlock =
    "\t}\n"
    "\tCreator: \"QUARVEL Visualizer\"\n"
    "}\n"
    "GlobalSettings: {\n"
    "\tVersion: 1000\n"
    "\tProperties70: {\n"
    "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",2\n"
    "\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"FrontAxis\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"FrontAxisSign\", \"int\", \"Integer\", \"\",-1\n"
    "\t\tP: \"CoordAxis\", \"int\", \"Integer\", \"\",0\n"
    "\t\tP: \"CoordAxisSign\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"OriginalUpAxis\", \"int\", \"Integer\", \"\",2\n"
    "\t\tP: \"OriginalUpAxisSign\", \"int\", \"Integer\", \"\",1\n"
    "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
    "\t\tP: \"OriginalUnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
    "\t}\n"
    "}\n"
    "Documents: {\n"
    "\tCount: 1\n"
    "\tDocument: 2000000, \"\", \"Scene\" {\n"
    "\t\tProperties70: {\n"
    "\t\t\tP: \"SourceObject\", \"object\", \"\", \"\"\n"
    "\t\t\tP: \"ActiveAnimStackName\", \"KString\", \"\", \"\", \"\"\n"
    "\t\t}\n"
    "\t\tRootNode: 0\n"
    "\t}\n"
    "}\n"
    "References: {\n"
    "}\n"
    "Definitions: {\n"
    "\tVersion: 100\n";

// The two braces at the end close the Properties70 and the Material that _write_materials opened.
constexpr std::string_view kMaterialFixedLines =
    "\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\",0.2,0.2,0.2\n"
    "\t\t\tP: \"SpecularColor\", \"Color\", \"\", \"A\",0.5,0.5,0.5\n"
    "\t\t\tP: \"Shininess\", \"Number\", \"\", \"A\",20.0\n"
    "\t\t\tP: \"Opacity\", \"Number\", \"\", \"A\",1.0\n"
    "\t\t}\n"
    "\t}\n";

// The whole body of a Model with its closing brace. The Geometry comes after it as an object of
// its own and is joined to it only by a connection.
constexpr std::string_view kModelProperties =
    "\t\tVersion: 232\n"
    "\t\tProperties70: {\n"
    "\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\",1\n"
    "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\",1\n"
    "\t\t\tP: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
    "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n"
    "\t\t}\n"
    "\t\tShading: Y\n"
    "\t\tCulling: \"CullingOff\"\n"
    "\t}\n";

// The Layer lists the normals and the material by type and index, and index 0 has to match the
// LayerElementNormal that _write_normals writes just before. The last brace closes the Geometry.
constexpr std::string_view kGeometryLayers =
    "\t\tLayerElementMaterial: 0 {\n"
    "\t\t\tVersion: 101\n"
    "\t\t\tName: \"\"\n"
    "\t\t\tMappingInformationType: \"AllSame\"\n"
    "\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
    "\t\t\tMaterials: *1 {\n"
    "\t\t\t\ta: 0\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t\tLayer: 0 {\n"
    "\t\t\tVersion: 100\n"
    "\t\t\tLayerElement: {\n"
    "\t\t\t\tType: \"LayerElementNormal\"\n"
    "\t\t\t\tTypedIndex: 0\n"
    "\t\t\t}\n"
    "\t\t\tLayerElement: {\n"
    "\t\t\t\tType: \"LayerElementMaterial\"\n"
    "\t\t\t\tTypedIndex: 0\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n";

// The geometry's closing lines with their CR LF ends.
const std::string& geometry_layers_text() {
  // Converted at the first call and kept, since each mesh ends with the same lines.
  static const std::string text = [] {
    std::string lines;
    put_lines(lines, kGeometryLayers);
    return lines;
  }();
  return text;
}

// The same bits: equal values with equal signs (a normal of -0.0 is written "-0.000000").
bool same_bits(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  // An == on the numbers would take 0.0 and -0.0 as equal, though their texts differ, and would
  // never find a NaN equal to itself.
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// The corners of a triangle in the order the file writes them.
Face written_corners(const Face& face, bool keep_winding) {
  // Swapping the last two corners turns the triangle round: 4, 5, 6 becomes 4, 6, 5. The index
  // list and the normals both use this function, so a normal belongs to the order that is written.
  return keep_winding ? face : Face{face[0], face[2], face[1]};
}

// Face indices are first checked here, while the normals are computed. The mesh's index list has
// been passed to the block by then, but the exception leaves write_fbx_sequence before its commit.
const Vertex& vertex_at(const std::vector<Vertex>& vertices, std::size_t index) {
  if (index >= vertices.size())
    throw std::out_of_range("Face index " + std::to_string(index) + " of a mesh with " +
                            std::to_string(vertices.size()) + " vertices");
  return vertices[index];
}

}  // namespace

support::DateTime local_clock_reading() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // The re-entrant form fills the local structure instead of one shared by the whole process.
  localtime_r(&seconds, &local);
  // The calendar fields stop at whole seconds, so the fraction is taken from the clock's own time
  // point.
  const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
  const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(since_second).count();
  // The C structure counts years from 1900 and months from 0, hence the two additions.
  return support::DateTime{local.tm_year + 1900,
                           local.tm_mon + 1,
                           local.tm_mday,
                           local.tm_hour,
                           local.tm_min,
                           local.tm_sec,
                           static_cast<int>(microseconds)};
}

std::array<double, 3> FBXMeshWriter::_hex_to_rgb(std::string_view hex_color) {
  return hex_color_fractions(hex_color, HexDigits::AtLeastSix);
}

void FBXMeshWriter::write_fbx_file(const std::string& output_path,
                                   const std::vector<MeshWithMaterial>& meshes_with_materials,
                                   const MaterialsInfo& materials_info, std::string_view color_mode) {
  // Every entry is checked before the file is begun.
  for (const MeshWithMaterial& entry : meshes_with_materials) {
    if (!entry.mesh_data) throw std::invalid_argument("An FBX mesh entry without a mesh");
    if (!materials_info.contains(entry.material_key))
      throw std::invalid_argument("Unknown material key: " + entry.material_key);
  }
  // The function refers to the caller's vector without copying it, which holds because the
  // sequence is used up before this call returns.
  write_fbx_sequence(
      output_path,
      MeshSequence{meshes_with_materials.size(),
                   [&meshes_with_materials](std::size_t i) { return meshes_with_materials[i]; }},
      materials_info, color_mode);
}

void FBXMeshWriter::write_fbx_sequence(const std::string& output_path, const MeshSequence& meshes,
                                       const MaterialsInfo& materials_info, std::string_view color_mode) {
  MaterialIds material_ids;
  // Materials get their ids before the file is begun, as each mesh refers to one of them by key.
  // Several meshes may share a material and so its id.
  for (const auto& [key, material] : materials_info) material_ids.insert_or_assign(key, _get_next_id());

  support::ReplacingFile f(output_path);
  // The header states the totals before a mesh has been fetched, so meshes.count has to be exactly
  // the number of entries the sequence supplies.
  _write_header(f, color_mode, meshes.count, materials_info.size());
  _write_materials(f, materials_info, material_ids);
  const std::vector<ModelIds> models = _write_geometries_and_models(f, meshes, material_ids);
  _write_connections(f, models);
  // Reached only when all the parts above were written; an exception in one of them skips the
  // commit and the log lines.
  f.commit();

  support::Logger& logger = support::get_logger(kLoggerName);
  logger.info("FBX export completed: %s", output_path);
  logger.info("Exported %s materials and %s models", materials_info.size(), models.size());
}

void FBXMeshWriter::_write_header(support::ReplacingFile& f, std::string_view color_mode,
                                  std::size_t num_models, std::size_t num_materials) {
  // Read once, so that the comment line and the time stamp show the same moment.
  const support::DateTime now = clock_();
  const auto models = static_cast<std::int64_t>(num_models);
  const auto materials = static_cast<std::int64_t>(num_materials);
  std::string text;
  put_line(text, 0, "; FBX 7.4.0 project file");
  put_line(text, 0, "; Created by QUARVEL Visualizer");
  // A line break in the mode would end the comment and leave the rest to be read as content, so
  // the text is put on a single line first.
  put_line(text, 0, "; Color Mode: " + single_line_text(color_mode));
  put_line(text, 0, "; Creation time: " + creation_time_text(now));
  put_line(text, 0, "FBXHeaderExtension: {");
  put_line(text, 1, "FBXHeaderVersion: 1003");
  put_line(text, 1, "FBXVersion: 7400");
  put_line(text, 1, "CreationTimeStamp: {");
  put_line(text, 2, "Version: 1000");
  put_line(text, 2, "Year: ", now.year);
  put_line(text, 2, "Month: ", now.month);
  put_line(text, 2, "Day: ", now.day);
  put_line(text, 2, "Hour: ", now.hour);
  put_line(text, 2, "Minute: ", now.minute);
  put_line(text, 2, "Second: ", now.second);
  // Whole milliseconds, with the rest cut off: 987654 microseconds give 987.
  put_line(text, 2, "Millisecond: ", now.microsecond / 1000);
  put_lines(text, kSettingsBlock);
  // One GlobalSettings, a Model and a Geometry for each mesh, and the materials: 3 meshes with 2
  // materials give 1 + 6 + 2 = 9. A further object type needs its share here as well as its own
  // entry below.
  put_line(text, 1, "Count: ", 1 + 2 * models + materials);
  put_line(text, 1, "ObjectType: \"GlobalSettings\" {");
  put_line(text, 2, "Count: 1");
  put_line(text, 1, "}");
  put_line(text, 1, "ObjectType: \"Model\" {");
  put_line(text, 2, "Count: ", models);
  put_line(text, 1, "}");
  put_line(text, 1, "ObjectType: \"Geometry\" {");
  put_line(text, 2, "Count: ", models);
  put_line(text, 1, "}");
  put_line(text, 1, "ObjectType: \"Material\" {");
  put_line(text, 2, "Count: ", materials);
  put_line(text, 1, "}");
  put_line(text, 0, "}");
  // Stays open while the materials, models and geometries are written; _write_connections closes
  // it.
  put_line(text, 0, "Objects: {");
  write_text(f, text);
}

void FBXMeshWriter::_write_materials(support::ReplacingFile& f, const MaterialsInfo& materials_info,
                                     const MaterialIds& material_ids) {
  for (const auto& [key, material] : materials_info) {
    const auto [red, green, blue] = _hex_to_rgb(material.hex_color);
    std::string text = "\tMaterial: ";
    // The lookup throws for a missing key. write_fbx_sequence fills the ids from this same map, so
    // each key is there.
    append_integer(text, material_ids.at(key));
    text += ", \"Material::" + material.material_name + "\", \"\" {";
    text += kEol;
    put_line(text, 2, "Version: 102");
    put_line(text, 2, "ShadingModel: \"phong\"");
    put_line(text, 2, "MultiLayer: 0");
    put_line(text, 2, "Properties70: {");
    // The tail of this line is the colour as three comma-separated numbers, so it is assembled in
    // pieces and ended by hand.
    text += "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",";
    append_fixed6_triple(text, red, green, blue, ',');
    text += kEol;
    put_lines(text, kMaterialFixedLines);
    write_text(f, text);
  }
}

GeometryModel FBXMeshWriter::_geometry_model(const MeshWithMaterial& entry, std::size_t position,
                                             const MaterialIds& material_ids) {
  // Checked here too, because a sequence given directly to write_fbx_sequence has not passed the
  // tests of write_fbx_file.
  if (!entry.mesh_data) throw std::invalid_argument("An FBX mesh entry without a mesh");
  GeometryModel record;
  // Each mesh draws two ids, the geometry's before the model's. The Model is written first in the
  // file all the same.
  record.geometry_id = _get_next_id();
  record.model_id = _get_next_id();
  const std::int64_t* material_id = material_ids.get(entry.material_key);
  if (!material_id) throw std::invalid_argument("Unknown material key: " + entry.material_key);
  record.material_id = *material_id;
  const std::string_view type = export_mesh_type(*entry.mesh_data);
  // The position keeps names apart when type and material repeat: type "wall" with material
  // "Brick" at position 3 gives wall_Brick_3. "Unknown" is used only when the metadata has no
  // "type" entry; an entry that yields an empty type gives a name starting with an underscore.
  record.mesh_name =
      std::string(type.empty() && !entry.mesh_data->metadata.contains("type") ? "Unknown" : type) + "_" +
      entry.material_name + "_" + std::to_string(position);
  // The record points at the mesh's own arrays instead of copying them, so it is usable only as
  // long as the mesh exists.
  record.vertices = &entry.mesh_data->vertices;
  record.faces = &entry.mesh_data->faces;
  // Keeps the type as it was read, without the "Unknown" of the name, since the choice of winding
  // depends on it.
  record.mesh_type = std::string(type);
  return record;
}

std::vector<FBXMeshWriter::ModelIds> FBXMeshWriter::_write_geometries_and_models(
    support::ReplacingFile& f, const MeshSequence& meshes, const MaterialIds& material_ids) {
  FileBlock block(f);
  std::string record;
  std::vector<ModelIds> models;
  models.reserve(meshes.count);
  for (std::size_t position = 0; position < meshes.count; ++position) {
    const GeometryModel entry = _geometry_model(meshes.at(position), position, material_ids);
    // These three ids are what _write_connections needs, so nothing else of the mesh is held after
    // its turn.
    models.push_back({entry.geometry_id, entry.model_id, entry.material_id});
    const std::vector<Vertex>& vertices = *entry.vertices;
    const std::vector<Face>& faces = *entry.faces;
    // Decided once per mesh from its type. _write_normals repeats the test with the same type, and
    // the two must agree or the normals would point against the written corners.
    const bool keep = keeps_export_winding(entry.mesh_type);
    record.clear();
    record += "\tModel: ";
    append_integer(record, entry.model_id);
    record += ", \"Model::" + entry.mesh_name + "\", \"Mesh\" {";
    record += kEol;
    put_lines(record, kModelProperties);

    record += "\tGeometry: ";
    append_integer(record, entry.geometry_id);
    record += ", \"Geometry::" + entry.mesh_name + "\", \"Mesh\" {";
    record += kEol;
    put_line(record, 2, "Vertices: *", static_cast<std::int64_t>(3 * vertices.size()), " {");
    record.append("\t\t\ta: ");
    // This piece holds the mesh name and is converted for that reason; the later pieces of the
    // mesh are plain ASCII and go in directly.
    block.put(support::system_encoded_text(record));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      char* out = block.room(kMaxFixed6TripleLength + 1);
      // The comma goes before each entry but the first, so the list has none at its end, and a
      // mesh without vertices leaves it empty.
      if (i > 0) *out++ = ',';
      block.made(write_fixed6_triple(out, vertices[i][0], vertices[i][1], vertices[i][2], ','));
    }
    record.clear();
    record += kEol;
    put_line(record, 2, "}");
    put_line(record, 2, "PolygonVertexIndex: *", static_cast<std::int64_t>(3 * faces.size()), " {");
    record.append("\t\t\ta: ");
    block.put(record);
    for (std::size_t i = 0; i < faces.size(); ++i) {
      const Face corners = written_corners(faces[i], keep);
      // Three integers of at most 20 characters with two commas between them and one in front come
      // to 63 bytes.
      char* out = block.room(64);
      if (i > 0) *out++ = ',';
      out = write_integer(out, static_cast<std::int64_t>(corners[0]));
      *out++ = ',';
      out = write_integer(out, static_cast<std::int64_t>(corners[1]));
      *out++ = ',';
      // The last corner i is stored as -(i + 1): 5 becomes -6 and 0 becomes -1. A plain minus sign
      // could not mark vertex 0.
      block.made(write_integer(out, -static_cast<std::int64_t>(corners[2]) - 1));  // the end-of-polygon mark
    }
    record.clear();
    record += kEol;
    put_line(record, 2, "}");
    put_line(record, 2, "Edges: *0 {");
    put_line(record, 3, "a: ");
    put_line(record, 2, "}");
    put_line(record, 2, "GeometryVersion: 124");
    block.put(record);
    // Adds the normals inside the Geometry that is still open; the fixed lines after it bring the
    // closing brace.
    _write_normals(block, vertices, faces, entry.mesh_type);
    block.put(geometry_layers_text());
  }
  // The connections are written to the file directly, so the block must be emptied before this
  // method returns.
  block.flush();
  return models;
}

void FBXMeshWriter::_write_normals(FileBlock& block, const std::vector<Vertex>& vertices,
                                   const std::vector<Face>& faces, std::string_view mesh_type) {
  const bool keep = keeps_export_winding(mesh_type);
  std::string record;
  put_line(record, 2, "LayerElementNormal: 0 {");
  put_line(record, 3, "Version: 101");
  put_line(record, 3, "Name: \"\"");
  put_line(record, 3, "MappingInformationType: \"ByPolygonVertex\"");
  put_line(record, 3, "ReferenceInformationType: \"Direct\"");
  // Three corners with three components each make 9 numbers per face: 12 faces announce 108.
  put_line(record, 3, "Normals: *", static_cast<std::int64_t>(9 * faces.size()), " {");
  record.append("\t\t\t\ta: ");
  block.put(record);
  // A triangle's normal, written once for each of its corners.
  char normal[3 * kMaxFixed6TripleLength + 2];
  // Zero means that no text exists yet, so the first triangle is formatted even when its normal
  // equals the zeros in `last`.
  std::size_t normal_length = 0;
  std::array<double, 3> last{};
  std::array<double, 3> last_cross{};
  bool reusable = false;  // the last cross product's normal serves an equal one
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const Face corners = written_corners(faces[i], keep);
    const Vertex& p = vertex_at(vertices, corners[0]);
    const Vertex& q = vertex_at(vertices, corners[1]);
    const Vertex& r = vertex_at(vertices, corners[2]);
    // Both sides start at p and follow the written order, so a turned triangle gets the opposite
    // normal. Corners (0,0,0), (2,0,0) and (0,3,0) give the product (0,0,6), the length 6 and the
    // normal (0,0,1).
    const double ex = q[0] - p[0], ey = q[1] - p[1], ez = q[2] - p[2];
    const double fx = r[0] - p[0], fy = r[1] - p[1], fz = r[2] - p[2];
    double nx = ey * fz - ez * fy;
    double ny = ez * fx - ex * fz;
    double nz = ex * fy - ey * fx;
    // The two triangles of a rectangle side have the same cross product, and so the same normal
    // and text. (std::sqrt is not a stand-in for this pow: glibc's pow(x, 0.5) differs from the
    // correctly rounded root in the last bit for about one value in a thousand.) A cross product
    // too large for its length takes its normal from the triangle's points, so it is not reused.
    const std::array<double, 3> cross{nx, ny, nz};
    if (!reusable || !same_bits(cross, last_cross)) {
      last_cross = cross;
      double length = std::pow(nx * nx + ny * ny + nz * nz, 0.5);
      // Two oversized triangles can overflow to the same infinite product although they face
      // different ways, so such a result must not serve the next one.
      reusable = std::isfinite(length);
      if (!std::isfinite(length)) {
        const Vertex scaled = scaled_cross_product(p, q, r);
        nx = scaled[0];
        ny = scaled[1];
        nz = scaled[2];
        length = std::pow(nx * nx + ny * ny + nz * nz, 0.5);
      }
      // A triangle without area has length 0 and keeps its zero vector. The test is false for a
      // NaN length too, so nothing is divided then.
      if (length > 0) {
        nx /= length;
        ny /= length;
        nz /= length;
      }
      // Neighbouring triangles of a face of the solid share their normal: its text is made once.
      if (normal_length == 0 || !same_bits({nx, ny, nz}, last)) {
        last = {nx, ny, nz};
        const std::size_t one =
            static_cast<std::size_t>(write_fixed6_triple(normal, nx, ny, nz, ',') - normal);
        // The buffer holds the same triple three times with commas between. For
        // "0.000000,0.000000,1.000000", 26 characters long, the copies start at 27 and 54 and the
        // text is 80 long.
        normal[one] = ',';
        std::copy(normal, normal + one, normal + one + 1);
        normal[2 * one + 1] = ',';
        std::copy(normal, normal + one, normal + 2 * one + 2);
        normal_length = 3 * one + 2;
      }
    }
    // Reached for each face whether its text is new or reused, so the list always gets the 9
    // numbers per face that were announced.
    char* out = block.room(normal_length + 1);
    if (i > 0) *out++ = ',';
    block.made(std::copy(normal, normal + normal_length, out));
  }
  record.clear();
  record += kEol;
  put_line(record, 3, "}");
  put_line(record, 2, "}");
  block.put(record);
}

void FBXMeshWriter::_write_connections(support::ReplacingFile& f, const std::vector<ModelIds>& models) {
  std::string text;
  // Closes the Objects block that _write_header left open.
  put_line(text, 0, "}");
  put_line(text, 0, "");
  put_line(text, 0, "Connections: {");
  for (const ModelIds& entry : models) {
    // Three links per mesh, each with the child before its parent: the model under the root node 0
    // named in the Documents block, then the geometry and the material under the model.
    text += "\tC: \"OO\",";
    append_integer(text, entry.model_id);
    text += ",0";
    text += kEol;
    text += "\tC: \"OO\",";
    append_integer(text, entry.geometry_id);
    text += ',';
    append_integer(text, entry.model_id);
    text += kEol;
    text += "\tC: \"OO\",";
    append_integer(text, entry.material_id);
    text += ',';
    append_integer(text, entry.model_id);
    text += kEol;
    // Writing out beyond 64 KiB keeps the buffer small however many models there are. The test
    // follows a complete set of three links, and clearing lets the next set start afresh.
    if (text.size() > (1 << 16)) {
      write_text(f, text);
      text.clear();
    }
  }
  // Closes the Connections block. It is written after the loop, so a file without models still
  // gets an empty but complete block.
  put_line(text, 0, "}");
  write_text(f, text);
}

}  // namespace quarvel_visualizer::visualization
