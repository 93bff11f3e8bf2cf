// A Close that cannot be done, in the real main window over the program's composition and a real
// database read through unixODBC and our driver: the settings file cannot be written, so the
// database stays loaded, and the Bids tree that still lists it still works for it.

#include <gtest/gtest.h>

#include <QAction>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "presentation/components/panel_helpers.hpp"
#include "presentation/modal_boxes.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"

namespace {

namespace fs = std::filesystem;
namespace qp = quarvel_visualizer::presentation;
using qv_window_test::WiredWindow;

std::size_t mesh_count(const qp::OpenGLMeshViewer& viewer) {
  return (viewer._opaque_meshes ? viewer._opaque_meshes->size() : 0) +
         (viewer._transparent_meshes ? viewer._transparent_meshes->size() : 0);
}

std::size_t boxes_titled(const qv_test::ModalBoxes& boxes, const QString& title) {
  return std::count_if(boxes.shown().begin(), boxes.shown().end(),
                       [&title](const qv_test::ShownBox& box) { return box.title == title; });
}

// One database in the settings, reloaded and listed in the Bids tree on screen: bid 10 with page
// 100 (a slab and a wall).
struct ShownDatabase {
  qv_test::TempDir dir;
  std::string database = (dir / "Harbor Job.mdb").string();
  std::unique_ptr<WiredWindow> wired;
  qp::MainWindow* window = nullptr;

  ShownDatabase() {
    qv_test::write(qv_window_test::job(10, "Harbor Offices"), database);
    wired = std::make_unique<WiredWindow>(qv_window_test::settings_checking({database}));
    window = &wired->show();
    EXPECT_TRUE(qv_test::process_events_until([this] { return row("bid", "10") != nullptr; }));
  }
  QTreeWidgetItem* row(const std::string& kind, const std::string& uid) {
    for (QTreeWidgetItem* row : qv_panels_test::rows_in_order(*window->project_view->top_tree)) {
      const qp::ItemInfo info = window->project_view->_get_item_info(row);
      if (info.kind == kind && info.uid == uid) return row;
    }
    return nullptr;
  }
  // Clicks the row in the Bids tab, as the user does.
  void click(const std::string& kind, const std::string& uid) {
    window->tab_widget->setCurrentIndex(0);
    QTreeWidgetItem* found = row(kind, uid);
    ASSERT_NE(found, nullptr) << kind << " " << uid;
    qv_panels_test::click(*window->project_view->top_tree, found);
  }
  // The File menu's command, with the database row selected as the menu asks.
  void on_database(const std::string& command) {
    ASSERT_NO_FATAL_FAILURE(click("file_root", database));
    QAction* action = window->menu_controller->_actions.at(command);
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
  }
};

TEST(FailedClose, LeavesTheDatabaseListedLoadedAndUsable) {
  ShownDatabase shown;
  const std::string settings = qv_test::read_file(shown.wired->settings_file());
  // As on a full disk: no write gets through, for root as well.
  std::optional<qv_test::FilesCannotGrow> full_disk(std::in_place);
  qv_test::ModalBoxes boxes;

  ASSERT_NO_FATAL_FAILURE(shown.on_database("unload_file"));
  EXPECT_EQ(boxes_titled(boxes, "Close Failed"), 1u);
  EXPECT_NE(shown.row("bid", "10"), nullptr);
  EXPECT_EQ(qv_test::read_file(shown.wired->settings_file()), settings);

  // Its bid still opens and draws.
  ASSERT_NO_FATAL_FAILURE(shown.click("bid", "10"));
  shown.window->tab_widget->setCurrentWidget(shown.window->takeoff_tab);
  EXPECT_TRUE(qv_test::process_events_until([&] { return shown.window->opengl_viewer->isVisible(); }));
  EXPECT_EQ(shown.window->takeoff_sidebar->current_bid_uid, "10");
  EXPECT_EQ(mesh_count(*shown.window->opengl_viewer), 2u);

  // It still refreshes.
  ASSERT_NO_FATAL_FAILURE(shown.on_database("refresh_database"));
  EXPECT_EQ(boxes_titled(boxes, "Refresh Failed"), 0u);
  EXPECT_NE(shown.row("bid", "10"), nullptr);
  EXPECT_EQ(boxes_titled(boxes, "Error Loading Bid"), 0u);
  EXPECT_EQ(boxes_titled(boxes, "Close Failed"), 1u);

  // Once the settings can be written, the Close is done and the tree follows.
  full_disk.reset();
  ASSERT_NO_FATAL_FAILURE(shown.on_database("unload_file"));
  EXPECT_EQ(shown.row("bid", "10"), nullptr);
  EXPECT_EQ(shown.wired->settings()["file_entries"][0]["is_checked"], false);
  EXPECT_EQ(boxes_titled(boxes, "Close Failed"), 1u);
}

}  // namespace
