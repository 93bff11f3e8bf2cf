// Two databases open in the real main window, one a copy of the other with a takeoff changed: the
// same project, bid and page uids under two files. What a row of the Bids tree stands for is then
// only told apart by its database, and each pick, command and close must keep to the row's own.
// The program's composition over a temporary home folder, the databases written with mdb_writer
// and read through unixODBC and our driver, the user's clicks on the tree's rows.

#include <gtest/gtest.h>

#include <QAction>
#include <QMessageBox>
#include <QTreeWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/takeoff_database.hpp"
#include "presentation/components/panel_helpers.hpp"
#include "presentation/modal_boxes.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/presentation/ui_state_manager.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace {

namespace fs = std::filesystem;
namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;
using qv_window_test::WiredWindow;

// Project 1 "Harbor", bid 10 "Offices": page 100 (a slab `slab_width` wide and a wall) and page
// 101 without takeoffs. The copy differs in the slab's width and the first page's name.
qv_test::TakeoffTables harbor(int slab_width, const std::string& plan_name) {
  const json null = nullptr;
  const std::string w = std::to_string(slab_width);
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{10, 1, "Offices", "J-10", 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{100, 10, plan_name, null, "A-1", 1}, {101, 10, "Notes", null, "A-2", 2}};
  t.layers = {{300, 10, 1}};
  t.cdn_types = {{7, "Concrete"}};
  t.conditions = {{400, 10, "Slab", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "7", 1, 300}};
  t.takeoffs = {{500, 10, 400, "100", "0;0;" + w + ";0;" + w + ";100;0;100", 0, -1, 0},
                {501, 10, 401, "100", "0;0;50;0", 0, -1, 0}};
  return t;
}

// What the viewer shows: how many meshes, and how wide the scene is across the plan.
struct Scene {
  std::size_t meshes = 0;
  float width = 0;
  friend bool operator==(const Scene&, const Scene&) = default;
};

std::ostream& operator<<(std::ostream& out, const Scene& scene) {
  return out << scene.meshes << " meshes, " << scene.width << " wide";
}

Scene scene_of(const qp::OpenGLMeshViewer& viewer) {
  Scene scene;
  std::optional<quarvel_visualizer::presentation::scene_graph::Box> box;
  for (const auto* meshes : {&viewer._opaque_meshes, &viewer._transparent_meshes}) {
    if (!*meshes) continue;
    for (const auto& mesh : **meshes) {
      ++scene.meshes;
      const auto& extents = mesh->geometry->extents();
      if (!extents.box) continue;
      if (box) {
        box->extend(*extents.box);
      } else {
        box = extents.box;
      }
    }
  }
  if (box) scene.width = box->max.x() - box->min.x();
  return scene;
}

struct Database {
  fs::path path;
  std::string plan_name;
  Scene scene;  // of its bid's first page
};

// The two databases, reloaded from the settings into the window on screen. The companion
// service runs, so that the monitor watches without a box.
struct TwoDatabases {
  qv_test::TempDir dir;
  Database a{dir / "Harbor A.mdb", "Plan", {2, 100}};
  Database b{dir / "Harbor B.mdb", "Plan rev B", {2, 300}};
  std::unique_ptr<WiredWindow> wired;
  qp::MainWindow* window = nullptr;
  std::vector<std::string> announced;  // the FILE_* events, one line each

  TwoDatabases() {
    qv_test::write(harbor(100, a.plan_name), a.path);
    qv_test::write(harbor(300, b.plan_name), b.path);
    wired = std::make_unique<WiredWindow>(qv_window_test::settings_checking({a.path.string(), b.path.string()}));
    wired->takeoff_service.online();
    auto& bus = *wired->service<qa::IEventBus>("event_bus");
    bus.subscribe<qi::AppEvents::FILE_LOADED>([this](const qi::FileLoadedEvent& e) {
      announced.push_back("FILE_LOADED " + e.file_path + (e.is_refresh ? " refresh" : ""));
    });
    bus.subscribe<qi::AppEvents::FILE_UNLOADED>(
        [this](const qi::FileUnloadedEvent&) { announced.push_back("FILE_UNLOADED"); });
    bus.subscribe<qi::AppEvents::FILE_SELECTED>([this](const qi::FileSelectedEvent& e) {
      announced.push_back("FILE_SELECTED " + e.file_path.value_or("-") + " " + e.project_uid.value_or("-") +
                          (e.is_database_root ? " root" : ""));
    });
    window = &wired->show();
    EXPECT_TRUE(qv_test::process_events_until([this] { return bid_row(a) && bid_row(b); }))
        << "waited for both databases in the Bids tree";
  }

  QTreeWidgetItem* row(const std::string& kind, const std::string& uid, const Database& database) {
    for (QTreeWidgetItem* item : qv_panels_test::rows_in_order(*window->project_view->top_tree)) {
      const qp::ItemInfo info = window->project_view->_get_item_info(item);
      if (info.kind == kind && info.uid == uid && info.file_path == database.path.string()) return item;
    }
    return nullptr;
  }
  QTreeWidgetItem* bid_row(const Database& database) { return row("bid", "10", database); }
  QTreeWidgetItem* project_row(const Database& database) { return row("project", "1", database); }
  QTreeWidgetItem* database_row(const Database& database) {
    return row("file_root", database.path.string(), database);
  }
  void click(QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    qv_panels_test::click(*window->project_view->top_tree, item);
  }

  qd::QuarvelAggregate& model() { return *wired->service<qd::QuarvelAggregate>("quarvel_model"); }
  Scene scene() { return scene_of(*window->opengl_viewer); }
  std::optional<std::string> sidebar_page_name(const std::string& uid) {
    const auto& items = window->takeoff_sidebar->_page_items;
    const auto found = items.find(uid);
    if (found == items.end()) return std::nullopt;
    return found->second->text(0).toStdString();
  }
  bool enabled(const char* action) { return window->menu_controller->_actions.at(action)->isEnabled(); }
  // "Refresh Database" and "Close" are offered together or not at all.
  bool database_commands_offered() {
    EXPECT_EQ(enabled("refresh_database"), enabled("unload_file"));
    return enabled("refresh_database") && enabled("unload_file");
  }
  bool export_offered() { return enabled("export_as_obj"); }
  std::vector<std::string> take_announced() { return std::exchange(announced, {}); }

  // The takeoff application commits `tables` into `database`; gives once the viewer shows
  // `expected`.
  bool commit_shows(const Database& database, const qv_test::TakeoffTables& tables, const Scene& expected) {
    qv_test::write(tables, database.path);
    wired->takeoff_service.commit();
    return qv_test::process_events_until([&] { return scene() == expected; });
  }
};

// The revised database after a commit: a second slab beside the first.
qv_test::TakeoffTables with_a_second_slab(int slab_width, const std::string& plan_name) {
  qv_test::TakeoffTables t = harbor(slab_width, plan_name);
  t.takeoffs.push_back({502, 10, 400, "100", "0;200;20;200;20;220;0;220", 0, -1, 0});
  return t;
}

TEST(TwoDatabasesWindow, EachBidRowShowsItsOwnDatabasesSceneAndMakesThatDatabaseCurrent) {
  TwoDatabases open;
  // Both ways round: whichever of the two a look-up by uid alone would find, one pick shows it.
  for (const Database* database : {&open.a, &open.b, &open.a}) {
    SCOPED_TRACE(database->path.string());
    open.click(open.bid_row(*database));
    EXPECT_EQ(open.scene(), database->scene);
    EXPECT_EQ(open.sidebar_page_name("100"), database->plan_name);
    EXPECT_EQ(open.model().page_selection.get_selected_pages(), std::vector<std::string>{"100"});
    EXPECT_EQ(open.model().file_manager->current_file_path, database->path.string());
    EXPECT_EQ(open.model().file_manager->file_type, "mdb");
    EXPECT_EQ(open.model().current_bid_file_path, database->path.string());
    EXPECT_TRUE(open.export_offered());
  }
  // The takeoff application's commit re-reads the bid from the database picked last.
  EXPECT_TRUE(open.commit_shows(open.a, with_a_second_slab(100, open.a.plan_name), Scene{3, 100}))
      << "waited for the committed slab in A's scene; the viewer shows " << open.scene();
}

// Refresh and Close are offered while a database row is picked, and act on that row's database;
// a project or bid row withdraws them.
TEST(TwoDatabasesWindow, TheDatabaseCommandsFollowTheRowPickedInTheBidsTree) {
  TwoDatabases open;
  open.click(open.bid_row(open.b));
  EXPECT_FALSE(open.database_commands_offered()) << "a bid row";
  EXPECT_TRUE(open.export_offered());
  open.take_announced();

  open.click(open.database_row(open.a));
  EXPECT_EQ(open.take_announced(), std::vector<std::string>{"FILE_SELECTED " + open.a.path.string() + " - root"});
  EXPECT_TRUE(open.database_commands_offered()) << "a database row";
  EXPECT_FALSE(open.export_offered());
  EXPECT_EQ(open.scene(), Scene{}) << "the viewer is emptied";
  EXPECT_FALSE(open.window->takeoff_sidebar->current_bid_uid) << "the sidebar shows its placeholder";
  EXPECT_TRUE(open.model().page_selection.get_selected_pages().empty());
  EXPECT_EQ(open.model().file_manager->current_file_path, open.b.path.string()) << "the active database stays";
  EXPECT_EQ(open.model().current_bid_uid, "10");

  // A bid added to A meanwhile shows after the refresh of A; B is not read again.
  qv_test::TakeoffTables grown = harbor(100, open.a.plan_name);
  grown.bids.push_back({11, 1, "Annex", "J-11", 2, nullptr, nullptr, 1, nullptr});
  qv_test::write(grown, open.a.path);
  qv_test::ModalBoxes boxes;
  open.window->menu_controller->_actions.at("refresh_database")->trigger();
  EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].title.toStdString();
  EXPECT_EQ(open.take_announced(), std::vector<std::string>{"FILE_LOADED " + open.a.path.string() + " refresh"});
  EXPECT_NE(open.row("bid", "11", open.a), nullptr) << "the new bid is listed under A";
  EXPECT_EQ(open.row("bid", "11", open.b), nullptr);
  EXPECT_NE(open.bid_row(open.b), nullptr);
  EXPECT_TRUE(open.window->project_view->top_tree->selectedItems().isEmpty());
  EXPECT_FALSE(open.database_commands_offered()) << "the refresh drops the tree's selection";

  open.click(open.project_row(open.b));
  EXPECT_EQ(open.take_announced(), std::vector<std::string>{"FILE_SELECTED - 1"});
  EXPECT_FALSE(open.database_commands_offered()) << "a project row";

  open.click(open.database_row(open.b));
  ASSERT_TRUE(open.database_commands_offered());
  open.click(open.row("bid", "11", open.a));
  EXPECT_FALSE(open.database_commands_offered()) << "a bid row after a database row";
  EXPECT_EQ(open.model().file_manager->current_file_path, open.a.path.string());
}

// Closing one database of two: the other stays listed, pickable and watched, whichever of them
// was current.
TEST(TwoDatabasesWindow, ClosingOneLeavesTheOtherShownAndMonitored) {
  struct Case {
    const char* name;
    bool a_current;  // A's bid picked last before the close, else B's
  };
  for (const Case& test : {Case{"the closed database current", true}, Case{"the other one current", false}}) {
    SCOPED_TRACE(test.name);
    TwoDatabases open;
    open.click(open.bid_row(open.b));
    if (test.a_current) open.click(open.bid_row(open.a));
    open.click(open.database_row(open.a));
    open.take_announced();

    qv_test::ModalBoxes boxes;
    open.window->menu_controller->_actions.at("unload_file")->trigger();
    for (const qv_test::ShownBox& box : boxes.shown()) {
      EXPECT_EQ(box.title, "Realtime Monitoring Unavailable") << box.text.toStdString();
    }
    EXPECT_EQ(open.take_announced(), std::vector<std::string>{"FILE_UNLOADED"});
    EXPECT_EQ(open.database_row(open.a), nullptr);
    EXPECT_EQ(open.bid_row(open.a), nullptr);
    ASSERT_NE(open.bid_row(open.b), nullptr) << "B stays listed";
    EXPECT_EQ(open.scene(), Scene{});
    const json settings = open.wired->settings();
    ASSERT_EQ(settings["file_entries"].size(), 2u);
    EXPECT_EQ(settings["file_entries"][0]["is_checked"], false) << "A";
    EXPECT_EQ(settings["file_entries"][1]["is_checked"], true) << "B";

    open.click(open.bid_row(open.b));
    EXPECT_EQ(open.scene(), open.b.scene);
    EXPECT_EQ(open.model().file_manager->current_file_path, open.b.path.string());
    EXPECT_TRUE(open.commit_shows(open.b, with_a_second_slab(300, open.b.plan_name), Scene{3, 300}))
        << "waited for the committed slab in B's scene; the viewer shows " << open.scene();
  }
}

// The tree itself does nothing on a double click: the press picks the row once, as a click does.
TEST(TwoDatabasesWindow, ADoubleClickOnARowPicksItOnce) {
  TwoDatabases open;
  std::vector<std::string> scenes;
  open.wired->service<qa::IEventBus>("event_bus")->subscribe<qi::AppEvents::NATIVE_SCENE_UPDATED>(
      [&](const qi::NativeSceneUpdatedEvent& e) {
        scenes.push_back(std::to_string(e.geometries ? e.geometries->size() : 0) + " geometries");
      });
  qs::LogCapture log;
  qv_panels_test::double_click(*open.window->project_view->top_tree, open.bid_row(open.b));
  EXPECT_EQ(scenes, std::vector<std::string>{"2 geometries"}) << "the first page's scene, once";
  const std::vector<std::string> info = log.messages(qs::LogLevel::INFO);
  EXPECT_EQ(std::count_if(info.begin(), info.end(),
                          [](const std::string& line) { return line.rfind("Bid loaded: 10 ", 0) == 0; }),
            1);
  EXPECT_EQ(open.scene(), open.b.scene);
  EXPECT_EQ(open.model().page_selection.get_selected_pages(), std::vector<std::string>{"100"});
  EXPECT_TRUE(open.export_offered());

  open.take_announced();
  QTreeWidgetItem* database = open.database_row(open.a);
  const bool expanded = database->isExpanded();
  qv_panels_test::double_click(*open.window->project_view->top_tree, database);
  EXPECT_EQ(open.take_announced(), std::vector<std::string>{"FILE_SELECTED " + open.a.path.string() + " - root"});
  EXPECT_NE(database->isExpanded(), expanded) << "the tree's own double click folds the row";
  EXPECT_TRUE(open.database_commands_offered());
}

}  // namespace
