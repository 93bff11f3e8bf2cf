// The files the program writes, the settings and the four export formats, through the services
// of its own composition, on a disk whose syncs fail: each writer must put its new file in the
// old one's place only once the new content is on the disk, so a crash can never leave an empty
// or partial file where a good one stood. The writes run in a forked child, whose system calls
// to sync fail from a filter; the parent then looks at the files.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/application/services/export_service.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/config/di_config.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "support/failing_syncs.hpp"

namespace {

namespace fs = std::filesystem;
namespace qa = quarvel_visualizer::application;
namespace qc = quarvel_visualizer::config;
namespace qd = quarvel_visualizer::domain;
using json = nlohmann::ordered_json;

// Bid 10 with page 100: a slab and a wall.
qv_test::TakeoffTables slab_and_wall() {
  const json null = nullptr;
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{10, 1, "Offices", "J-10", 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{100, 10, "Plan", null, "A-1", 1}};
  t.layers = {{300, 10, 1}};
  t.cdn_types = {{7, "Concrete"}};
  t.conditions = {{400, 10, "Slab", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "7", 1, 300}};
  t.takeoffs = {{500, 10, 400, "100", "0;0;100;0;100;100;0;100", 0, -1, 0},
                {501, 10, 401, "100", "0;0;50;0", 0, -1, 0}};
  return t;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(DurableWrites, NoWriterPutsAFileInPlaceBeforeItsContentIsOnTheDisk) {
  qv_test::TempHome home;
  qv_test::TempDir out;
  const fs::path database = out / "Offices.mdb";
  qv_test::write(slab_and_wall(), database);
  const auto container = qc::configure_application(home / "log");
  const auto model = container->get<qd::QuarvelAggregate>("quarvel_model");
  const auto config_model = container->get<qd::ConfigAggregate>("config_model");
  const auto operations = container->get<qa::ProjectOperationsService>("project_operations_service");
  ASSERT_TRUE(operations->load_file(database.string()));
  ASSERT_TRUE(operations->load_bid("10", database.string()));
  qa::ExportService exports(*container->get<qa::StatisticsQueryService>("statistics_service"),
                            *container->get<qd::ProjectDataService>("project_data_service"));

  // Every file in place before the writes, each with content no writer would give it.
  const fs::path settings = home / ".quarvel_visualizer" / "config.json";
  const std::string settings_before = qv_test::read_file(settings);
  const std::vector<std::string> formats = {"obj", "dxf", "fbx", "html"};
  for (const char* name : {"model.obj", "model.mtl", "model.dxf", "model.fbx", "model.html"})
    qv_test::write_file(out / name, std::string("old ") + name);
  const auto out_before = names_in(out.path());
  const auto settings_folder_before = names_in(settings.parent_path());

  const qv_test::ChildResult child = qv_test::run_in_child(
      [&]() -> std::string {
        qv_test::make_every_sync_fail();
        std::string report;
        try {
          config_model->set_color_mode("QUARVEL");
          report += "settings saved; ";
        } catch (const std::exception& e) {
          report += std::string("settings not saved: ") + e.what() + "; ";
        }
        for (const std::string& format : formats) {
          const qa::ExportResultDto result =
              exports.export_(*model, *config_model, {{"100"}, format, (out / ("model." + format)).string()});
          report += format + (result.success ? " written; " : " not written; ");
        }
        return report;
      },
      {});
  ASSERT_TRUE(child.exited) << child.report;
  EXPECT_EQ(child.report,
            "settings not saved: Cannot write " + settings.string() +
                ": Input/output error; obj not written; dxf not written; fbx not written; html not written; ");
  EXPECT_EQ(qv_test::read_file(settings), settings_before);
  for (const char* name : {"model.obj", "model.mtl", "model.dxf", "model.fbx", "model.html"}) {
    ASSERT_TRUE(fs::is_regular_file(out / name)) << name;
    EXPECT_EQ(qv_test::read_file(out / name), std::string("old ") + name);
  }
  EXPECT_EQ(names_in(out.path()), out_before) << "no temporary left beside the exports";
  EXPECT_EQ(names_in(settings.parent_path()), settings_folder_before) << "no temporary left beside the settings";
}

}  // namespace
