// Names from the database as the export files write them: whatever would break a line of the
// file or is not allowed where it stands is replaced, so the file stays readable and the export
// does not fail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/test_env.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "visualization/exporters/export_fixture.hpp"
#include "visualization/exporters/export_folder.hpp"

namespace qvv = quarvel_visualizer::visualization;
using quarvel_visualizer::domain::ConditionRecord;

namespace {

TEST(ExportNames, ControlCharactersAndCharactersAFormatForbidsAreReplacedInTheFile) {
  struct Case {
    const char* name;
    const char* condition_name;
    const char* color_mode;
    const char* file;                // the file of the export to look in
    std::vector<std::string> lines;  // each a whole line of that file
    const char* never;               // a text the file must not hold
  };
  const Case cases[] = {
      {"a tab in a material name",
       "Tab\there",
       "Solid",
       "bid.obj",
       {"g Walls_Tab_here_C-WALL-0", "usemtl Walls_Tab_here_C-WALL-0", "# Tab here"},
       "\t"},
      {"a line break in a material name",
       "a\r\nv 0 0 0",
       "Solid",
       "bid.mtl",
       {"newmtl Walls_a__v_0_0_0_C-WALL-0", "# a  v 0 0 0"},
       "\nv 0 0 0"},
      {"a bell in a material name",
       "Ring\a",
       "Solid",
       "bid.fbx",
       {"\tMaterial: 100000, \"Material::Walls_Ring__C-WALL-0\", \"\" {\r"},
       "\a"},
      {"an equals sign in a DXF layer name", "Door=1", "Solid", "bid.dxf", {"Walls_Door_1_C-WALL-0"}, "="},
      {"a grave accent in a DXF layer name", "Door`1", "Solid", "bid.dxf", {"Walls_Door_1_C-WALL-0"}, "`"},
      {"a line break in the colour mode of the material file",
       "Wall",
       "Solid\nv 1 2 3",
       "bid.mtl",
       {"# Color Mode: Solid v 1 2 3"},
       "\nv 1 2 3"},
      {"a line break in the colour mode of the FBX file",
       "Wall",
       "Solid\nv 1 2 3",
       "bid.fbx",
       {"; Color Mode: Solid v 1 2 3\r"},
       "\nv 1 2 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::ExportBid bid;
    bid.conditions.insert_or_assign(
        "C-WALL-0001", ConditionRecord{.Type = 0, .Name = c.condition_name, .CdnTypeName = "Walls"});
    bid.takeoffs = {qv_test::takeoff_on("T-WALL", "C-WALL-0001")};
    qv_test::ExportFolder dir;
    const std::string file = c.file;
    const std::string path = (dir / (file.ends_with(".mtl") ? "bid.obj" : file)).string();
    const qvv::MeshExportOptions options{c.color_mode};
    const bool written =
        file.ends_with(".dxf")   ? qvv::export_as_dxf(bid.conditions, bid.takeoffs, path, options)
        : file.ends_with(".fbx") ? qvv::export_as_fbx(bid.conditions, bid.takeoffs, path, options)
                                 : qvv::export_as_obj(bid.conditions, bid.takeoffs, path, options);
    ASSERT_TRUE(written);
    std::string text = "\n";
    text += qv_test::read_file(dir / file);
    for (const std::string& line : c.lines)
      EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    EXPECT_EQ(text.find(c.never, 1), std::string::npos);
  }
}

}  // namespace
