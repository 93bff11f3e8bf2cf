// The export files of a small bid as outside programs read them: assimp for OBJ and FBX, ezdxf
// (Debian's python3) for DXF.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "common/test_env.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "visualization/exporters/export_fixture.hpp"
#include "visualization/exporters/export_folder.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace fs = std::filesystem;
namespace qs = quarvel_visualizer::support;
using quarvel_visualizer::domain::ConditionRecord;

namespace {

struct ReadMesh {
  std::string name;
  int vertices = 0;
  int faces = 0;
  friend bool operator==(const ReadMesh&, const ReadMesh&) = default;
};

void PrintTo(const ReadMesh& m, std::ostream* os) {
  *os << m.name << " [" << m.vertices << " / " << m.faces << "]";
}

struct AssimpScene {
  std::vector<ReadMesh> meshes;
  std::set<std::string> materials;
};

AssimpScene assimp_info(const fs::path& file) {
  const auto result = qv_test::run_command("assimp info " + qv_test::shell_quote(file.string()));
  EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
  AssimpScene scene;
  const std::regex mesh_line(R"(^    \d+ \((.*)\): \[(\d+) / \d+ / (\d+) \| triangle\]$)");
  const std::regex material_line(R"(^    '(.*)' \(prop\))");
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, mesh_line)) {
      scene.meshes.push_back({match[1], std::stoi(match[2]), std::stoi(match[3])});
    } else if (std::regex_search(line, match, material_line)) {
      scene.materials.insert(match[1]);
    }
  }
  return scene;
}

// The groups of our OBJ file that have faces, with their "v" and "f" line counts.
std::vector<ReadMesh> obj_groups_with_faces(const std::string& text) {
  std::vector<ReadMesh> groups;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("g ")) groups.push_back({line.substr(2), 0, 0});
    if (line.starts_with("v ")) ++groups.back().vertices;
    if (line.starts_with("f ")) ++groups.back().faces;
  }
  std::erase_if(groups, [](const ReadMesh& g) { return g.faces == 0; });
  return groups;
}

// The models of our FBX file with their point and triangle counts.
std::vector<ReadMesh> fbx_models(const std::string& text) {
  std::vector<ReadMesh> models;
  const std::regex model(R"re(^\tModel: \d+, "Model::(.*)", "Mesh" \{\r$)re");
  const std::regex counted(R"(^\t\t(Vertices|PolygonVertexIndex): \*(\d+) \{\r$)");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, model)) models.push_back({match[1], 0, 0});
    if (std::regex_match(line, match, counted))
      (match[1] == "Vertices" ? models.back().vertices : models.back().faces) = std::stoi(match[2]) / 3;
  }
  return models;
}

// The fixture with one more condition whose only takeoff has no points: its material has no mesh.
qv_test::ExportBid bid_with_an_empty_material() {
  auto bid = qv_test::small_export_bid();
  bid.conditions.insert_or_assign("C-NONE-0012",
                                  ConditionRecord{.Type = 2, .Name = "Nothing", .CdnTypeName = "Empty"});
  bid.takeoffs.push_back(qv_test::takeoff_on("T-NONE", "C-NONE-0012", {}));
  return bid;
}

// What ezdxf reads of a drawing (read_dxf.py).
nlohmann::json ezdxf_read(const fs::path& file) {
  const auto result = qv_test::run_command(
      "/usr/bin/python3 " +
      qv_test::shell_quote(
          (qv_test::source_dir() / "tests/visualization/exporters/readers/read_dxf.py").string()) +
      " " + qv_test::shell_quote(file.string()));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  return result.exit_code == 0 ? nlohmann::json::parse(result.output) : nlohmann::json::object();
}

// The names of the LAYER records of a DXF text, in file order, as the file holds them (a reader
// would fold records that differ only in letter case into one, and lose the other's colour).
std::vector<std::string> layer_records(const std::string& dxf) {
  std::vector<std::string> names;
  std::istringstream pairs(dxf);
  bool in_layer = false;
  for (std::string code, value; std::getline(pairs, code) && std::getline(pairs, value);) {
    code.erase(0, code.find_first_not_of(' '));
    if (code == "0") {
      in_layer = value == "LAYER";
    } else if (in_layer && code == "2") {
      names.push_back(value);
      in_layer = false;
    }
  }
  return names;
}

TEST(DxfLayers, NamesThatDifferOnlyInLetterCaseShareTheLayerOfTheFirstInAnyScript) {
  qv_test::ExportBid bid;
  const char* type_names[] = {"Ölwand", "Wall", "ölwand", "СТЕНА", "WALL", "стена", "ÖLWAND"};
  double x = 0;
  for (const char* type_name : type_names) {
    const std::string uid = std::string("C-") + type_name;
    bid.conditions.insert_or_assign(uid, ConditionRecord{.Type = 2, .CdnTypeName = type_name});
    bid.takeoffs.push_back(qv_test::takeoff_on(std::string("T-") + type_name, uid, {x += 100, 0}));
  }
  qv_test::ExportFolder dir;
  ASSERT_TRUE(qvv::export_as_dxf(bid.conditions, bid.takeoffs, (dir / "bid.dxf").string()));

  EXPECT_EQ(layer_records(qv_test::read_file(dir / "bid.dxf")),
            (std::vector<std::string>{"0", "Defpoints", "Ölwand", "Wall", "СТЕНА"}));
  const nlohmann::json read = ezdxf_read(dir / "bid.dxf");
  EXPECT_EQ(read["errors"], 0);
  EXPECT_EQ(read["layers"], nlohmann::json::array({{"0", 7, nullptr},
                                                   {"Defpoints", 7, nullptr},
                                                   {"Ölwand", qvv::dxf_layer_color("Ölwand"), nullptr},
                                                   {"Wall", qvv::dxf_layer_color("Wall"), nullptr},
                                                   {"СТЕНА", qvv::dxf_layer_color("СТЕНА"), nullptr}}));
  // Each box keeps its own spelling on its LINEs, which the layer of the first spelling serves.
  nlohmann::json lines = nlohmann::json::object();
  for (const char* type_name : type_names) lines[type_name] = 12;
  EXPECT_EQ(read["lines"], lines);
}

class OutsideReaders : public testing::TestWithParam<std::string> {};

TEST_P(OutsideReaders, AssimpReadsOneMeshPerObjGroupAndPerFbxModel) {
  const qs::LogCapture capture;  // keeps the island's warning out of the test output
  const auto bid = bid_with_an_empty_material();
  qv_test::ExportFolder dir;
  ASSERT_TRUE(qvv::export_as_obj(bid.conditions, bid.takeoffs, (dir / "bid.obj").string(), {GetParam()}));
  ASSERT_TRUE(qvv::export_as_fbx(bid.conditions, bid.takeoffs, (dir / "bid.fbx").string(), {GetParam()}));

  const auto groups = obj_groups_with_faces(qv_test::read_file(dir / "bid.obj"));
  const AssimpScene obj = assimp_info(dir / "bid.obj");
  EXPECT_EQ(obj.meshes, groups);
  std::set<std::string> materials_with_a_mesh;
  for (const ReadMesh& group : groups) materials_with_a_mesh.insert(group.name);
  EXPECT_EQ(obj.materials, materials_with_a_mesh);
  EXPECT_EQ(groups.size(), GetParam() == "Solid" ? 11u : 5u);

  // FBX normals are per corner, so a reader splits the corners of differently facing triangles:
  // a box has 24 points, and no model has fewer points than the file lists or more than its corners.
  const AssimpScene fbx = assimp_info(dir / "bid.fbx");
  const auto models = fbx_models(qv_test::read_file(dir / "bid.fbx"));
  ASSERT_EQ(fbx.meshes.size(), models.size());
  EXPECT_EQ(models.size(), 11u);
  for (std::size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(models[i].name);
    EXPECT_EQ(fbx.meshes[i].name, models[i].name);
    EXPECT_EQ(fbx.meshes[i].faces, models[i].faces);
    EXPECT_GE(fbx.meshes[i].vertices, models[i].vertices);
    EXPECT_LE(fbx.meshes[i].vertices, 3 * models[i].faces);
    if (models[i].name.starts_with("count_") || models[i].name.starts_with("linear_")) {
      EXPECT_EQ(fbx.meshes[i], (ReadMesh{models[i].name, 24, 12}));
    }
  }
  EXPECT_TRUE(models[0].name.starts_with("linear_Walls"));
  EXPECT_EQ(fbx.materials, materials_with_a_mesh);
}

TEST_P(OutsideReaders, EzdxfAuditsTheDrawingCleanAndFindsEveryLayerAndLine) {
  const qs::LogCapture capture;
  const auto bid = bid_with_an_empty_material();
  qv_test::ExportFolder dir;
  ASSERT_TRUE(qvv::export_as_dxf(bid.conditions, bid.takeoffs, (dir / "bid.dxf").string(), {GetParam()}));
  const nlohmann::json read = ezdxf_read(dir / "bid.dxf");
  EXPECT_EQ(read["errors"], 0);
  EXPECT_EQ(read["fixes"], 0);
  EXPECT_EQ(read["version"], "AC1024");
  EXPECT_EQ(read["insunits"], 6);
  EXPECT_EQ(read["measurement"], 1);
  EXPECT_EQ(read["handles_below_seed"], true);
  EXPECT_EQ(read["unique_handles"], true);
  EXPECT_EQ(read["layouts"], nlohmann::json::parse(R"(["Layout1", "Model"])"));
  EXPECT_EQ(read["plot_style"], "ACDBDICTIONARYWDFLT");

  // Edges per solid: a box 12, a triangular prism 9, hexagonal 18, octagonal 24, a 24-sided
  // cylinder 72, the slab with its hole two rings of 12, the arc wall of 50 segments 302.
  std::map<std::string, int> expected_lines;
  nlohmann::json expected_layers = nlohmann::json::array({{"0", 7, nullptr}, {"Defpoints", 7, nullptr}});
  const auto layer = [&](const std::string& name, const std::string& hex, int lines) {
    if (GetParam() == "Solid") {
      const int rgb = std::stoi(hex.substr(1), nullptr, 16);
      expected_layers.push_back({name, 7, rgb});
    } else {  // "Empty" has its layer though no LINE lies on it
      expected_layers.push_back({name, qvv::dxf_layer_color(name), nullptr});
    }
    if (lines > 0) expected_lines[name] += lines;
  };
  if (GetParam() == "Solid") {
    layer("Walls_Wall_8in_C-WALL-0", "#0000ff", 12);
    layer("Walls_a__v_0_0_0_C-ARCW-0", "#008080", 302);
    layer("Doors_Door_1_C-DOOR-0", "#808000", 12);
    layer("Tanks_Öl-Tank_C-TANK-0", "#800080", 72);
    layer("Tanks_Prism_3_C-TRIP-0", "#404040", 9);
    layer("Tanks_Ellipse_C-ELLI-0", "#804020", 72);
    layer("Posts_Hex_C-HEXA-0", "#402060", 18);
    layer("Posts_Oct_C-OCTA-0", "#206040", 24);
    layer("Posts_Square_C-BOXX-0", "#563412", 12);
    layer("Empty_Nothing_C-NONE-0", "#000000", 0);  // a layer without LINEs
    layer("Slabs_Slab_4in_C-SLAB-0", "#ff0000", 24);
    layer("Slabs_Ramp_C-RAMP-0", "#00ff00", 12);
  } else {
    layer("Walls", "", 12 + 302);
    layer("Doors", "", 12);
    layer("Tanks", "", 72 + 9 + 72);
    layer("Posts", "", 18 + 24 + 12);
    layer("Empty", "", 0);
    layer("Slabs", "", 24 + 12);
  }
  EXPECT_EQ(read["layers"], expected_layers);
  EXPECT_EQ(read["lines"], nlohmann::json(expected_lines));

  // The island inside the slab's hole is in no file: no point lies within it.
  for (const auto& [name, points] : read["points"].items()) {
    for (const auto& point : points) {
      const double x = -point[0].get<double>(), y = point[1].get<double>();
      EXPECT_FALSE(x > 125 && x < 175 && y > 125 && y < 175) << name << " " << point;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ColourModes, OutsideReaders, testing::Values("Solid", "Solid Grayscale"),
                         [](const auto& info) { return info.param == "Solid" ? "Solid" : "SolidGrayscale"; });

}  // namespace
