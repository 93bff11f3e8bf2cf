// The OBJ, FBX and DXF writers on small meshes, and whole files compared byte for byte.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "common/test_env.hpp"
#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/exporters/adapters/dxf_writer.hpp"
#include "quarvel_visualizer/visualization/exporters/adapters/fbx_writer.hpp"
#include "quarvel_visualizer/visualization/exporters/adapters/obj_writer.hpp"
#include "quarvel_visualizer/visualization/exporters/export_format.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "visualization/exporters/export_folder.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
namespace fs = std::filesystem;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;
using quarvel_visualizer::domain::ConditionRecord;

namespace {

// The default corners run counter-clockwise seen from above, so the plain normal is (0, 0, 1) and
// a flipped winding shows as (0, 0, -1). An empty `type` leaves the metadata without a "type"
// entry instead of storing an empty text, which is how the tests build an untyped mesh.
qvv::MeshData triangle(std::string type,
                       std::vector<qvv::Vertex> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                       std::vector<qvv::Face> faces = {{0, 1, 2}}) {
  qvv::MeshData mesh{std::move(vertices), std::move(faces), {}, {}};
  if (!type.empty()) mesh.metadata.insert_or_assign("type", type);
  return mesh;
}

// What a writer put into a file, read back after the commit.
template <class Write>
std::string written(Write&& write) {
  // The folder is declared before the file and so outlives it: the file object is gone by the time
  // the folder runs its check for numbers that are not finite. If `write` throws, the commit is
  // never reached and the exception goes on to the caller.
  qv_test::ExportFolder dir;
  qs::ReplacingFile file(dir / "out");
  write(file);
  file.commit();
  return qv_test::read_file(dir / "out");
}

// `write_fixed6` returns the end of what it wrote and the text is cut there, so no terminating
// zero is needed. The buffer length has to cover huge values too: 1e300 alone takes 301 digits
// before the point.
std::string fixed6(double value) {
  char buffer[qvv::kMaxFixed6Length];
  return std::string(buffer, qvv::write_fixed6(buffer, value));
}

TEST(ExportNumbers, SixDecimalsWithoutExponentKeepingTheSign) {
  // A value that rounds to zero keeps its minus sign. 0.0078125 is exactly 1/128, a true tie at
  // the sixth decimal, and goes to the even digit: 0.007812, not 0.007813.
  const std::pair<double, std::string> cases[] = {
      {-0.0000004, "-0.000000"},
      {-0.0, "-0.000000"},
      {2.5, "2.500000"},
      {0.0000001, "0.000000"},
      {123456.789, "123456.789000"},
      {0.0078125, "0.007812"},
      {5.0, "5.000000"},
      {1e22, "10000000000000000000000.000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(fixed6(value), text) << value;
}

// `std::to_chars` serves as the reference, and the generator has a fixed seed so that a failing
// value comes up again on the next run.
TEST(ExportNumbers, EqualTheStandardFixedFormOnEveryMagnitudeAndTie) {
  std::mt19937_64 random(20250307);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  // Values picked by hand for the places where a fast path would end. Multiplied by a million,
  // 1.8e13 still fits in 64 unsigned bits and 1.9e13 does not, while 2e19 is too large even before
  // scaling. 5e-324 is the smallest double above zero. Infinity and NaN have to give the same text
  // as the reference as well.
  std::vector<double> values = {0.0,
                                -0.0,
                                5e-7,
                                -5e-7,
                                1.5e-6,
                                2.5e-6,
                                9.9999995,
                                1e13,
                                1.8e13,
                                1.9e13,
                                2e19,
                                1e300,
                                5e-324,
                                -1e-300,
                                4503599627370496.5,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  for (int i = 0; i < 200000; ++i) {
    // The exponent runs from -9 to 14, so the numbers reach from ones that vanish in six decimals
    // to ones of fifteen digits before the point.
    values.push_back(unit(random) * std::pow(10.0, static_cast<double>(i % 24) - 9.0));
    // Binary fractions with seven or more decimals hold exact ties at the sixth.
    values.push_back(static_cast<double>(random() % 100000000) /
                     static_cast<double>(std::uint64_t{1} << (7 + i % 20)));
  }
  for (const double value : values) {
    // The longest finite double needs 317 characters here: a sign, 309 digits, the point and six
    // decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    ASSERT_EQ(fixed6(value), std::string(buffer, result.ptr)) << std::hexfloat << value;
  }
  for (int i = 0; i < 100000; ++i) {
    // The shift grows from 0 to 63 bits and keeps the sign, so integers of each length turn up,
    // down to 0 and -1. Without it nearly all random values would have 18 or 19 digits.
    const auto value = static_cast<std::int64_t>(random()) >> (i % 64);
    char ours[24], theirs[24];
    char* end = qvv::write_integer(ours, i % 2 ? value : -value);
    const auto result = std::to_chars(theirs, theirs + sizeof theirs, i % 2 ? value : -value);
    ASSERT_EQ(std::string(ours, end), std::string(theirs, result.ptr));
  }
}

TEST(ExportColors, HexTextsGiveFractionsOrFail) {
  struct Case {
    std::string text;
    std::optional<std::array<double, 3>> five;  // the OBJ and DXF reading
    std::optional<std::array<double, 3>> six;   // the FBX reading
  };
  const std::array<double, 3> orange{1.0, 128 / 255.0, 0.0};
  // Leading "#" signs are dropped and digits after the sixth ignored. With five digits the OBJ
  // reading takes the last one as the whole blue channel, so "#ff80a" gives 10/255, while the FBX
  // reading refuses. Blanks, signs and "0x" are refused although common number parsers would
  // accept them.
  const Case cases[] = {
      {"#ff8000", orange, orange},
      {"#FF8000", orange, orange},
      {"ff8000", orange, orange},
      {"##ff8000cc", orange, orange},
      {"#ff800", std::array<double, 3>{1.0, 128 / 255.0, 0.0}, std::nullopt},
      {"#ff80a", std::array<double, 3>{1.0, 128 / 255.0, 10 / 255.0}, std::nullopt},
      {"#fff", std::nullopt, std::nullopt},
      {"#ff 000", std::nullopt, std::nullopt},
      {"#+f0000", std::nullopt, std::nullopt},
      {"#0x1234", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  // Turns a refusal into an empty optional, so that it can stand in the table like a result. Only
  // `std::invalid_argument` counts as a refusal; another exception leaves the lambda and fails the
  // test.
  const auto read = [](auto&& hex_to_rgb, const std::string& text) -> std::optional<std::array<double, 3>> {
    try {
      return hex_to_rgb(text);
    } catch (const std::invalid_argument&) {
      return std::nullopt;
    }
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(qvv::OBJExporter::_hex_to_rgb, c.text), c.five) << c.text;
    EXPECT_EQ(read(qvv::FBXMeshWriter::_hex_to_rgb, c.text), c.six) << c.text;
  }
}

// A vertex (x, y, z) is written as (x, z, -y), so (1, 2, 3) becomes 1 3 -2, and a y of 0 comes out
// as -0.000000. The returned number is the one the next vertex will get: it starts at 1 and stands
// at 4 after three vertices. OBJ counts vertices through the whole file, hence the second mesh's
// face is 4 5 6.
TEST(OBJMeshWriter, WritesYUpVerticesAndFacesNumberedAcrossMeshes) {
  qvv::OBJMeshWriter writer;
  const auto area = triangle("area", {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.5, 0.0, 9.0}});
  const auto count = triangle("count", {{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, {7.5, 0.0, 9.0}});
  const std::string text = written([&](qs::ReplacingFile& file) {
    EXPECT_EQ(writer.write_mesh(file, &area, "not written"), 4u);
    EXPECT_EQ(writer.write_mesh(file, &count, "not written"), 7u);
    // A mesh without faces must not write its vertices or use up numbers, or the faces of later
    // meshes would point at the wrong vertices. A null mesh is passed over in the same way.
    const qvv::MeshData no_faces{{{0, 0, 0}}, {}, {}, {}};
    EXPECT_EQ(writer.write_mesh(file, &no_faces, "x"), 7u);
    EXPECT_EQ(writer.write_mesh(file, nullptr, "x"), 7u);
  });
  EXPECT_EQ(
      text,
      "v 1.000000 3.000000 -2.000000\nv 4.000000 6.000000 -5.000000\nv 7.500000 9.000000 -0.000000\nf 1 3 2\n"
      "v 1.000000 3.000000 -2.000000\nv 4.000000 6.000000 -5.000000\nv 7.500000 9.000000 -0.000000\nf 4 5 "
      "6\n");
  writer.reset_index();
  EXPECT_EQ(writer.vertex_index, 1u);
}

TEST(OBJMeshWriter, KeepsTheWindingOfSolidsAndFlipsEveryOtherType) {
  // The comparison minds letter case, so "Count" is flipped like an unknown type, and so is a mesh
  // without a type. Prisms keep their winding with or without a number of sides after the name.
  const std::pair<std::string, std::string> cases[] = {
      {"count", "f 1 2 3\n"},           {"cylinder", "f 1 2 3\n"},      {"elliptical_cylinder", "f 1 2 3\n"},
      {"polygon_prism_6", "f 1 2 3\n"}, {"polygon_prism", "f 1 2 3\n"}, {"Count", "f 1 3 2\n"},
      {"linear", "f 1 3 2\n"},          {"curved", "f 1 3 2\n"},        {"", "f 1 3 2\n"},
  };
  for (const auto& [type, face_line] : cases) {
    qvv::OBJMeshWriter writer;
    const auto mesh = triangle(type);
    const std::string text = written([&](qs::ReplacingFile& file) { writer.write_mesh(file, &mesh, ""); });
    // The face line comes after the vertices, so cutting at the last "f " leaves just that line.
    EXPECT_EQ(text.substr(text.rfind("f ")), face_line) << type;
  }
}

TEST(MeshWriters, AnIndexOutsideTheVerticesIsAnErrorNeverARead) {
  // Index 3 is the first one past the three vertices. In `bad_edge` the faces and the first edge
  // are valid, so only a check of each edge in the mesh's own list finds the 7.
  const auto bad_face = triangle("count", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}});
  qvv::MeshData bad_edge = triangle("count");
  bad_edge.edges = {{0, 1}, {2, 7}};

  qvv::OBJMeshWriter obj;
  EXPECT_THROW(written([&](qs::ReplacingFile& file) { obj.write_mesh(file, &bad_face, ""); }),
               std::out_of_range);
  // The failed mesh has not moved the numbering on.
  EXPECT_EQ(obj.vertex_index, 1u);

  qvv::DxfDocument drawing;
  const qvv::DXFMeshWriter dxf;
  EXPECT_THROW(dxf.write_mesh_as_lines(drawing.modelspace(), &bad_face, "0"), std::out_of_range);
  EXPECT_THROW(dxf.write_mesh_as_lines(drawing.modelspace(), &bad_edge, "0"), std::out_of_range);

  qv_test::ExportFolder dir;
  qvv::MeshData mesh = bad_face;
  qvv::FBXMeshWriter fbx;
  const qvv::MaterialsInfo materials = {{"k", {"M", "M", "#808080"}}};
  EXPECT_THROW(fbx.write_fbx_file((dir / "out.fbx").string(), {{&mesh, "k", "M", "M"}}, materials, "Solid"),
               std::out_of_range);
  // Neither the target nor a temporary file may stay behind after the error.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(DXFMeshWriter, DrawsOwnEdgesAsListedOrEachFaceSideOnceInFirstOrder) {
  qvv::DxfDocument drawing;
  const qvv::DXFMeshWriter writer;
  const qvv::MeshData quad{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, {}, {}};
  // Two triangles have six sides, but they share the diagonal. The first face gives it as 2 to 0,
  // stored with the lower index first as {0, 2}; the second gives 0 to 2, which is then a repeat,
  // and five edges remain.
  EXPECT_EQ(qvv::DXFMeshWriter::_generate_edges_from_faces(quad.faces),
            (std::vector<qvv::Edge>{{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}}));
  EXPECT_EQ(qvv::DXFMeshWriter::_generate_edges_from_faces(std::vector<qvv::Face>{{2, 2, 0}}),
            (std::vector<qvv::Edge>{{2, 2}, {0, 2}}));  // a degenerate side is kept
  writer.write_mesh_as_lines(drawing.modelspace(), &quad, "A");
  EXPECT_EQ(drawing.modelspace().line_count(), 5u);
  qvv::MeshData with_edges = quad;
  // A mesh's own edges replace those derived from its faces. They are drawn as listed, repeats
  // included, so the count rises by two, from 5 to 7.
  with_edges.edges = {{3, 1}, {3, 1}};
  writer.write_mesh_as_lines(drawing.modelspace(), &with_edges, "A");
  EXPECT_EQ(drawing.modelspace().line_count(), 7u);
  // Edges alone are not enough: a mesh without faces adds no line, and neither does a null one.
  const qvv::MeshData edges_only{{{0, 0, 0}, {1, 0, 0}}, {}, {{0, 1}}, {}};
  writer.write_mesh_as_lines(drawing.modelspace(), &edges_only, "A");
  writer.write_mesh_as_lines(drawing.modelspace(), nullptr, "A");
  EXPECT_EQ(drawing.modelspace().line_count(), 7u);
}

TEST(DxfDocument, RefusesLayerNamesDxfForbids) {
  qvv::DxfDocument drawing;
  // The last two names fail for other reasons than a forbidden character: one is empty, the other
  // differs only in case from DEFPOINTS, a layer a new drawing already has.
  for (const char* name : {"a<b", "a>b", "a/b", "a\\b", "a\"b", "a:b", "a;b", "a?b", "a*b", "a|b", "a=b",
                           "a`b", "a\nb", "", "defpoints"}) {
    EXPECT_THROW(drawing.add_layer(name), std::invalid_argument) << name;
  }
  EXPECT_TRUE(drawing.has_layer("DEFPOINTS"));
  drawing.add_layer("Öl-Tank_#1");
  EXPECT_TRUE(drawing.has_layer("Öl-TANK_#1"));
}

TEST(DxfDocument, FindsALayerWhateverTheCaseOfAnyOfItsLetters) {
  const struct {
    const char* layer;
    const char* lookup;
    bool found;
  } cases[] = {
      {"Wall", "WALL", true},       {"Ölwand", "ölwand", true}, {"ölwand", "ÖLWAND", true},
      {"СТЕНА", "стена", true},     {"ΟΔΟΣ", "οδος", true},     {"Ölwand", "Olwand", false},
      {"Straße", "STRASSE", false}, {"Wall", "Wall ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layer) + " / " + c.lookup);
    qvv::DxfDocument drawing;
    drawing.add_layer(c.layer);
    EXPECT_EQ(drawing.has_layer(c.lookup), c.found);
    // A name that finds a layer must also be refused as a new one, or the drawing would hold two
    // layers that a lookup cannot tell apart.
    if (c.found) {
      EXPECT_THROW(drawing.add_layer(c.lookup), std::invalid_argument);
    }
  }
}

// The last field is in microseconds. The file shows 987 milliseconds for 987654, so the rest is
// cut off; rounding would give 988.
qs::DateTime fixed_clock() {
  return {2025, 3, 7, 14, 5, 9, 987654};
}

// The writer comes in by reference because its object numbers run on from one file to the next,
// and a test may call this twice with the same one.
std::string fbx_of(std::vector<qvv::MeshWithMaterial> meshes, const qvv::MaterialsInfo& materials,
                   qvv::FBXMeshWriter& writer) {
  qv_test::ExportFolder dir;
  writer.write_fbx_file((dir / "out.fbx").string(), meshes, materials, "Solid Grayscale");
  return qv_test::read_file(dir / "out.fbx");
}

// The line feed in front and the CR LF behind make this match whole lines only. The very first
// line of a file has no line feed before it and is not found.
bool has_line(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\r\n") != std::string::npos;
}

// Numbers go out from 100000: first the materials, used or not, then a geometry and a model for
// each mesh. Here that is 100000 and 100001, then 100002 and 100003. A connection names the child
// before its parent, and the model itself hangs on the root, 0. The last corner of a polygon is
// stored as -(index + 1), so 0, 1, 2 is written 0,1,-3.
TEST(FBXMeshWriter, NumbersObjectsAndConnectsModelsToTheirMaterials) {
  qvv::FBXMeshWriter writer(fixed_clock);
  const qvv::MaterialsInfo materials = {{"A", {"Concrete", "A", "#ff8000"}},
                                        {"B", {"Brick", "B", "#808080"}}};
  auto mesh = triangle("count");
  const std::string text = fbx_of({{&mesh, "A", "Concrete", "A"}}, materials, writer);
  for (const char* line :
       {"\tC: \"OO\",100003,0", "\tC: \"OO\",100002,100003", "\tC: \"OO\",100000,100003", "\tCount: 5",
        "\tMaterial: 100001, \"Material::Brick\", \"\" {",
        "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",1.000000,0.501961,0.000000",
        "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",0.501961,0.501961,0.501961",
        "; Creation time: 2025-03-07 14:05:09", "\t\tMinute: 5", "\t\tMillisecond: 987",
        "\tModel: 100003, \"Model::count_Concrete_0\", \"Mesh\" {", "\t\t\ta: 0,1,-3",
        "\t\t\t\ta: 0.000000,0.000000,1.000000,0.000000,0.000000,1.000000,0.000000,0.000000,1.000000",
        "\t\tVertices: *9 {", "\t\tPolygonVertexIndex: *3 {", "\t\t\tNormals: *9 {",
        "; Color Mode: Solid Grayscale"}) {
    EXPECT_TRUE(has_line(text, line)) << line;
  }
  EXPECT_EQ(text.find("100001,1000"), std::string::npos);  // B has no connection

  // The same writer runs on, and names count meshes across the file.
  auto a = triangle("area"), b = triangle("area"), c = triangle("linear");
  // Numbering resumes at 100004 with the two materials, so the models get 100007, 100009 and
  // 100011. The area's face is turned to 0, 2, 1 and written 0,2,-2, and its normal turns with it
  // to point down. The number in a model's name restarts at 0 with the file and does not depend on
  // the type.
  const std::string next = fbx_of(
      {{&a, "A", "Concrete", "A"}, {&b, "A", "Concrete", "A"}, {&c, "B", "Brick", "B"}}, materials, writer);
  for (const char* line :
       {"\tMaterial: 100004, \"Material::Concrete\", \"\" {", "\tC: \"OO\",100004,100007",
        "\tC: \"OO\",100004,100009", "\tModel: 100007, \"Model::area_Concrete_0\", \"Mesh\" {",
        "\tModel: 100009, \"Model::area_Concrete_1\", \"Mesh\" {",
        "\tModel: 100011, \"Model::linear_Brick_2\", \"Mesh\" {", "\t\t\ta: 0,2,-2",
        "\t\t\t\ta: 0.000000,0.000000,-1.000000,0.000000,0.000000,-1.000000,0.000000,0.000000,-1.000000"}) {
    EXPECT_TRUE(has_line(next, line)) << line;
  }
}

TEST(FBXMeshWriter, EmptyListsAndDegenerateTrianglesKeepTheirForm) {
  qvv::FBXMeshWriter writer(fixed_clock);
  // With nothing to export, both sections still appear, empty, and the count is 1, the same one
  // that is added to the two materials, geometry and model above to make 5.
  const std::string none = fbx_of({}, {}, writer);
  EXPECT_NE(none.find("Objects: {\r\n}\r\n\r\nConnections: {\r\n}\r\n"), std::string::npos);
  EXPECT_TRUE(has_line(none, "\tCount: 1"));

  // Corners on one line span no area, so their cross product is zero. Dividing by its length would
  // give NaN; the normal has to be written as zeros.
  auto flat = triangle("count", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // Without a type the model is called "Unknown", and without faces the arrays keep their lines
  // with a length of 0.
  auto faceless = triangle("", {{0, 0, 0}}, {});
  const std::string text =
      fbx_of({{&flat, "k", "M", "M"}, {&faceless, "k", "M", "M"}}, {{"k", {"M", "M", "#000000"}}}, writer);
  EXPECT_TRUE(has_line(
      text, "\t\t\t\ta: 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000"));
  EXPECT_TRUE(has_line(text, "\tModel: 100004, \"Model::Unknown_M_1\", \"Mesh\" {"));
  EXPECT_TRUE(has_line(text, "\t\tPolygonVertexIndex: *0 {"));
  EXPECT_TRUE(has_line(text, "\t\t\ta: "));
  // Every line ends in CR LF, the last one too.
  EXPECT_TRUE(text.ends_with("}\r\n"));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_EQ(text[i - 1], '\r') << "line end at " << i;
    }
  }
}

TEST(FBXMeshWriter, TrianglesTooLargeForTheirCrossProductStillGetUnitNormals) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const struct {
    const char* name;
    std::vector<qvv::Vertex> corners;
    const char* normal;
  } cases[] = {
      {"sides of 1e200", {{0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 0}}, "0.000000,0.000000,1.000000"},
      {"tilted, sides of 1e200",
       {{0, 0, 0}, {1e200, 0, 0}, {0, 1e200, 1e200}},
       "0.000000,-0.707107,0.707107"},
      {"sides from the lowest to the highest double",
       {{-kMax, -kMax, 0}, {kMax, -kMax, 0}, {-kMax, kMax, 0}},
       "0.000000,0.000000,1.000000"},
      {"a side of 1e200 and one of 1", {{0, 0, 0}, {1e200, 0, 0}, {0, 1, 0}}, "0.000000,0.000000,1.000000"},
      {"two corners apart by 1e200 only",
       {{0, 0, 0}, {1e200, 0, 0}, {1e200, 0, 0}},
       "0.000000,0.000000,0.000000"},
  };
  qvv::FBXMeshWriter writer(fixed_clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = triangle("count", c.corners);
    const std::string text = fbx_of({{&mesh, "k", "M", "M"}}, {{"k", {"M", "M", "#000000"}}}, writer);
    const std::string normal = c.normal;
    // The normal is written once for each of the three corners.
    EXPECT_TRUE(has_line(text, "\t\t\t\ta: " + normal + "," + normal + "," + normal));
  }
}

TEST(FBXMeshWriter, AnUnknownMaterialOrAShortColourWritesNothing) {
  qv_test::ExportFolder dir;
  const auto path = dir / "model.fbx";
  qv_test::write_file(path, "earlier");
  auto mesh = triangle("count");
  qvv::FBXMeshWriter writer;
  EXPECT_THROW(writer.write_fbx_file(path.string(), {{&mesh, "missing", "M", "M"}},
                                     {{"k", {"M", "M", "#808080"}}}, ""),
               std::invalid_argument);
  // The colour of a material is read even when no mesh uses it, so this fails with an empty mesh
  // list.
  EXPECT_THROW(writer.write_fbx_file(path.string(), {}, {{"k", {"M", "M", "#fff"}}}, ""),
               std::invalid_argument);
  // Both failures must leave the earlier file as it was, and the single directory entry shows that
  // no temporary file remains beside it.
  EXPECT_EQ(qv_test::read_file(path), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(OBJExporter, PlacesTheMaterialFileBesideTheObjFile) {
  // Only the last extension of the file name is replaced. A dot in a folder name does not count, a
  // leading dot as in ".hidden" starts no extension, and a lone dot at the end is replaced along
  // with nothing after it.
  const std::pair<std::string, std::string> cases[] = {
      {"/out/model.obj", "/out/model.mtl"},
      {"/out/model", "/out/model.mtl"},
      {"/out/a.b.obj", "/out/a.b.mtl"},
      {"/my.out/model", "/my.out/model.mtl"},
      {"/out/.hidden", "/out/.hidden.mtl"},
      {"..x.obj", "..x.mtl"},
      {"model.", "model.mtl"},
      {"/out/model.mtl", "/out/model.mtl"},
  };
  for (const auto& [obj, mtl] : cases) EXPECT_EQ(qvv::mtl_path_for(obj), fs::path(mtl)) << obj;
}

// A bid small enough to read its files: a slab with a hole, a wall, a door and a post.
struct GoldenBid {
  // The names carry a tab, a line break, an equals sign, a letter outside ASCII and a type name
  // that starts with a digit, so the golden files also pin how names are rewritten.
  BidConditions conditions = {
      {"C-SLAB-01",
       ConditionRecord{
           .Type = 1, .Thickness = 4.0, .Name = "Slab\t4in", .CdnTypeName = "Slabs", .ColorFill = 0x336699}},
      {"C-WALL-02", ConditionRecord{.Type = 0,
                                    .Thickness = 8.0,
                                    .Height = 96.0,
                                    .Name = "Wall\r\nv 0 0 0",
                                    .CdnTypeName = "Walls",
                                    .ColorFill = 0x0000FF}},
      {"C-DOOR-03", ConditionRecord{.Type = 2,
                                    .Height = 80.0,
                                    .Width = 36.0,
                                    .Depth = 6.0,
                                    .Name = "Door=1",
                                    .CdnTypeName = "Doors",
                                    .Shape = 3,
                                    .ColorFill = 0x00FF00}},
      {"C-POST-04", ConditionRecord{.Type = 2,
                                    .Height = 10.0,
                                    .Width = 12.0,
                                    .Name = "Öl-Tank",
                                    .CdnTypeName = "2nd Floor",
                                    .Shape = 14,
                                    .ColorFill = 0xFF0000}},
  };
  // T2 is the hole: it names T1 as its parent and lies inside T1's outline, a square of 100 by 100
  // in a slab of 400 by 300.
  BidTakeoffs takeoffs = {
      qv_test::make_takeoff({.UID = "T1",
                             .BidConditionUID = "C-SLAB-01",
                             .Position = qv_test::positions({0, 0, 400, 0, 400, 300, 0, 300}),
                             .ParentUID = "0"}),
      qv_test::make_takeoff({.UID = "T2",
                             .BidConditionUID = "C-SLAB-01",
                             .Position = qv_test::positions({100, 100, 200, 100, 200, 200, 100, 200}),
                             .ParentUID = "T1"}),
      qv_test::takeoff_on("T3", "C-WALL-02", {0, 400, 300, 400}),
      qv_test::takeoff_on("T4", "C-DOOR-03", {800.5, 50.25}),
      qv_test::takeoff_on("T5", "C-POST-04", {900, 50}),
  };
};

// The expected files are read from the source tree, so the test does not depend on the folder it
// is started in.
fs::path golden(const std::string& name) {
  return qv_test::source_dir() / "tests/visualization/exporters/golden" / name;
}

TEST(ExportFiles, MatchTheGoldenFilesByteForByte) {
  const GoldenBid bid;
  qv_test::ExportFolder dir;
  ASSERT_TRUE(qvv::export_as_obj(bid.conditions, bid.takeoffs, (dir / "bid.obj").string(), {"Solid"}));
  // The FBX file records its creation time, so only a fixed clock lets it be compared byte for
  // byte.
  qvv::FBXExporter fbx(fixed_clock);
  ASSERT_TRUE(fbx.export_(bid.conditions, bid.takeoffs, (dir / "bid.fbx").string(), "Solid"));
  // "bid.mtl" has no export call of its own: the OBJ export writes it beside "bid.obj".
  for (const char* name : {"bid.obj", "bid.mtl", "bid.fbx"}) {
    EXPECT_EQ(qv_test::read_file(dir / name), qv_test::read_file(golden(name))) << name;
  }
}

}  // namespace
