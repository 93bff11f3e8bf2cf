// Every solid the factory makes must be closed and consistently wound, so that exporters and the
// viewer get watertight meshes whose normals all face one way.
#include <gtest/gtest.h>
#include <fmt/core.h>

#include <cmath>

#include "quarvel_visualizer/visualization/meshing/mesh_factory.hpp"
#include "visualization/meshing/mesh_checks.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::ConditionRecord;
using quarvel_visualizer::domain::TakeoffRecord;
using qv_test::positions;
using qvv::AreaTakeoffItem;

namespace {

// Works as a marker because expected volumes are positive; it is stored and compared unchanged, so
// the exact comparison holds.
constexpr double NO_VOLUME_CHECK = -1.0;

struct SolidCase {
  std::string name;
  std::optional<qvv::MeshData> mesh;
  int winding;                      // +1 normals out, -1 normals in, 0 either
  double volume = NO_VOLUME_CHECK;  // expected enclosed volume
};

// Builds one takeoff on its own, without a parent or holes. Leaving out the curve makes a
// two-point position a straight wall; the arc cases pass 0 or 1.
std::optional<qvv::MeshData> single(const ConditionRecord& condition, std::vector<double> numbers,
                                    std::optional<std::int64_t> curve = std::nullopt, double rotation = 0.0) {
  return qvv::MeshFactory().create_single_takeoff_mesh(
      TakeoffRecord{.UID = "T",
                    .BidConditionUID = "C",
                    .Position = positions(std::move(numbers)),
                    .Rotation = rotation,
                    .Curve = curve},
      condition);
}

// The first ring is the outline, with UID A0 and parent "0"; any later ring names A0 as its parent
// and so becomes a hole. The condition is stored under "C", the key that the items refer to.
std::optional<qvv::MeshData> area_group(const ConditionRecord& condition,
                                        std::vector<std::vector<double>> rings, double rotation = 0.0) {
  std::vector<qvv::AreaTakeoffItemPtr> group;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    group.push_back(
        std::make_shared<const AreaTakeoffItem>(AreaTakeoffItem{.uid = fmt::format("A{}", i),
                                                                .parent_uid = i == 0 ? "0" : "A0",
                                                                .condition_uid = "C",
                                                                .position = positions(std::move(rings[i])),
                                                                .rotation = rotation}));
  }
  return qvv::MeshFactory().create_area_with_holes_mesh(group, BidConditions{{"C", condition}});
}

// Width, depth and height all differ, so a solid that mixes them up gets the wrong volume. Shape 0
// takes its width for both sides (4 * 4 * 3), shape 3 uses the depth too (4 * 2 * 3).
ConditionRecord count_shape(std::int64_t shape) {
  return ConditionRecord{.Type = 2, .Height = 3.0, .Width = 4.0, .Depth = 2.0, .Shape = shape};
}

std::vector<SolidCase> solid_cases() {
  // Used from (0, 0) to (120, 50), a length of 130. The sloped wall below has the same volume,
  // since raising the far end shears the wall and leaves its vertical height at 96.
  const ConditionRecord wall{.Type = 0, .Thickness = 6.0, .Height = 96.0, .ZValue = 12.0};
  const ConditionRecord sloped_wall{.Type = 0, .Thickness = 6.0, .Height = 96.0, .Rise = 1.0, .Run = 4.0};
  const ConditionRecord slab{.Type = 1, .Thickness = 4.0, .ZValue = 0.0};
  const ConditionRecord sloped_slab{.Type = 1, .Thickness = 4.0, .Rise = 1.0, .Run = 12.0};
  const std::vector<double> square_ccw = {0, 0, 100, 0, 100, 100, 0, 100};
  const std::vector<double> square_cw = {0, 0, 0, 100, 100, 100, 100, 0};
  // Two rectangles, 60 by 20 and 20 by 40, make an area of 2000. Being concave, it fails if the
  // caps are cut into triangles as a simple fan that leaves the outline.
  const std::vector<double> ell = {0, 0, 60, 0, 60, 20, 20, 20, 20, 60, 0, 60};  // concave
  const std::vector<double> hole_a = {10, 10, 30, 10, 30, 30, 10, 30};
  // Runs the opposite way to the other holes, so hole cutting is tested against mixed directions.
  // The holes do not overlap, which lets their areas of 400, 900 and 450 simply be subtracted from
  // the square's 10000.
  const std::vector<double> hole_b_cw = {50, 50, 50, 80, 80, 80, 80, 50};
  const std::vector<double> triangle_hole = {60, 10, 90, 10, 75, 40};
  // Count solids must face outwards and walls inwards; slabs may do either here, and the last test
  // compares their winding. Solids without an exact volume in the table are checked for closure
  // and winding alone. An arc through a point on its chord is a straight wall, so its volume is
  // 100 * 6 * 96.
  std::vector<SolidCase> cases = {
      {"square box", single(count_shape(0), {10, 20}, std::nullopt, 0.3), +1, 4.0 * 4.0 * 3.0},
      {"cylinder", single(count_shape(1), {10, 20}), +1},
      {"triangular prism", single(count_shape(2), {10, 20}, std::nullopt, 1.1), +1},
      {"rectangular box", single(count_shape(3), {10, 20}, std::nullopt, -0.7), +1, 4.0 * 2.0 * 3.0},
      {"elliptic cylinder", single(count_shape(13), {10, 20}, std::nullopt, 0.2), +1},
      {"hexagonal prism", single(count_shape(14), {10, 20}), +1},
      {"octagonal prism", single(count_shape(15), {10, 20}), +1},
      {"straight wall", single(wall, {0, 0, 120, 50}), -1, 130.0 * 6.0 * 96.0},
      {"sloped straight wall", single(sloped_wall, {0, 0, 120, 50}), -1, 130.0 * 6.0 * 96.0},
      {"arc wall", single(wall, {0, 0, 100, 0, 50, 30}, 0), -1},
      {"arc wall through its seventh number", single(wall, {0, 0, 100, 0, 7, 8, -25}, 1), -1},
      {"sloped arc wall", single(sloped_wall, {0, 0, 0, 200, 60, 100}, 0), -1},
      {"descending arc wall through its seventh number",
       single(ConditionRecord{.Thickness = 4.0, .Height = 30.0, .Rise = -1.0, .Run = 2.0},
              {0, 0, 80, 60, 0, 0, 15}, 0),
       -1},
      {"arc wall through a point on its chord", single(wall, {0, 0, 100, 0, 50, 0}, 0), -1,
       100.0 * 6.0 * 96.0},
      {"triangle slab", area_group(slab, {{0, 0, 90, 0, 0, 60}}), 0, 90.0 * 60.0 / 2 * 4.0},
      {"square slab", area_group(slab, {square_ccw}), 0, 100.0 * 100.0 * 4.0},
      {"clockwise square slab", area_group(slab, {square_cw}), 0, 100.0 * 100.0 * 4.0},
      {"concave slab", area_group(slab, {ell}), 0, (60.0 * 20 + 20.0 * 40) * 4.0},
      {"slab with a hole", area_group(slab, {square_ccw, hole_a}), 0, (10000.0 - 400.0) * 4.0},
      {"slab with three holes", area_group(slab, {square_cw, hole_a, hole_b_cw, triangle_hole}), 0,
       (10000.0 - 400.0 - 900.0 - 450.0) * 4.0},
      {"single-path slab", single(slab, ell), 0, (60.0 * 20 + 20.0 * 40) * 4.0},
      {"sloped slab", area_group(sloped_slab, {square_ccw}, 0.0), 0},
      {"sloped turned slab", area_group(sloped_slab, {ell}, 0.6), 0},
      {"sloped slab with holes", area_group(sloped_slab, {square_ccw, hole_a, triangle_hole}, 2.0), 0},
  };
  return cases;
}

TEST(ClosedSolids, EveryGeneratedSolidIsClosedAndConsistentlyWound) {
  for (const SolidCase& c : solid_cases()) {
    ASSERT_TRUE(c.mesh) << c.name;
    EXPECT_TRUE(qv_test::is_closed_solid(*c.mesh)) << c.name;
    // Six times the enclosed volume, with a sign that tells which way the faces are wound. The
    // value means something just for a closed mesh, hence the check before it.
    const double volume6 = qv_test::signed_volume6(*c.mesh);
    EXPECT_NE(volume6, 0.0) << c.name;
    if (c.winding != 0) {
      EXPECT_EQ(volume6 > 0 ? 1 : -1, c.winding) << c.name << " volume x6 " << volume6;
    }
    if (c.volume != NO_VOLUME_CHECK) {
      // The absolute value lets walls, whose volume is negative, share the table's positive
      // numbers. The tolerance is relative: 4e-5 for the square slab's 40000.
      EXPECT_NEAR(std::abs(volume6) / 6.0, c.volume, c.volume * 1e-9) << c.name;
    }
  }
}

// The table accepts either sign for slabs, so this test adds that the same square listed in both
// directions must give the same sign. Otherwise the normals would depend on how the outline was
// drawn.
TEST(ClosedSolids, AreaPrismsAreWoundTheSameWayWhateverTheOutlineWinding) {
  const ConditionRecord slab{.Type = 1, .Thickness = 4.0};
  const auto ccw = area_group(slab, {{0, 0, 100, 0, 100, 100, 0, 100}});
  const auto cw = area_group(slab, {{0, 0, 0, 100, 100, 100, 100, 0}});
  ASSERT_TRUE(ccw && cw);
  EXPECT_EQ(qv_test::signed_volume6(*ccw) > 0, qv_test::signed_volume6(*cw) > 0);
}

}  // namespace
