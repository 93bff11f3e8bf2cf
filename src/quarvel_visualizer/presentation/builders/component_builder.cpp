/*
 * Assembles the main window's widgets from the outside in and returns raw pointers to the ones the
 * window goes on using. Page and bid choices leave the project tree and the sidebar through
 * lambdas that forward to the one event coordinator, so neither panel needs to know the other. The
 * menu bar comes from a separate call, which splits ownership: the window gets the bar, the caller
 * gets the controller behind it.
 */
#include "quarvel_visualizer/presentation/builders/component_builder.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/status_panel.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"
#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"

namespace quarvel_visualizer::presentation {

namespace {

// A lower bound only: the layout may give the sidebar more, but does not squeeze it below this
// when the window narrows.
constexpr int SIDEBAR_MINIMUM_WIDTH = 260;

}  // namespace

ComponentBundle ComponentBuilder::build_components(application::AppController& app_controller,
                                                   UIStateManager& /*ui_state_manager*/,
                                                   UIEventCoordinator& ui_event_handler) {
  auto* central_widget = new QWidget();
  auto* central_layout = new QVBoxLayout(central_widget);
  central_layout->setContentsMargins(STANDARD_PADDING);
  central_layout->setSpacing(RELAXED_SPACING);

  auto* tab_widget = new QTabWidget(central_widget);

  // Made without a parent; addTab below moves it into the tab widget, which owns it from then on.
  auto* bids_tab = new QWidget();
  auto* bids_layout = new QVBoxLayout(bids_tab);
  bids_layout->setContentsMargins(NO_MARGINS);
  // Spacing is one number while the padding is a set of four margins, so its left margin serves as
  // the gap.
  bids_layout->setSpacing(STANDARD_PADDING.left());

  // Each lambda below copies this pointer, so the callbacks outlast this function and depend only
  // on the coordinator itself.
  UIEventCoordinator* coordinator = &ui_event_handler;
  // This callback and the next go to both the project tree and the sidebar, so a page picked in
  // either runs the same handler.
  const PageUidsCallback on_page_selection = [coordinator](const std::vector<std::string>& page_uids) {
    coordinator->handle_page_selection(page_uids);
  };
  const PageUidsCallback on_page_double_click = [coordinator](const std::vector<std::string>& page_uids) {
    coordinator->handle_page_double_click(page_uids);
  };
  const auto event_bus = app_controller.get_service<application::IEventBus>("event_bus");
  auto* project_view = new ProjectView(
      bids_tab, *event_bus,
      [coordinator](const std::string& bid_uid, const std::optional<std::string>& file_path,
                    const std::optional<std::string>& file_type) {
        coordinator->handle_bid_selection(bid_uid, file_path, file_type);
      },
      on_page_selection, on_page_double_click);
  bids_layout->addWidget(project_view);
  tab_widget->addTab(bids_tab, QStringLiteral("Bids"));

  auto* takeoff_tab = new QWidget();
  auto* takeoff_layout = new QHBoxLayout(takeoff_tab);
  takeoff_layout->setContentsMargins(NO_MARGINS);
  takeoff_layout->setSpacing(RELAXED_SPACING);

  auto* sidebar = new TakeoffSidebar(takeoff_tab, on_page_selection, on_page_double_click);
  sidebar->setMinimumWidth(SIDEBAR_MINIMUM_WIDTH);

  auto* viewer_frame = new QFrame(takeoff_tab);
  viewer_frame->setFrameShape(QFrame::StyledPanel);
  auto* viewer_layout = new QVBoxLayout(viewer_frame);
  viewer_layout->setContentsMargins(NO_MARGINS);
  viewer_layout->setSpacing(NO_SPACING);

  auto* canvas = new OpenGLMeshViewer(viewer_frame);
  canvas->setContentsMargins(NO_MARGINS);
  viewer_layout->addWidget(canvas);

  takeoff_layout->addWidget(sidebar);
  // Stretch 1 against the sidebar's default 0 sends the extra width to the viewer when the window
  // grows.
  takeoff_layout->addWidget(viewer_frame, 1);
  tab_widget->addTab(takeoff_tab, QStringLiteral("Takeoff"));

  central_layout->addWidget(tab_widget);

  auto* status_panel = new StatusPanel(central_widget);

  // Filled by position, in the order of ComponentBundle's fields. The central widget and the
  // takeoff tab have the same type, so swapping those two would still compile.
  return {central_widget, tab_widget, takeoff_tab, project_view, sidebar, canvas, status_panel};
}

std::unique_ptr<MenuController> ComponentBuilder::create_menu(application::PreferencesService& preferences_service,
                                                              UIStateManager& ui_state_manager,
                                                              WindowHandlers& handlers,
                                                              application::AppController& app_controller) {
  auto controller =
      std::make_unique<MenuController>(window, preferences_service, ui_state_manager, handlers, app_controller);
  QMenuBar* menu_bar = controller->create_menu();
  // The window takes ownership of the bar here, and a bar installed earlier is deleted.
  window.setMenuBar(menu_bar);
  return controller;
}

}  // namespace quarvel_visualizer::presentation
