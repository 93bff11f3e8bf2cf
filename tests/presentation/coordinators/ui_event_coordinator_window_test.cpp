// The UI event coordinator in the real main window: the program's composition over a temporary
// home folder, the real panels and viewer on the virtual display, and a takeoff database written
// with mdb_writer and read through unixODBC and our driver. The user's clicks go to the panels'
// trees; what the viewer shows is read from its meshes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/service_events.hpp"
#include "common/takeoff_database.hpp"
#include "presentation/components/panel_helpers.hpp"
#include "presentation/modal_boxes.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"
#include "quarvel_visualizer/presentation/dialogs/open_files_dialog.hpp"
#include "quarvel_visualizer/presentation/handlers/file_operation_handler.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "visualization/exporters/export_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace qd = quarvel_visualizer::domain;
namespace qp = quarvel_visualizer::presentation;
namespace qa = quarvel_visualizer::application;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;
using qv_window_test::WiredWindow;

// Bid 10 "Offices": folder "Structure" with page 100 (a slab and a wall) and page 101 (a wall),
// and page 102 outside any folder without takeoffs. Bid 20 "Paving": page 200 (one slab).
// Each takeoff gives one mesh.
qv_test::TakeoffTables two_bids() {
  // JSON null fills the cells that have no value, such as the folder of page 102, which is what
  // puts that page outside every folder.
  const json null = nullptr;
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{10, 1, "Offices", "J-10", 1, null, null, 1, null}, {20, 1, "Paving", "J-20", 2, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.folders = {{50, 10, "Structure", null, null}};
  // The fourth cell is the folder: 50 puts pages 100 and 101 into "Structure", null leaves 102 and
  // 200 at the top. The uids here must agree with the takeoffs below, which name their page as
  // text.
  t.pages = {{100, 10, "Plan", 50, "A-1", 1},
             {101, 10, "Sections", 50, "A-2", 2},
             {102, 10, "Notes", null, "A-3", 3},
             {200, 20, "Lot", null, "C-1", 1}};
  t.layers = {{300, 10, 1}, {310, 20, 1}};
  t.cdn_types = {{7, "Concrete"}};
  t.conditions = {{400, 10, "Slab", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "7", 1, 300},
                  {410, 20, "Paving", 1, 4, 0, 0, 0, 0, 0, 0, 0x0000FF00, 0, "7", 1, 310}};
  // The expected mesh counts of the tests come from these rows: page 100 has takeoffs 500 and 501
  // and gives 2 meshes, page 101 gives 1, page 200 gives 1, and page 102 is named by none and
  // gives 0. A row added here changes those counts. Slabs list four corner points, walls two end
  // points.
  t.takeoffs = {{500, 10, 400, "100", "0;0;100;0;100;100;0;100", 0, -1, 0},
                {501, 10, 401, "100", "0;0;50;0", 0, -1, 0},
                {502, 10, 401, "101", "0;0;0;50", 0, -1, 0},
                {510, 20, 410, "200", "0;0;300;0;300;200;0;200", 0, -1, 0}};
  return t;
}

// Either list pointer may be null, which counts as no meshes. The sum keeps the tests independent
// of which list a mesh lands in.
std::size_t mesh_count(const qp::OpenGLMeshViewer& viewer) {
  return (viewer._opaque_meshes ? viewer._opaque_meshes->size() : 0) +
         (viewer._transparent_meshes ? viewer._transparent_meshes->size() : 0);
}

// The records logged at ERROR, each as "ERROR <logger>: <message>", in order.
std::vector<std::string> error_lines(const qs::LogCapture& log) {
  // The prefix includes the space after the level, so a message that merely mentions an error at
  // another level is not taken. An empty result means that nothing was logged at ERROR.
  std::vector<std::string> errors;
  for (const std::string& line : log.lines())
    if (line.starts_with("ERROR ")) errors.push_back(line);
  return errors;
}

// A set, so meshes of one colour count once and the order of the meshes doesn't matter when two
// results are compared. It says nothing about how many meshes there are; use mesh_count for that.
std::set<std::vector<float>> mesh_colors(const qp::OpenGLMeshViewer& viewer) {
  std::set<std::vector<float>> colors;
  // The loop runs over the addresses of the two list pointers, hence the double dereference below:
  // once to reach the pointer, once more to reach the list, after the null check.
  for (const auto* meshes : {&viewer._opaque_meshes, &viewer._transparent_meshes}) {
    if (!*meshes) continue;
    for (const auto& mesh : **meshes) {
      const auto& c = mesh->material->color;
      colors.insert({c[0], c[1], c[2], c[3]});
    }
  }
  return colors;
}

// The main window over one database in the settings, reloaded and on screen.
struct OpenDatabase {
  // The order of the members matters: `database` is built from `dir`, and destruction runs
  // backwards, so the window is gone before the folder object that its database lies in.
  qv_test::ExportFolder dir;
  fs::path database = dir / "Harbor Job.mdb";
  std::unique_ptr<WiredWindow> wired;
  // Not owned: it points into `wired` and is dangling once a test resets wired->window.
  qp::MainWindow* window = nullptr;

  // `before_window` may replace services of the composition before the window takes them.
  explicit OpenDatabase(const std::function<void(WiredWindow&)>& before_window = nullptr) {
    // The database has to be on disk before the window is composed and shown, since the settings
    // name its path as an entry to load.
    qv_test::write(two_bids(), database);
    wired = std::make_unique<WiredWindow>(qv_window_test::settings_checking({database.string()}));
    if (before_window) before_window(*wired);
    window = &wired->show();
    // The rows may come only after events have been processed, so the constructor waits for bid
    // 10. An ASSERT can't be used in a constructor; on a timeout the test is marked as failed but
    // goes on, with bid_row("10") still null.
    EXPECT_TRUE(qv_test::process_events_until([this] { return bid_row("10") != nullptr; }));
  }
  QTreeWidgetItem* bid_row(const std::string& uid) {
    // Rows are looked up afresh on each call, so no pointer is kept across a reload of the tree.
    // The kind is compared as well as the uid, because a row of another kind may carry the same
    // number. The result is null when the bid isn't listed.
    for (QTreeWidgetItem* row : qv_panels_test::rows_in_order(*window->project_view->top_tree)) {
      const qp::ItemInfo info = window->project_view->_get_item_info(row);
      if (info.kind == "bid" && info.uid == uid) return row;
    }
    return nullptr;
  }
  QTreeWidgetItem* page_row(const std::string& uid) {
    // Uses the sidebar's own index from page uid to row instead of walking the tree, and gives
    // null for a page that has no row there.
    const auto found = window->takeoff_sidebar->_page_items.find(uid);
    return found == window->takeoff_sidebar->_page_items.end() ? nullptr : found->second;
  }
  // The bid must be listed: the row goes to the click without a null check.
  void pick_bid(const std::string& uid) { qv_panels_test::click(*window->project_view->top_tree, bid_row(uid)); }
  // The rows have their places on screen only while the "Takeoff" tab is shown.
  void show_takeoff_tab() {
    // Switching the tab alone isn't enough for a click to find its row, so this waits until the
    // tree reports itself visible.
    window->tab_widget->setCurrentWidget(window->takeoff_tab);
    EXPECT_TRUE(qv_test::process_events_until([this] { return window->takeoff_sidebar->tree->isVisible(); }));
  }
  void click_page(QTreeWidgetItem* row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    qv_panels_test::click(*window->takeoff_sidebar->tree, row, modifiers);
  }
  QAction* file_entry(const QString& text) {
    // Titles and entries are matched by their exact text, so renaming a menu entry breaks the
    // lookup.
    for (QAction* title : window->menuBar()->actions()) {
      if (title->text() != "File") continue;
      for (QAction* entry : title->menu()->actions()) {
        if (entry->text() == text) return entry;
      }
    }
    // Marks the test as failed without ending it; callers get null and have to cope with it, as
    // export_enabled and export_entry do.
    ADD_FAILURE() << "no File > " << text.toStdString();
    return nullptr;
  }
  bool export_enabled() {
    // A missing entry counts as disabled, besides the failure that file_entry has recorded.
    QAction* entry = file_entry("Export");
    return entry && entry->isEnabled();
  }
  // An entry of File > Export.
  QAction* export_entry(const QString& text) {
    // Without the submenu the loop runs over an empty list and the result is null, the same as for
    // an unknown text. Callers must check before they trigger the entry.
    QAction* submenu = file_entry("Export");
    for (QAction* entry : submenu ? submenu->menu()->actions() : QList<QAction*>{}) {
      if (entry->text() == text) return entry;
    }
    return nullptr;
  }
  qd::QuarvelAggregate& model() { return *wired->service<qd::QuarvelAggregate>("quarvel_model"); }
  qp::OpenGLMeshViewer& viewer() { return *window->opengl_viewer; }
};

// The visualization service of the composition, watching the named events of this test's own
// companion service, which runs: the monitor starts without its "not available" box.
std::function<void(WiredWindow&)> watching(qv_test::ServiceEvents& takeoff_service) {
  // The companion service is started and put online at once, when the test calls watching(), and
  // so before OpenDatabase builds its window.
  takeoff_service.start();
  takeoff_service.online();
  // The service is captured by reference and must outlive the window that watches it. The tests
  // therefore declare it before their OpenDatabase, which is then destroyed first.
  return [&takeoff_service](WiredWindow& wired) {
    // Registers under the name the composition uses, so whoever asks for "visualization_service"
    // gets this one. Its other dependencies come from the same container, which makes it work on
    // the same model and event bus as the panels; only the named events differ.
    wired.container->register_singleton<qa::VisualizationService>("visualization_service", [&wired, &takeoff_service] {
      auto& c = *wired.container;
      return std::make_shared<qa::VisualizationService>(
          *c.get<qd::QuarvelAggregate>("quarvel_model"), *c.get<qd::ConfigAggregate>("config_model"),
          *c.get<qa::StatisticsQueryService>("statistics_service"),
          *c.get<qd::ProjectDataService>("project_data_service"),
          *c.get<qa::ProjectOperationsService>("project_operations_service"), *c.get<qa::IEventBus>("event_bus"),
          std::make_shared<qi::PosixNamedEvents>(takeoff_service.prefix()));
    });
  };
}

TEST(UIEventCoordinatorWindowTest, PicksInThePanelsReachTheViewerAndTheMenus) {
  OpenDatabase open;
  ASSERT_NE(open.bid_row("10"), nullptr);
  // No page is clicked here. Picking the bid alone has to select page 100, fill the viewer with
  // its 2 meshes and enable the export, as the checks below expect.
  open.pick_bid("10");
  open.show_takeoff_tab();
  EXPECT_EQ(open.window->takeoff_sidebar->current_bid_uid, "10");
  EXPECT_EQ(open.window->takeoff_sidebar->get_selected_page_uids(), std::vector<std::string>{"100"});
  EXPECT_EQ(open.model().page_selection.get_selected_pages(), std::vector<std::string>{"100"});
  EXPECT_EQ(mesh_count(open.viewer()), 2u);
  EXPECT_TRUE(open.export_enabled());

  struct Step {
    const char* name;
    std::vector<std::pair<std::string, Qt::KeyboardModifiers>> clicks;  // "" is the folder row
    std::vector<std::string> selected;
    std::size_t meshes;
  };
  // The model holds only pages with takeoffs: 101 and 102 picked together leave {"101"} and 1
  // mesh, and 102 alone leaves nothing selected. The folder gives the 2 meshes of page 100 plus
  // the 1 of page 101, so 3.
  const std::vector<Step> steps = {
      {"the folder stands for its pages", {{"", Qt::NoModifier}}, {"100", "101"}, 3},
      {"pages picked with Ctrl, one without takeoffs", {{"101", Qt::NoModifier}, {"102", Qt::ControlModifier}},
       {"101"}, 1},
      {"a page without takeoffs alone", {{"102", Qt::NoModifier}}, {}, 0},
  };
  // The folder is taken to be the first top-level row, ahead of the loose page 102.
  QTreeWidgetItem* folder = open.window->takeoff_sidebar->tree->topLevelItem(0);
  // The steps share one window. Each begins with a plain click, which replaces the earlier
  // selection, so no step depends on what the one before left selected.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& [uid, modifiers] : step.clicks) open.click_page(uid.empty() ? folder : open.page_row(uid), modifiers);
    EXPECT_EQ(open.model().page_selection.get_selected_pages(), step.selected);
    EXPECT_EQ(mesh_count(open.viewer()), step.meshes);
    EXPECT_EQ(open.export_enabled(), step.meshes > 0);
  }

  // First a plain click makes page 100 the only selected one; the Ctrl click then toggles it off
  // and leaves an empty selection, which must clear the viewer and disable the export.
  open.click_page(open.page_row("100"));
  ASSERT_EQ(mesh_count(open.viewer()), 2u);
  open.click_page(open.page_row("100"), Qt::ControlModifier);  // deselects it
  EXPECT_TRUE(open.model().page_selection.get_selected_pages().empty());
  EXPECT_EQ(mesh_count(open.viewer()), 0u);
  EXPECT_FALSE(open.export_enabled());
}

TEST(UIEventCoordinatorWindowTest, QuickBidPicksEndOnTheLastOneAndAColourModeChangeRecolours) {
  OpenDatabase open;
  // Six picks in a row, with no wait between them, end on bid 20. The mesh count tells the bids
  // apart: page 200 gives 1 mesh, while a leftover of bid 10 would show the 2 of page 100.
  for (const char* bid : {"10", "20", "10", "20", "10"}) open.pick_bid(bid);
  open.pick_bid("20");
  EXPECT_EQ(open.window->takeoff_sidebar->current_bid_uid, "20");
  EXPECT_EQ(open.model().current_bid_uid, "20");
  EXPECT_EQ(open.model().page_selection.get_selected_pages(), std::vector<std::string>{"200"});
  EXPECT_EQ(mesh_count(open.viewer()), 1u);

  // The inequality below holds only if the paving isn't grey to begin with, so its condition needs
  // a colour with unequal channels.
  const auto before = mesh_colors(open.viewer());
  open.wired->service<qa::PreferencesService>("preferences_service")->set_grayscale_colors();
  // The scene is recoloured without another pick, and the number of meshes stays the same.
  EXPECT_EQ(mesh_count(open.viewer()), 1u);
  const auto after = mesh_colors(open.viewer());
  EXPECT_NE(before, after);
  // Grey means equal red, green and blue; the fourth component is left out of the comparison.
  for (const auto& color : after) EXPECT_TRUE(color[0] == color[1] && color[1] == color[2]) << color[0];
}

TEST(UIEventCoordinatorWindowTest, ABidOfADatabaseRemovedAfterLoadingGivesItsBoxAndNothingToExport) {
  OpenDatabase open;
  open.pick_bid("10");
  ASSERT_TRUE(open.export_enabled());
  // The file goes away after its bids were listed, so the row of bid 20 can still be clicked and
  // it is the loading of the bid that fails.
  fs::remove(open.database);
  // The log and the boxes are captured from here on, after the set-up, so they hold what the
  // second pick causes and nothing from the first.
  qs::LogCapture log;
  qv_test::ModalBoxes boxes;
  open.pick_bid("20");
  // An ASSERT, because the lines below index the first box.
  ASSERT_TRUE(qv_test::process_events_until([&] { return !boxes.shown().empty(); })) << "waited for the box";
  EXPECT_EQ(boxes.shown()[0].title, "Error Loading Bid");
  const std::string head = "Failed to load bid from " + open.database.string() + ":\n";
  const std::string text = boxes.shown()[0].text.toStdString();
  // This must stop the test on a mismatch: substr below throws when the text is shorter than the
  // head.
  ASSERT_TRUE(text.starts_with(head)) << text;
  EXPECT_EQ(boxes.shown()[0].text_format, Qt::PlainText);
  // The log names the bid as well as the database, with the reader's reason that the box shows.
  const std::string reason = text.substr(head.size());
  EXPECT_FALSE(reason.empty());
  // Comparing the whole list also proves that the failure is logged once, with no second error
  // line beside it.
  EXPECT_EQ(error_lines(log), std::vector<std::string>{"ERROR " + std::string(qp::UIEventCoordinator::LOGGER_NAME) +
                                                       ": Error loading bid 20 from " + open.database.string() +
                                                       ": " + reason});
  // The failed pick of bid 20 doesn't fall back to bid 10: the sidebar has no current bid, the
  // viewer is emptied and the export is disabled.
  EXPECT_FALSE(open.window->takeoff_sidebar->current_bid_uid);
  EXPECT_FALSE(open.export_enabled());
  EXPECT_EQ(mesh_count(open.viewer()), 0u);
}

// The visualization service reports its trouble by raising; a wiring fault that the visualization
// meets at the double-click stands in for any such error. It reaches the user and the log with its
// own text, the orchestrator adds no failure line of its own, and the next double-click shows.
TEST(UIEventCoordinatorWindowTest, AVisualizationThatRaisesIsReportedWithItsTextAndTheNextOneRuns) {
  OpenDatabase open;
  open.pick_bid("10");
  open.show_takeoff_tab();
  // Held here so that the very same instance can be put back for the second double-click.
  const auto service = open.wired->service<qa::VisualizationService>("visualization_service");
  // An int under the service's name makes a lookup for a VisualizationService raise the text
  // expected below. It is put in place after the pick, so that only the double-click meets it.
  open.wired->container->register_instance("visualization_service", std::make_shared<int>(0));
  qs::LogCapture log;
  qv_test::ModalBoxes boxes;
  qv_panels_test::double_click(*open.window->takeoff_sidebar->tree, open.page_row("101"));

  const std::string reason = "Service 'visualization_service' is registered with another type";
  // There is no wait: the box has been shown by the time the double-click returns.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].title, "Unexpected Error");
  EXPECT_EQ(boxes.shown()[0].text.toStdString(), "An unexpected error occurred:\n" + reason);
  EXPECT_EQ(error_lines(log),
            std::vector<std::string>{"ERROR " + std::string(qp::TakeoffSidebar::LOGGER_NAME) +
                                     ": Unexpected error in TakeoffSidebar._on_page_double_click: " + reason});

  // With the real service back under its name, the next double-click must work without a restart
  // of the window.
  open.wired->container->register_instance("visualization_service", service);
  // Only the log is cleared. The boxes keep counting, so a size of 1 below means that the second
  // double-click added none.
  log.clear();
  qv_panels_test::double_click(*open.window->takeoff_sidebar->tree, open.page_row("100"));
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_TRUE(error_lines(log).empty()) << testing::PrintToString(error_lines(log));
  const std::vector<std::string> lines = log.lines();
  // Searched for among all lines, since other records may stand before and after it.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "DEBUG quarvel_visualizer.Orchestrators.Visualization: Visualization started successfully"),
            lines.end());
  EXPECT_EQ(mesh_count(open.viewer()), 2u);
}

TEST(UIEventCoordinatorWindowTest, LoadsOfDatabasesGoneBadAfterListingShowTheDriversText) {
  OpenDatabase open;
  // Never written, so this path has no file. The tags in its name matter for the Qt::PlainText
  // check below: as rich text they would vanish from the message and the user would read a
  // different path.
  const fs::path removed = open.dir / "Removed <b>Job</b>.mdb";
  const fs::path junk = open.dir / "Junk.mdb";
  // This one exists but holds 4096 times the letter x, which is no database. The two paths cover a
  // file that can't be found and one that can't be read as a database.
  qv_test::write_file(junk, std::string(4096, 'x'));
  qv_test::ModalBoxes boxes;
  // The handler is called with the paths directly, past the open dialog. The failure of the first
  // path must not keep the second from being tried.
  open.window->handlers.file_ops->_load_specific_files({removed.string(), junk.string()});
  // The change monitor may have its own box up meanwhile; only the load boxes count here.
  std::vector<qv_test::ShownBox> loads;
  std::copy_if(boxes.shown().begin(), boxes.shown().end(), std::back_inserter(loads),
               [](const qv_test::ShownBox& box) { return box.title == "Error Loading File"; });
  // Has to stop the test on a mismatch, as the loop indexes both boxes. They are expected in the
  // order in which the paths were passed.
  ASSERT_EQ(loads.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string path = (i == 0 ? removed : junk).string();
    EXPECT_EQ(loads[i].icon, QMessageBox::Warning);
    EXPECT_EQ(loads[i].text_format, Qt::PlainText);
    const QString head = QString::fromStdString("Failed to load " + path + ":\n");
    EXPECT_TRUE(loads[i].text.startsWith(head)) << loads[i].text.toStdString();
    // The text must go on after the head, that is, carry some reason; its wording isn't fixed
    // here.
    EXPECT_GT(loads[i].text.size(), head.size()) << "no reason after the line break";
  }
  // The database that was open stays open and shown.
  EXPECT_NE(open.bid_row("10"), nullptr);
}

TEST(UIEventCoordinatorWindowTest, ARefreshOfADatabaseOverwrittenWithJunkShowsRefreshFailed) {
  OpenDatabase open;
  // Overwritten only after the window has loaded it, so the refresh is the first to read the junk.
  qv_test::write_file(open.database, std::string(8192, 'x'));
  std::vector<std::string> announced;
  // Subscribed after the first load, so `announced` would hold only what the refresh publishes. A
  // failed refresh must publish no FILE_LOADED.
  open.wired->service<qa::IEventBus>("event_bus")->subscribe<qi::AppEvents::FILE_LOADED>(
      [&](const qi::FileLoadedEvent& event) { announced.push_back(event.file_path); });
  qv_test::ModalBoxes boxes;
  open.window->handlers.file_ops->refresh_database();
  std::vector<qv_test::ShownBox> refreshes;
  // Picked out by title, so that a box from elsewhere doesn't upset the count.
  std::copy_if(boxes.shown().begin(), boxes.shown().end(), std::back_inserter(refreshes),
               [](const qv_test::ShownBox& box) { return box.title == "Refresh Failed"; });
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(refreshes[0].text.startsWith("Failed to refresh database:\n")) << refreshes[0].text.toStdString();
  EXPECT_TRUE(announced.empty());
}

// A Close with nothing to close says so; one that fails names the database it was asked to close.
TEST(UIEventCoordinatorWindowTest, ACloseThatCannotBeDoneSaysWhy) {
  struct Case {
    const char* name;
    bool close_first;                        // the loaded database closed before the Close
    std::optional<std::string> selection;    // the database row selected in the Bids tree
    const char* title;
    QMessageBox::Icon icon;
    std::string text;
    std::vector<std::string> errors;  // logged at ERROR
  };
  // The second case needs a path that isn't loaded while a database is; its tags check that the
  // box shows the path as plain text.
  const std::vector<Case> cases = {
      {"nothing loaded", true, std::nullopt, "No File Loaded", QMessageBox::Information,
       "There is no file currently loaded.", {}},
      {"a selected database that is not loaded", false, "/gone/Other <i>Job</i>.mdb", "Close Failed",
       QMessageBox::Critical, "Failed to close database:\n/gone/Other <i>Job</i>.mdb",
       {"ERROR quarvel_visualizer.Orchestrators.File: Failed to unload file: Failed to unload file"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OpenDatabase open;
    if (test.close_first) {
      // This Close is preparation and must succeed. It runs before the log and the boxes are
      // captured, so nothing it reports counts in the checks below.
      open.window->ui_state_manager->selected_file_path = open.database.string();
      open.window->handlers.file_ops->unload_file();
      ASSERT_EQ(open.bid_row("10"), nullptr);
    }
    // Set directly in the state manager, since a database that isn't loaded has no row to click.
    open.window->ui_state_manager->selected_file_path = test.selection;
    qs::LogCapture log;
    qv_test::ModalBoxes boxes;
    open.window->handlers.file_ops->unload_file();
    // Compared as a whole list: the case with nothing loaded must log no error at all.
    EXPECT_EQ(error_lines(log), test.errors);
    std::vector<qv_test::ShownBox> closes;
    std::copy_if(boxes.shown().begin(), boxes.shown().end(), std::back_inserter(closes),
                 [&](const qv_test::ShownBox& box) { return box.title == test.title; });
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].icon, test.icon);
    EXPECT_EQ(closes[0].text_format, Qt::PlainText);
    EXPECT_EQ(closes[0].text.toStdString(), test.text);
    // A failed Close leaves the loaded database where it was.
    if (!test.close_first) {
      EXPECT_NE(open.bid_row("10"), nullptr);
    }
  }
}

TEST(UIEventCoordinatorWindowTest, ACloseStaysDoneAfterAPreferenceChangeAndTheNextStartOpensNothing) {
  OpenDatabase open;
  open.window->handlers.file_ops->unload_file();
  EXPECT_EQ(open.bid_row("10"), nullptr);
  // A preference change stores the settings again. This guards against that store writing back the
  // entry as still checked.
  open.wired->service<qa::PreferencesService>("preferences_service")->set_grayscale_colors();
  const json settings = open.wired->settings();
  // The closed database stays listed, merely unchecked. The size is asserted because the next line
  // indexes the first entry.
  ASSERT_EQ(settings["file_entries"].size(), 1u);
  EXPECT_EQ(settings["file_entries"][0]["is_checked"], false);
  EXPECT_EQ(settings["color_mode"], "Solid Grayscale");

  // The first window is released before the second is built. From here on open.window is dangling
  // and must not be used.
  open.wired->window.reset();
  // The next start gets the settings just read, so its list holds one unchecked entry and nothing
  // may be loaded from it.
  WiredWindow next(settings);
  qp::MainWindow& window = next.show();
  EXPECT_TRUE(next.controller->load_files_from_config().empty());
  EXPECT_EQ(window.project_view->top_tree->topLevelItemCount(), 0);
}

TEST(UIEventCoordinatorWindowTest, ACommitInTheTakeoffApplicationRedrawsTheSceneFromTheNewData) {
  // Declared before `open` so that it is destroyed after the window that watches its events.
  qv_test::ServiceEvents takeoff_service;
  OpenDatabase open(watching(takeoff_service));
  open.pick_bid("20");
  ASSERT_EQ(mesh_count(open.viewer()), 1u);

  qv_test::TakeoffTables rewritten = two_bids();
  // One more slab on page 200 with the same condition, which takes the page from 1 mesh to 2. The
  // count alone shows that the new data was read.
  rewritten.takeoffs.push_back({511, 20, 410, "200", "400;0;500;0;500;100;400;100", 0, -1, 0});
  qv_test::write(rewritten, open.database);
  // The commit is signalled only after the file is rewritten; the other way round the reaction
  // could read the old takeoffs.
  takeoff_service.commit();
  // The reaction refuses to touch the viewer off the GUI thread: a redrawn scene shows it ran there.
  EXPECT_TRUE(qv_test::process_events_until([&] { return mesh_count(open.viewer()) == 2; }));
  // The redraw keeps the user's page selection.
  EXPECT_EQ(open.model().page_selection.get_selected_pages(), std::vector<std::string>{"200"});
  takeoff_service.stop();
}

// For its lifetime, answers each modal dialog with `answer` and closes every message box with its
// button, keeping the boxes' titles and texts; each from a timer inside the dialog's own loop.
class DialogAnswers {
 public:
  explicit DialogAnswers(std::function<void(QDialog& dialog)> answer) : answer_(std::move(answer)) {
    // The timer is a member, so it goes with this object and no tick can reach a dead `this`. When
    // no modal widget is up, both casts give null and the tick does nothing.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      // Message boxes are tested first because QMessageBox is itself a QDialog; in the other order
      // they would go to `answer`.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        boxes.push_back(box->windowTitle() + ": " + box->text());
        // Each box must have an Ok button, as the result of button() isn't checked.
        box->button(QMessageBox::Ok)->click();
      } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        // Called on every tick while the dialog is up, so `answer` should end the dialog on its
        // first call.
        answer_(*dialog);
      }
    });
    // An interval of 0 makes the timer fire whenever the running event loop has nothing else to
    // do, which includes the loop of a modal dialog that holds up the test's own code.
    timer_.start(0);
  }
  std::vector<QString> boxes;

 private:
  std::function<void(QDialog&)> answer_;
  QTimer timer_;
};

std::function<void(QDialog&)> save_as(const fs::path& path) {
  // The path is captured as a string of its own, so the function stays valid after `path` is gone.
  return [file = QString::fromStdString(path.string())](QDialog& dialog) {
    // A cast of a reference throws if another kind of dialog comes up, instead of passing it over.
    auto& save = dynamic_cast<QFileDialog&>(dialog);
    save.selectFile(file);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(&save, "accept");
  };
}

TEST(UIEventCoordinatorWindowTest, TheFourExportCommandsWriteFilesTheirOutsideReadersRead) {
  qv_test::ServiceEvents takeoff_service;
  OpenDatabase open(watching(takeoff_service));
  // The pick selects page 100 alone, which is why each export reports 1 page although the bid has
  // three.
  open.pick_bid("10");
  ASSERT_TRUE(open.export_enabled());
  struct Case {
    const char* entry;
    const char* file;
    std::string reader;  // a command that exits with 0 when it reads the file
  };
  // Each reader gets the path as its last argument: sys.argv[1] for the Python line, the file to
  // search for grep. The assert in the Python line turns an empty drawing into a non-zero exit
  // code.
  const std::vector<Case> cases = {
      {"To .obj File", "offices.obj", "assimp info"},
      {"To .fbx File", "offices.fbx", "assimp info"},
      {"To .dxf File", "offices.dxf",
       "/usr/bin/python3 -c 'import sys, ezdxf; d = ezdxf.readfile(sys.argv[1]); assert len(d.modelspace()) > 0'"},
      {"To .html File", "offices.html", "grep -q Plotly.newPlot"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.entry);
    const fs::path path = open.dir / test.file;
    // A new object for each command, so its boxes start empty and the count of 1 belongs to this
    // export alone.
    DialogAnswers answer(save_as(path));
    QAction* entry = open.export_entry(test.entry);
    ASSERT_NE(entry, nullptr);
    // Returns only after the file dialog and the closing box have been answered, so the checks
    // need no wait.
    entry->trigger();
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0].toStdString(), "Export Complete: Successfully exported 1 page(s) to " + path.string());
    const auto read = qv_test::run_command(test.reader + " " + qv_test::shell_quote(path.string()));
    EXPECT_EQ(read.exit_code, 0) << read.output << read.errors;
  }
}

TEST(UIEventCoordinatorWindowTest, AReactionCalledOffTheGuiThreadLogsTheFaultAndTouchesNothing) {
  OpenDatabase open;
  open.pick_bid("20");
  ASSERT_EQ(mesh_count(open.viewer()), 1u);
  quarvel_visualizer::support::LogCapture capture;
  // The event is published on the worker, and the coordinator's handler is expected to notice that
  // it runs there. It must log the fault and return without touching the viewer.
  std::thread worker([&open] {
    open.wired->service<qa::IEventBus>("event_bus")->publish<qi::AppEvents::NATIVE_SCENE_UPDATED>(nullptr);
  });
  // Joined before the checks, so the handler has finished and its message is in the capture.
  worker.join();
  EXPECT_EQ(mesh_count(open.viewer()), 1u);
  const std::vector<std::string> errors = capture.messages(quarvel_visualizer::support::LogLevel::ERROR);
  EXPECT_NE(std::find(errors.begin(), errors.end(), "_on_native_scene_updated called off the GUI thread; ignored"),
            errors.end());
}

TEST(UIEventCoordinatorWindowTest, CleanupReleasesEverythingAndMayBeRepeated) {
  OpenDatabase open;
  open.pick_bid("10");
  qp::UIEventCoordinator& coordinator = *open.window->handlers.ui_event;
  quarvel_visualizer::support::LogCapture capture;
  // The first call drops the subscriptions and the second finds none left, hence the 5 and the 0
  // below. The 5 has to follow when the coordinator gains or loses a subscription.
  coordinator.cleanup();
  coordinator.cleanup();
  const std::vector<std::string> info = capture.messages(quarvel_visualizer::support::LogLevel::INFO);
  EXPECT_NE(std::find(info.begin(), info.end(), "Cleaning up 5 event subscriptions"), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "Cleaning up 0 event subscriptions"), info.end());
  EXPECT_EQ(std::count(info.begin(), info.end(), "UIEventCoordinator cleanup complete"), 2);
  EXPECT_FALSE(coordinator._bid_data_cache);
  EXPECT_EQ(coordinator.opengl_viewer, nullptr);
  // The panels keep their callbacks; they reach a coordinator that does nothing any more.
  coordinator.handle_bid_selection("20");
  // Bid 20 and page 200 exist in the database, so a coordinator still at work would switch to
  // them. The model staying on bid 10 shows that the calls had no effect.
  coordinator.handle_page_selection({"200"});
  EXPECT_EQ(open.model().current_bid_uid, "10");
}

}  // namespace

namespace {

// The paths of the databases the model holds, in its order.
std::vector<std::string> loaded_paths(qd::QuarvelAggregate& model) {
  std::vector<std::string> paths;
  // Both the hierarchy and its list of files may be null; either way the result is empty, the same
  // as with no database loaded.
  const qd::MergedHierarchyPtr hierarchy = model.hierarchy_manager.data();
  if (hierarchy && hierarchy->loaded_files) {
    for (const auto& entry : *hierarchy->loaded_files) paths.push_back(entry.file_path);
  }
  return paths;
}

TEST(UIEventCoordinatorWindowTest, OpenUnloadsStoresAndLoadsWhatTheDialogsCheckMarksSay) {
  using Entries = std::vector<std::pair<std::string, bool>>;
  struct Case {
    const char* name;
    // The dialog's list when it ends, over the settings' one checked entry "a". The names a, b,
    // c stand for databases, "gone" for a path with no file, "junk" for a file that is no
    // database.
    Entries answer;
    bool cancelled;  // the user edits the list, then cancels
    std::vector<std::string> loaded_after;
    std::vector<std::string> announced;  // FILE_LOADED, in order
    int error_boxes;
    std::size_t stored_entries;
  };
  // In the duplicate case "b" is loaded and announced once, yet both of its entries are stored: 1
  // + 2 = 3. In the last case "gone" and "junk" give one box each and still stay in the list, so 4
  // entries are stored while only "c" is announced. A database that was already loaded is never
  // announced again.
  const std::vector<Case> cases = {
      {"cancel after unchecking a and adding b", {{"a", false}, {"b", true}}, true, {"a"}, {}, 0, 1},
      {"unchecked then checked again", {{"a", true}}, false, {"a"}, {}, 0, 1},
      {"the checked entry removed", {}, false, {}, {}, 0, 0},
      {"a new path listed twice", {{"a", true}, {"b", true}, {"b", true}}, false, {"a", "b"}, {"b"}, 0, 3},
      {"two of three new ones failing", {{"a", true}, {"gone", true}, {"junk", true}, {"c", true}}, false, {"a", "c"},
       {"c"}, 2, 4},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    OpenDatabase open;
    // "a" is the database the window already holds; the other names become files beside it. No
    // file is written for "gone".
    const auto path_of = [&open](const std::string& name) {
      return name == "a" ? open.database.string() : (open.dir / (name + ".mdb")).string();
    };
    qv_test::write(qv_window_test::job(30, "Bravo"), path_of("b"));
    qv_test::write(qv_window_test::job(40, "Charlie"), path_of("c"));
    qv_test::write_file(path_of("junk"), std::string(4096, 'x'));
    std::vector<std::string> announced;
    // Subscribed once "a" is loaded, so only the loads that follow the dialog are recorded.
    open.wired->service<qa::IEventBus>("event_bus")->subscribe<qi::AppEvents::FILE_LOADED>(
        [&](const qi::FileLoadedEvent& event) { announced.push_back(event.file_path); });
    // The settings as the program never writes them, on one line: any store shows in the bytes.
    const std::string settings_before = open.wired->settings().dump();
    qv_test::write_file(open.wired->settings_file(), settings_before);

    DialogAnswers answers([&](QDialog& dialog) {
      auto& files = dynamic_cast<qp::OpenFilesDialog&>(dialog);
      // The dialog's list is replaced whole, standing for the edits a user makes, and then ended
      // either by cancelling or by its button.
      files.file_entries.clear();
      for (const auto& [name, checked] : test.answer) files.file_entries.push_back({path_of(name), checked});
      if (test.cancelled) {
        files.reject();
      } else {
        files.close_button->click();
      }
    });
    // Returns after the dialog has been answered from the timer and the loads are done.
    open.window->handlers.file_ops->open_files();

    std::vector<std::string> loaded_after, expected_announced;
    for (const std::string& name : test.loaded_after) loaded_after.push_back(path_of(name));
    for (const std::string& name : test.announced) expected_announced.push_back(path_of(name));
    std::vector<std::string> loaded = loaded_paths(open.model());
    // The set of loaded databases is what counts, so both lists are sorted. The announcements are
    // compared unsorted, since their order is part of the case.
    std::sort(loaded.begin(), loaded.end());
    std::sort(loaded_after.begin(), loaded_after.end());
    EXPECT_EQ(loaded, loaded_after);
    EXPECT_EQ(announced, expected_announced);
    EXPECT_EQ(std::count_if(answers.boxes.begin(), answers.boxes.end(),
                            [](const QString& box) { return box.startsWith("Error Loading File: "); }),
              test.error_boxes);
    EXPECT_EQ(open.wired->settings()["file_entries"].size(), test.stored_entries);
    // Both sides are booleans: the bytes must be equal after a cancel and different otherwise.
    // Even the case that ends with the same list differs, because a store lays the file out in
    // another way than the single line written above.
    EXPECT_EQ(qv_test::read_file(open.wired->settings_file()) == settings_before, test.cancelled)
        << "the settings file is written again unless the dialog was cancelled";
    if (test.cancelled) {
      // The file alone wouldn't show an edit that reached the settings in memory and would be
      // stored later. After a cancel they must still hold "a", checked, and no "b".
      const auto& held = open.wired->service<qd::ConfigAggregate>("config_model")->config().file_entries;
      ASSERT_EQ(held.size(), 1u) << "the settings hold the list read from the file";
      EXPECT_EQ(held[0].file_path, open.database.string());
      EXPECT_TRUE(held[0].is_checked);
    }
  }
}

}  // namespace
