// Exports that cannot be written: each gives false, logs "Error during export" with the system's
// reason, and leaves the folder as it was (no new file, no temporary, earlier files unchanged).
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "common/child_process.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "visualization/exporters/export_fixture.hpp"
#include "visualization/exporters/export_folder.hpp"
#include "visualization/exporters/export_report.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
namespace fs = std::filesystem;

namespace {

using EntryFunction = bool (*)(const quarvel_visualizer::domain::BidConditions&,
                               const quarvel_visualizer::domain::BidTakeoffs&, const std::string&,
                               const qvv::MeshExportOptions&);

// Snapshot of a folder tree, from relative path to content. Folders are entered with a marker, so
// even a new empty folder makes two snapshots differ.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    contents[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? qv_test::read_file(entry.path()) : "<folder>";
  }
  return contents;
}

// Runs each format against each way of failing, in a child process, and compares the output folder
// before and after.
TEST(ExportFailures, GiveFalseWithTheReasonAndLeaveTheFolderAsItWas) {
  struct Format {
    const char* name;
    EntryFunction entry;
    const char* extension;
  };
  const Format formats[] = {{"OBJ", qvv::export_as_obj, ".obj"},
                            {"FBX", qvv::export_as_fbx, ".fbx"},
                            {"DXF", qvv::export_as_dxf, ".dxf"}};
  struct Failure {
    const char* name;
    // A function and not a fixed path, since the output folder is new for each run and the
    // extension depends on the format.
    std::function<std::string(const fs::path& out, const std::string& extension)> target;
    // Applied to the child only, so the test process keeps its own rights and can still read the
    // folder afterwards. An empty value sets no limit.
    qv_test::ChildLimits limits;
    // Searched for as a part of the report, so the text around it may vary.
    std::string reason;
    // Set for failures that come from the material file written beside an OBJ file; the other
    // formats skip them.
    bool obj_only = false;
  };
  // A full disk is imitated by a limit of 4096 bytes per file, which is why the expected reason is
  // "File too large". That case fails in the middle of writing, while the others cannot finish
  // even a small file.
  const Failure failures[] = {
      {"unwritable folder",
       [](const fs::path& out, const std::string& ext) { return (out / ("model" + ext)).string(); },
       qv_test::ChildLimits::as_user(qv_test::kNobody), "Permission denied"},
      {"disk full",
       [](const fs::path& out, const std::string& ext) { return (out / ("model" + ext)).string(); },
       qv_test::ChildLimits::file_size_at_most(4096), "File too large"},
      {"missing folder",
       [](const fs::path& out, const std::string& ext) {
         // This folder is never created, and the snapshot would show it if an export made it.
         return (out / "missing" / ("model" + ext)).string();
       },
       {},
       "No such file or directory"},
      {"folder at the path",
       [](const fs::path& out, const std::string&) { return (out / "folder").string(); },
       {},
       "Is a directory"},
      {"empty path",
       [](const fs::path&, const std::string&) { return std::string(); },
       {},
       "No such file or directory"},
      {"material file's own path",
       [](const fs::path& out, const std::string&) { return (out / "model.mtl").string(); },
       {},
       "would replace its own material file",
       true},
      // Its line naming the material file would end at the line break.
      {"a line break in the name",
       [](const fs::path& out, const std::string&) { return (out / "mo\ndel.obj").string(); },
       {},
       "whose name holds a control character",
       true},
      {"a tab in the name",
       [](const fs::path& out, const std::string&) { return (out / "mo\tdel.obj").string(); },
       {},
       "whose name holds a control character",
       true},
  };
  for (const Format& format : formats) {
    for (const Failure& failure : failures) {
      if (failure.obj_only && std::string(format.name) != "OBJ") continue;
      SCOPED_TRACE(std::string(format.name) + ", " + failure.name);
      // A new folder for every pair of format and failure, so nothing left by one run can change
      // the next.
      qv_test::ExportFolder dir;
      // Root may write anywhere; the unprivileged child may enter these folders but not write.
      fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
      const fs::path out = dir / "out";
      fs::create_directory(out);
      // Target of the "folder at the path" case: the name is already taken by a directory.
      fs::create_directory(out / "folder");
      // Each format's usual target already exists, the material file included, so an export that
      // emptied or replaced it before failing would show in the snapshot.
      for (const char* name : {"model.obj", "model.mtl", "model.fbx", "model.dxf"})
        qv_test::write_file(out / name, "earlier");
      const auto before = contents_of(out);

      // The child works in `out`, so that whatever a relative path leaves behind is seen.
      const std::string report = qv_test::export_report_in_child(
          [&] {
            fs::current_path(out);
            // Built inside the child, which does the whole export and sends back only its report.
            const auto bid = qv_test::small_export_bid();
            return format.entry(bid.conditions, bid.takeoffs, failure.target(out, format.extension),
                                {"Solid"});
          },
          failure.limits);
      // The report starts with the returned value and then the logged message; the system's reason
      // comes after them.
      EXPECT_TRUE(report.starts_with("false\nError during export\n")) << report;
      EXPECT_NE(report.find(failure.reason), std::string::npos) << report;
      EXPECT_EQ(contents_of(out), before);
    }
  }
}

// The door of the small bid is named "Door=1". Its layer name joins the type "Doors", the name and
// the first eight characters of C-DOOR-0005, which gives C-DOOR-0.
TEST(ExportFailures, ALayerNameWithAnEqualsSignIsMadeValidInsteadOfFailing) {
  const auto bid = qv_test::small_export_bid();
  qv_test::ExportFolder dir;
  qs::LogCapture capture;
  EXPECT_TRUE(qvv::export_as_dxf(bid.conditions, bid.takeoffs, (dir / "bid.dxf").string(), {"Solid"}));
  const std::string text = qv_test::read_file(dir / "bid.dxf");
  // Group code 8 introduces a layer name in DXF, so this matches the name where it is used as a
  // layer.
  EXPECT_NE(text.find("\n  8\nDoors_Door_1_C-DOOR-0\n"), std::string::npos);
  // The whole file is searched, so the unchanged name may not appear in any other place either.
  EXPECT_EQ(text.find("Door=1"), std::string::npos);
  EXPECT_TRUE(qvv::export_as_obj(bid.conditions, bid.takeoffs, (dir / "bid.obj").string(), {"Solid"}));
  // OBJ has no such rule for group names, so there the equals sign stays.
  EXPECT_NE(qv_test::read_file(dir / "bid.obj").find("\ng Doors_Door=1_C-DOOR-0\n"), std::string::npos);
}

}  // namespace
