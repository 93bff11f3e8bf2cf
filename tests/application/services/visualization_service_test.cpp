// The visualization service on the system's own road: a real takeoff database written with
// mdb_writer and read through our driver, the real event bus, and the change monitor on real
// named events with the signaller playing the takeoff application's service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/service_events.hpp"
#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "infrastructure/monitoring/monitor_waiting.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
namespace qvv = quarvel_visualizer::visualization;
using json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;

namespace {

const json null = nullptr;
const std::string CONNECTED = "Connected to transaction event: Global\\QUARVELMdbCommit";
const std::string NOTICE_GIVEN = "Debounce period elapsed, invoking callback";
const std::string STARTED = "Using event-based transaction monitoring";
const std::string LOOP_STOPPED = "Transaction monitoring stopped";

int argc = 1;
char program_name[] = "test_application";
char* argv[] = {program_name, nullptr};

// Bid 10: page 200 with a slab and a wall, page 201 with a wall on a hidden layer, page 202 empty.
qv_test::TakeoffTables job() {
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{10, 1, "Harbor Offices", "J-10", 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{200, 10, "Plan.pdf", null, "A-1", 1},
             {201, 10, "Hidden.pdf", null, "A-2", 2},
             {202, 10, "Empty.pdf", null, "A-3", 3}};
  t.layers = {{300, 10, 1}, {301, 10, 0}};
  t.cdn_types = {{7, "Concrete"}, {8, "Masonry"}};
  t.conditions = {{400, 10, "Slab", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "8", 1, 300},
                  {402, 10, "Old wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "8", 1, 301}};
  t.takeoffs = {{500, 10, 400, "200", "0;0;100;0;100;100;0;100", 0, -1, 0},
                {501, 10, 401, "200", "0;0;50;0", 0, -1, 0},
                {502, 10, 402, "201", "0;0;0;50", 0, -1, 0}};
  return t;
}

// What one NATIVE_SCENE_UPDATED carried, and on which thread it came.
struct Scene {
  std::size_t geometries;
  std::optional<qvv::Bounds> bounds;
  QThread* thread;
};

qs::Logger& app_logger() {
  return qs::get_logger("quarvel_visualizer");
}

// The services wired as the composition wires them, over a database of this test's own.
struct Road {
  QCoreApplication app{argc, argv};
  qs::LogCapture log;
  qv_test::TempDir dir;
  std::shared_ptr<qi::JsonConfigRepository> settings =
      std::make_shared<qi::JsonConfigRepository>(dir / "config.json");
  qd::ConfigAggregate config_model{settings};
  std::shared_ptr<qd::FileManager> file_manager = std::make_shared<qd::FileManager>(
      qi::create_default_project_repository(&app_logger().child("QuarvelAggregate"), settings),
      &app_logger().child("QuarvelAggregate").child("FileManager"), settings);
  qd::QuarvelAggregate model{file_manager};
  qd::ProjectDataService data{model};
  qa::LoadFileUseCase load_file{model, data, *file_manager};
  qa::LoadBidUseCase load_bid{model, *file_manager};
  qa::ProjectOperationsService operations{model, data};
  qa::StatisticsQueryService statistics{data};
  qi::EventBus bus;
  qv_test::ServiceEvents takeoff_service;
  qa::VisualizationService service{model, config_model, statistics, data, operations, bus,
                                   std::make_shared<qi::PosixNamedEvents>(takeoff_service.prefix())};
  std::vector<Scene> scenes;
  const std::string database = (dir / "Harbor.mdb").string();

  Road() {
    operations.configure_use_cases([this](const std::string& path) { return load_file.execute(path); }, {},
                                   [this](const std::string& uid, const auto& path) {
                                     return load_bid.execute(uid, path);
                                   },
                                   {});
    bus.subscribe<qi::AppEvents::NATIVE_SCENE_UPDATED>([this](const qi::NativeSceneUpdatedEvent& event) {
      scenes.push_back({event.geometries ? event.geometries->size() : 0, event.bounds, QThread::currentThread()});
    });
    qv_test::write(job(), database);
  }
  ~Road() { service.cleanup(); }

  // The database open, bid 10 shown, its page 200 selected.
  void open_bid() {
    ASSERT_TRUE(operations.load_file(database));
    ASSERT_TRUE(operations.load_bid("10", database));
    model.page_selection.select_pages({"200"});
  }
  // Monitoring on, connected to the service.
  void watch() {
    takeoff_service.start();
    service.ensure_database_monitoring();
    ASSERT_TRUE(qv_test::wait_for_message(log, CONNECTED));
  }
  // Runs the event loop until `done` holds; false once the deadline has passed.
  bool run_until(const std::function<bool()>& done) {
    const auto end = qv_test::Clock::now() + qv_test::DEADLINE;
    while (!done()) {
      if (qv_test::Clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Runs the event loop until `count` scenes were published.
  bool deliver_until(std::size_t count) {
    return run_until([&] { return scenes.size() >= count; });
  }
  std::size_t failures_logged() const {
    return log.messages(qs::LogLevel::WARNING).size() + log.messages(qs::LogLevel::ERROR).size();
  }
  // A commit, and the event loop run until the GUI thread has handled the notice that follows it:
  // a scene published, or the failed re-read logged. The monitor's own line about the notice comes
  // before the worker hands it over, so it says nothing about the handling.
  void commit_and_deliver() {
    const std::size_t published = scenes.size();
    const std::size_t failed = failures_logged();
    takeoff_service.commit();
    ASSERT_TRUE(run_until([&] { return scenes.size() > published || failures_logged() > failed; }))
        << "waited for the commit's notice to publish a scene or log its failure";
  }
};

TEST(VisualizationService, ACommittedChangeIsReadAgainAndPublishedOnTheGuiThread) {
  Road r;
  r.open_bid();
  r.takeoff_service.start();
  const qa::VisualizationResultDto result = r.service.visualize_pages({.page_uids = {"200"}});
  EXPECT_EQ(result, (qa::VisualizationResultDto{.success = true, .page_count = 1}));
  ASSERT_EQ(r.scenes.size(), 1u);
  EXPECT_EQ(r.scenes[0].geometries, 2u);
  EXPECT_THAT(r.log.messages(qs::LogLevel::INFO), testing::Contains(STARTED));
  ASSERT_TRUE(qv_test::wait_for_message(r.log, CONNECTED));

  // The estimator adds a wall to page 200.
  auto changed = job();
  changed.takeoffs.push_back({503, 10, 401, "200", "0;100;50;100", 0, -1, 0});
  qv_test::write(changed, r.database);
  r.takeoff_service.commit();
  ASSERT_TRUE(r.deliver_until(2));
  EXPECT_EQ(r.scenes[1].geometries, 3u);
  EXPECT_EQ(r.scenes[1].thread, r.app.thread());
  EXPECT_EQ(r.model.page_selection.get_selected_pages(), (Texts{"200"}));

  // A notice handed over just before monitoring stops is dropped where it arrives.
  const std::size_t notices = qv_test::count_messages(r.log, NOTICE_GIVEN);
  r.takeoff_service.commit();
  ASSERT_TRUE(qv_test::wait_for_message(r.log, NOTICE_GIVEN, notices + 1));
  r.service.stop_database_monitoring();
  // The worker's last line follows its last hand-over, which is then on the GUI thread's queue.
  ASSERT_TRUE(qv_test::wait_for_message(r.log, LOOP_STOPPED)) << "waited for the monitor's worker to end its loop";
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(r.scenes.size(), 2u);
}

TEST(VisualizationService, CountsTheRequestedPagesThatGaveATakeoffOrElseAllRequested) {
  Road r;
  r.open_bid();
  const struct {
    Texts pages;
    int page_count;
    std::size_t geometries;
  } cases[] = {
      {{}, 0, 0},
      {{"201", "201"}, 2, 0},  // only a hidden layer's takeoff
      {{"200", "201", "200"}, 2, 4},
      {{"999"}, 1, 0},
      {{"202", "200"}, 1, 2},
  };
  for (const auto& c : cases) {
    r.scenes.clear();
    const qa::VisualizationResultDto result = r.service.visualize_pages({.page_uids = c.pages});
    EXPECT_TRUE(result.success) << testing::PrintToString(c.pages);
    EXPECT_EQ(result.page_count, c.page_count) << testing::PrintToString(c.pages);
    EXPECT_EQ(result.error_message, std::nullopt);
    ASSERT_EQ(r.scenes.size(), 1u) << testing::PrintToString(c.pages);
    EXPECT_EQ(r.scenes[0].geometries, c.geometries) << testing::PrintToString(c.pages);
  }
  EXPECT_EQ(r.model.page_selection.get_selected_pages(), (Texts{"200"})) << "the selection is not the service's";
}

TEST(VisualizationService, AnEmptyPageListPublishesTheEmptySceneWithTheDefaultBounds) {
  Road r;
  r.open_bid();
  r.service.update_realtime_page_selection({});
  r.service.update_realtime_page_selection({"202"});
  ASSERT_EQ(r.scenes.size(), 2u);
  for (const Scene& scene : r.scenes) {
    EXPECT_EQ(scene.geometries, 0u);
    EXPECT_EQ(scene.bounds, qvv::Bounds{});
  }
  r.service.update_realtime_page_selection({"200", "201"});
  EXPECT_EQ(r.scenes.back().geometries, 2u);
}

TEST(VisualizationService, StartsMonitoringOnceAndOnlyWithALoadedCurrentDatabase) {
  Road r;
  r.service.ensure_database_monitoring();  // nothing loaded
  r.service.visualize_pages({.page_uids = {}});
  EXPECT_EQ(qv_test::count_messages(r.log, "Transaction monitoring started"), 0u);

  r.open_bid();
  const std::optional<std::string> current = r.file_manager->current_file_path;
  r.file_manager->current_file_path.reset();
  r.service.ensure_database_monitoring();
  EXPECT_EQ(qv_test::count_messages(r.log, STARTED), 0u);

  r.file_manager->current_file_path = current;
  r.service.ensure_database_monitoring();
  r.service.ensure_database_monitoring();
  r.service.visualize_pages({.page_uids = {"200"}});
  EXPECT_EQ(qv_test::count_messages(r.log, STARTED), 1u);
  EXPECT_EQ(qv_test::count_messages(r.log, "Already monitoring transactions"), 0u);

  r.service.close_realtime_visualization();
  r.service.stop_database_monitoring();
  r.service.ensure_database_monitoring();
  EXPECT_EQ(qv_test::count_messages(r.log, STARTED), 2u);
  r.service.cleanup();
  r.service.cleanup();
  EXPECT_EQ(qv_test::count_messages(r.log, "Transaction monitor cleaned up"), 2u);
  EXPECT_EQ(qv_test::count_messages(r.log, "Stopping native visualization monitoring"), 3u);
}

// What a commit notice publishes, after the database was changed (or broken) as each case says.
TEST(VisualizationService, TheRefreshAfterACommitShowsWhatIsLeftOfTheSelection) {
  const struct {
    const char* name;
    std::function<void(Road&)> change;
    std::optional<std::size_t> geometries;  // none: nothing published
    Texts selection_after;
  } cases[] = {
      {"nothing changed", [](Road&) {}, 2, {"200"}},
      {"no page selected", [](Road& r) { r.model.page_selection.clear_selection(); }, 0, {}},
      {"the wall's layer hidden",
       [](Road& r) {
         auto t = job();
         t.conditions[1][15] = 301;
         qv_test::write(t, r.database);
       },
       1, {"200"}},
      {"the page emptied",
       [](Road& r) {
         auto t = job();
         t.takeoffs[0][3] = "202";
         t.takeoffs[1][3] = "202";
         qv_test::write(t, r.database);
       },
       0, {}},
      {"the bid deleted",
       [](Road& r) {
         auto t = job();
         t.conditions = json::array();
         t.takeoffs = json::array();
         qv_test::write(t, r.database);
       },
       std::nullopt, {"200"}},
      {"the file broken", [](Road& r) { qv_test::write_file(r.database, "not a database"); }, std::nullopt,
       {"200"}},
  };
  for (const auto& c : cases) {
    Road r;
    r.open_bid();
    r.watch();
    c.change(r);
    ASSERT_NO_FATAL_FAILURE(r.commit_and_deliver()) << c.name;
    if (c.geometries) {
      ASSERT_EQ(r.scenes.size(), 1u) << c.name;
      EXPECT_EQ(r.scenes[0].geometries, *c.geometries) << c.name;
    } else {
      EXPECT_TRUE(r.scenes.empty()) << c.name;
      const auto warnings = r.log.messages(qs::LogLevel::WARNING);
      const auto errors = r.log.messages(qs::LogLevel::ERROR);
      EXPECT_FALSE(warnings.empty() && errors.empty()) << c.name << ": the failed re-read is logged";
    }
    EXPECT_EQ(r.model.page_selection.get_selected_pages(), c.selection_after) << c.name;

    // Monitoring goes on: once the database is whole again, the next commit shows it.
    qv_test::write(job(), r.database);
    ASSERT_TRUE(r.operations.load_bid("10", r.database)) << c.name;
    r.model.page_selection.select_pages({"200"});
    ASSERT_NO_FATAL_FAILURE(r.commit_and_deliver()) << c.name;
    ASSERT_FALSE(r.scenes.empty()) << c.name;
    EXPECT_EQ(r.scenes.back().geometries, 2u) << c.name;
  }
}

// A round outline of 400 points around (x, 0), as a Position text.
std::string round_outline(int x) {
  std::string text;
  for (int k = 0; k < 400; ++k) {
    const double angle = 2 * M_PI * k / 400;
    if (k) text += ';';
    text += std::to_string(x + std::lround(10000 * std::cos(angle))) + ";" +
            std::to_string(std::lround(10000 * std::sin(angle)));
  }
  return text;
}

// The bytes the heap has handed out and not had back, in every arena and in mapped chunks.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(VisualizationService, TheMeshesAreGoneBeforeTheSceneIsDelivered) {
  Road r;
  // Page 200 also holds 200 round slabs, whose meshes weigh megabytes.
  qv_test::TakeoffTables big = job();
  for (int i = 0; i < 200; ++i) big.takeoffs.push_back({600 + i, 10, 400, "200", round_outline(30000 * i), 0, -1, 0});
  qv_test::write(big, r.database);
  r.open_bid();
  std::size_t held_at_delivery = 0, scene_bytes = 0;
  r.bus.subscribe<qi::AppEvents::NATIVE_SCENE_UPDATED>([&](const qi::NativeSceneUpdatedEvent& event) {
    held_at_delivery = heap_in_use();
    for (const qvv::SceneGeometry& g : *event.geometries) {
      scene_bytes += (g.vertices.size() + g.normals.size()) * sizeof(double) + g.faces.size() * sizeof(std::int64_t);
    }
  });
  r.service.update_realtime_page_selection({"200"});
  const std::size_t after = heap_in_use();
  ASSERT_GT(scene_bytes, std::size_t{8} << 20);
  // While the viewer copies the scene, the heap holds it and little else beyond what stays; the
  // meshes would add half as much again.
  EXPECT_LT(held_at_delivery - after, scene_bytes + scene_bytes / 5);
}

}  // namespace
