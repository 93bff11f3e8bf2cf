// The traces of one solid: which solids give none, the clamped opacity, the hover names, and the
// outlines of a box and of an arc wall.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "quarvel_visualizer/visualization/core/base.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/adapters/plotly_mesh_adapter.hpp"

namespace qvv = quarvel_visualizer::visualization;
using qvv::AreaInfo;
using qvv::MeshData;
using qvv::MeshMetadata;
using Json = nlohmann::ordered_json;

namespace {

// The corners run round the base at z = 0 and then round the top in the same order, so vertex 4
// stands above vertex 0. The face and edge lists index into this order, and changing the loops
// would twist the solid.
MeshData box_mesh() {
  MeshData mesh;
  for (double z : {0.0, 1.0})
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
      mesh.vertices.push_back({x, y, z});
  mesh.faces = qvv::get_box_faces();
  mesh.edges = qvv::get_box_edges();
  mesh.metadata = {{"type", "count"}};
  return mesh;
}

// An arc wall's four rows of `segments` + 1 points, the row number in z.
MeshData arc_wall(std::optional<int> segments, std::size_t rows = 4) {
  MeshData mesh;
  // Without a value each row gets 24 + 1 = 25 points and the metadata has no "segments" key, so
  // the adapter has to arrive at the same 24 by itself.
  const int n = segments.value_or(24) + 1;
  // Point p of a row is stored at index row * n + p; with 6 segments n is 7 and row 2 starts at
  // index 14.
  for (std::size_t row = 0; row < rows; ++row)
    for (int p = 0; p < n; ++p) mesh.vertices.push_back({double(p), 0.0, double(row)});
  // One triangle is enough here, because a solid without faces gives no traces at all.
  mesh.faces = {{0, 1, 2}};
  mesh.metadata = {{"type", "curved"}};
  if (segments) mesh.metadata.insert_or_assign("segments", *segments);
  return mesh;
}

TEST(PlotlyMeshAdapter, EmptySolidsGiveNoTraces) {
  qvv::PlotlyMeshAdapter adapter;
  MeshData no_faces = box_mesh();
  no_faces.faces.clear();
  // Both ways of being empty are tried: nothing at all, and vertices and edges without any faces.
  for (const MeshData& mesh : {MeshData{}, no_faces}) {
    const auto straight = adapter.create_mesh_trace(mesh, "#ff0000", 1.0, "A", "Walls");
    EXPECT_FALSE(straight.mesh);
    EXPECT_TRUE(straight.outlines.empty());
    const auto curved = adapter.create_curved_mesh_trace(mesh, "#ff0000", 1.0, "A", "Walls");
    EXPECT_FALSE(curved.mesh);
    EXPECT_TRUE(curved.outlines.empty());
  }
  // Missing edges cost only the outline; the mesh trace is still drawn.
  MeshData no_edges = box_mesh();
  no_edges.edges.clear();
  const auto traces = adapter.create_mesh_trace(no_edges, "#ff0000", 1.0, "A", "Walls");
  EXPECT_TRUE(traces.mesh);
  EXPECT_TRUE(traces.outlines.empty());
}

TEST(PlotlyMeshAdapter, OpacityIsHeldWithinZeroAndOne) {
  // Values inside the range pass unchanged and those outside go to the nearer end. NaN has no
  // nearer end and must come out as fully opaque; if it passed through, the comparison below would
  // fail, since NaN equals nothing.
  const std::pair<double, double> cases[] = {{1.5, 1.0},
                                             {-0.3, 0.0},
                                             {0.4, 0.4},
                                             {std::numeric_limits<double>::quiet_NaN(), 1.0},
                                             {std::numeric_limits<double>::infinity(), 1.0}};
  for (const auto& [given, drawn] : cases) {
    const auto traces = qvv::PlotlyMeshAdapter().create_mesh_trace(box_mesh(), "#123456", given, "A", "T");
    EXPECT_EQ((*traces.mesh)["opacity"].get<double>(), drawn) << given;
  }
}

TEST(PlotlyMeshAdapter, MeshTraceHoldsTheSolidAndItsBoxOutline) {
  const auto traces = qvv::PlotlyMeshAdapter().create_mesh_trace(box_mesh(), "#123456", 0.5, "Post", "Posts");
  const Json& mesh = *traces.mesh;
  EXPECT_EQ(mesh["x"], Json::parse("[0.0,1.0,1.0,0.0,0.0,1.0,1.0,0.0]"));
  EXPECT_EQ(mesh["z"], Json::parse("[0.0,0.0,0.0,0.0,1.0,1.0,1.0,1.0]"));
  // The lists i, j and k hold the first, second and third corner of each triangle, so each has one
  // entry per triangle. The first corner of the first face and the last corner of the last face
  // are compared with the source list.
  EXPECT_EQ(mesh["i"].size(), 12u);
  EXPECT_EQ(mesh["i"][0], qvv::get_box_faces()[0][0]);
  EXPECT_EQ(mesh["k"][11], qvv::get_box_faces()[11][2]);
  EXPECT_EQ(mesh["customdata"], Json::array({"Posts"}));
  EXPECT_EQ(mesh["name"], "Post (Posts)");
  ASSERT_EQ(traces.outlines.size(), 1u);
  const Json& outline = traces.outlines[0];
  for (const char* axis : {"x", "y", "z"}) {
    // All twelve edges share one trace. Each takes three entries, its two ends and a null that
    // breaks the line before the next edge, which gives 12 * 3 = 36 with nulls at 2, 5, 8 and so
    // on.
    ASSERT_EQ(outline[axis].size(), 36u) << axis;
    for (std::size_t k = 0; k < 36; ++k) EXPECT_EQ(outline[axis][k].is_null(), k % 3 == 2) << axis << k;
  }
  EXPECT_EQ(outline["line"], Json::parse(R"({"color":"black","width":2})"));
}

TEST(PlotlyMeshAdapter, DisplayNamesSayWhatTheSolidIs) {
  struct Case {
    const char* what;
    MeshMetadata metadata;
    std::optional<AreaInfo> area_info;
    std::string name;
  };
  // Rise and run are doubles here and print as 6.0:12.0, while the integer case below prints 3:4,
  // so the stored type shows in the name.
  const MeshMetadata sloped_area = {{"type", "area"}, {"has_slope", true}, {"rise", 6.0}, {"run", 12.0}};
  const MeshMetadata flat_area = {{"type", "area"}, {"has_slope", false}};
  // AreaInfo is filled in the order flat area, sloped area, rotation in radians. The rotation is
  // shown in degrees to one decimal, so -0.001 becomes about -0.057 and prints as -0.1. Areas get
  // two decimals. Only areas with info show figures; a sloped linear solid shows the bare word
  // Slope even with a rise recorded, and a count ignores has_slope.
  const Case cases[] = {
      {"sloped area", sloped_area, AreaInfo{100.0, 111.80339887, std::numbers::pi / 2},
       "Slab (Slope 6.0:12.0 @ 90.0°, Sloped: 111.80ft², Flat: 100.00ft², Slabs)"},
      {"sloped area, no rotation", sloped_area, AreaInfo{12.5, 0.0, 0.0},
       "Slab (Slope 6.0:12.0 @ 0.0°, Sloped: 0.00ft², Flat: 12.50ft², Slabs)"},
      {"integer slope",
       {{"type", "area"}, {"has_slope", true}, {"rise", 3}, {"run", 4}},
       AreaInfo{1, 1, -0.001},
       "Slab (Slope 3:4 @ -0.1°, Sloped: 1.00ft², Flat: 1.00ft², Slabs)"},
      {"slope not recorded",
       {{"type", "area"}, {"has_slope", true}},
       AreaInfo{},
       "Slab (Slope None:None @ 0.0°, Sloped: 0.00ft², Flat: 0.00ft², Slabs)"},
      {"flat area", flat_area, AreaInfo{100.0, 0.0, 0.0}, "Slab (Area: 100.00ft², Slabs)"},
      {"rounding", flat_area, AreaInfo{0.005, 0.0, 0.0}, "Slab (Area: 0.01ft², Slabs)"},
      {"area without info", sloped_area, std::nullopt, "Slab (Slabs)"},
      {"sloped wall",
       {{"type", "linear"}, {"has_slope", true}, {"rise", 1.0}},
       std::nullopt,
       "Slab (Slope, Slabs)"},
      {"flat wall", {{"type", "linear"}, {"has_slope", false}}, std::nullopt, "Slab (Slabs)"},
      {"count", {{"type", "count"}, {"has_slope", true}}, AreaInfo{5, 5, 0}, "Slab (Slabs)"},
      {"no metadata", {}, AreaInfo{5, 5, 0}, "Slab (Slabs)"},
  };
  const qvv::PlotlyMeshAdapter adapter;
  for (const Case& c : cases) {
    EXPECT_EQ(adapter._create_display_name("Slab", "Slabs", c.metadata, c.area_info), c.name) << c.what;
  }
}

TEST(PlotlyMeshAdapter, ArcWallIsOutlinedAlongItsArcsAndRoundItsEnds) {
  const qvv::PlotlyMeshAdapter adapter;
  struct Case {
    std::optional<int> segments;
    std::size_t row_points;
  };
  for (const Case c : {Case{6, 7}, Case{std::nullopt, 25}}) {
    MeshData wall = arc_wall(c.segments);
    wall.vertices.push_back({99, 99, 99});  // beyond the four rows: ignored
    // A curved wall shows its rise and run in the name, unlike the linear one above. One double
    // and one integer check that each keeps its own format.
    wall.metadata.insert_or_assign("has_slope", true);
    wall.metadata.insert_or_assign("rise", 2.0);
    wall.metadata.insert_or_assign("run", 3);
    const auto traces = adapter.create_curved_mesh_trace(wall, "#abcdef", 1.0, "Arc", "Walls");
    EXPECT_EQ((*traces.mesh)["name"], "Arc (Slope 2.0:3, Walls)");
    // Four traces follow the rows and eight two-point traces join the rows at the two ends of the
    // wall.
    ASSERT_EQ(traces.outlines.size(), 12u);
    // The x of a row's final point, 6 for 7 points and 24 for 25.
    const double last = double(c.row_points - 1);
    // Row k lies at z = k; x counts the points along the row.
    const std::vector<std::pair<std::array<double, 2>, std::array<double, 2>>> ends = {
        {{0, 0}, {0, 2}}, {{0, 1}, {0, 3}}, {{last, 0}, {last, 2}}, {{last, 1}, {last, 3}},
        {{0, 0}, {0, 1}}, {{0, 2}, {0, 3}}, {{last, 0}, {last, 1}}, {{last, 2}, {last, 3}}};
    for (std::size_t t = 0; t < 12; ++t) {
      const Json& trace = traces.outlines[t];
      EXPECT_EQ(trace["mode"], "lines");
      if (t < 4) {
        ASSERT_EQ(trace["x"].size(), c.row_points) << t;
        EXPECT_EQ(trace["z"], Json(std::vector<double>(c.row_points, double(t)))) << t;
      } else {
        // The joining traces start at index 4, so t = 6 reads ends[2], the line from row 0 to row
        // 2 at the far end.
        const auto& [from, to] = ends[t - 4];
        EXPECT_EQ(trace["x"], Json::array({from[0], to[0]})) << t;
        EXPECT_EQ(trace["z"], Json::array({from[1], to[1]})) << t;
      }
    }
  }
  // Three rows of 7 points fill indices 0 to 20. The fourth row would start at 21, has no points,
  // and makes the call throw.
  EXPECT_THROW(adapter.create_curved_mesh_trace(arc_wall(6, 3), "#abcdef", 1.0, "Arc", "Walls"),
               std::out_of_range);
  // One more vertex at index 21 gives the fourth row a single point. That is enough for the call
  // to succeed, and the row's outline holds just that point.
  MeshData short_top = arc_wall(6, 3);
  short_top.vertices.push_back({0, 0, 3});
  const auto traces = adapter.create_curved_mesh_trace(short_top, "#abcdef", 1.0, "Arc", "Walls");
  EXPECT_EQ(traces.outlines[3]["x"].size(), 1u);
}

}  // namespace
