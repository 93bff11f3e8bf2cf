// The main window over the program's own composition: what construction builds, the start-up
// reload, the menus reaching the real handlers and services through the user's mouse, failures
// that must not end the program, the shutdown, and the update check with its worker.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/local_http_server.hpp"
#include "presentation/menu_clicks.hpp"
#include "presentation/modal_boxes.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/services/update_check_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/infrastructure/monitoring/transaction_monitor.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/status_panel.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"
#include "quarvel_visualizer/presentation/dialogs/update_dialog.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;
using qv_window_test::job;
using qv_window_test::json;
using qv_window_test::settings_checking;
using qv_window_test::WiredWindow;
using testing::Contains;
using testing::Not;
using Texts = std::vector<std::string>;

namespace {

// Copies the recorded titles in the order the boxes appeared, as std::string, so that a whole
// sequence can be compared with a Texts list and a missing, extra or reordered box fails the test.
std::vector<std::string> titles_of(const qv_test::ModalBoxes& boxes) {
  std::vector<std::string> titles;
  for (const qv_test::ShownBox& box : boxes.shown()) titles.push_back(box.title.toStdString());
  return titles;
}

// The first two columns of every row (a bid row shows its number, then its name).
std::vector<std::string> row_texts(QTreeWidget& tree) {
  // The list is flat: each row adds two entries, so a tree of three rows gives six strings and an
  // empty tree gives none. Tests look for a name anywhere in it.
  std::vector<std::string> rows;
  // The iterator goes depth first into child rows as well, whether or not their parent is
  // expanded, so bids below a file or folder row are found without opening it.
  for (QTreeWidgetItemIterator row(&tree); *row; ++row)
    for (int column = 0; column < 2; ++column) rows.push_back((*row)->text(column).toStdString());
  return rows;
}

// Counts lines equal to `line` as a whole; a longer line that merely contains it does not count.
// Comparing the result with 1 checks both that a message came and that it was not repeated.
int count_of(const Texts& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// The events of the bus that these tests follow, one line each, in order.
struct BusLog {
  Texts lines;
  // The handlers capture `this`, so the log has to stay at one address while the bus can publish.
  // Tests create it before showing the window, so events published during construction are
  // recorded too.
  explicit BusLog(qa::IEventBus& bus) {
    bus.subscribe<qi::AppEvents::APPLICATION_QUIT_REQUESTED>(
        [this](const qi::ApplicationQuitRequestedEvent&) { lines.push_back("APPLICATION_QUIT_REQUESTED"); });
    bus.subscribe<qi::AppEvents::PREFERENCES_UPDATED>([this](const qi::PreferencesUpdatedEvent& e) {
      const auto* text = std::get_if<std::string>(&e.value);
      // The value is a variant: a string is written as it is, otherwise it must hold a bool, as
      // std::get throws for another alternative. Setting color_mode to "QUARVEL" gives
      // "PREFERENCES_UPDATED color_mode QUARVEL".
      lines.push_back("PREFERENCES_UPDATED " + e.setting + " " + (text ? *text : std::get<bool>(e.value) ? "true" : "false"));
    });
  }
};

TEST(MainWindow, IsBuiltOverTheRealControllerWithItsTabsAndContainer) {
  WiredWindow wired;
  // The capture starts before the window is made because the message counted at the end of this
  // test is logged during construction.
  qs::LogCapture log;
  qp::MainWindow& window = wired.open();

  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "QUARVEL 3D Visualizer");
  EXPECT_EQ(window.size(), QSize(854, 480));
  EXPECT_EQ(window.minimumSize(), QSize(854, 480));
  // Asks for sizes rather than isNull(): an icon made from a file that cannot be read is not null,
  // but it offers no sizes.
  EXPECT_FALSE(window.windowIcon().availableSizes().isEmpty());
  EXPECT_EQ(window.menuBar(), window.menu_controller->menu_bar);

  QLayout* container = window.centralWidget()->layout();
  ASSERT_EQ(container->count(), 2);
  // The tab widget sits one level deeper than the status panel: its parent is the container's
  // first item, while the panel is itself the second.
  EXPECT_EQ(container->itemAt(0)->widget(), window.tab_widget->parentWidget());
  EXPECT_EQ(container->itemAt(1)->widget(), window.status_panel);
  EXPECT_EQ(container->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(container->spacing(), 0);

  ASSERT_EQ(window.tab_widget->count(), 2);
  EXPECT_EQ(window.tab_widget->tabText(0), "Bids");
  EXPECT_EQ(window.tab_widget->tabText(1), "Takeoff");
  EXPECT_EQ(window.tab_widget->currentIndex(), 0);
  EXPECT_EQ(window.tab_widget->widget(1), window.takeoff_tab);
  EXPECT_EQ(window.handlers.ui_event->takeoff_sidebar, window.takeoff_sidebar);
  EXPECT_EQ(window.handlers.ui_event->opengl_viewer, window.opengl_viewer);
  EXPECT_EQ(count_of(log.messages(qs::LogLevel::INFO), "Update check service not available; skipping automatic check"), 1);
}

// The update check is optional: whatever its service's construction throws, the window is made
// without it, says so once and arms no check.
TEST(MainWindow, IsMadeWithoutTheUpdateCheckWhateverItsServiceThrows) {
  // Has no standard base class, so a handler for std::exception alone would let it through; the
  // second case passes only if the window catches other types too.
  struct NotAStandardException {};
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a standard exception", [] { throw std::runtime_error("no version service"); }},
      {"a value of another type", [] { throw NotAStandardException{}; }},
  };
  for (const auto& [name, fail] : cases) {
    WiredWindow wired;
    // Replaces the factory before the window is opened, so the failure happens when the window
    // asks for the service. The return after fail() is not reached and only satisfies the return
    // type.
    wired.container->register_singleton<qa::UpdateCheckService>(
        "update_check_service", [fail]() -> std::shared_ptr<qa::UpdateCheckService> {
          fail();
          return nullptr;
        });
    qs::LogCapture log;
    qp::MainWindow* window = nullptr;
    ASSERT_NO_THROW(window = &wired.open()) << name;
    EXPECT_EQ(window->_update_service, nullptr) << name;
    EXPECT_EQ(count_of(log.messages(qs::LogLevel::INFO), "Update check service not available; skipping automatic check"), 1)
        << name;
    // One pass over the event loop lets a timer armed for the first turn fire, so a null thread
    // afterwards means that no check was started, not just that it had yet to start.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->update_check_thread, nullptr) << name;
  }
}

// Puts the wrong kind of object under `key` and gives what puts the real one back; it stays alive
// meanwhile for those that hold it.
template <class T>
std::function<void()> misregister(qa::ServiceContainer& container, const std::string& key) {
  // Fetched before the key is overwritten: this shared pointer keeps the real object alive and is
  // what the returned function registers again.
  const std::shared_ptr<T> kept = container.get<T>(key);
  // A shared int under the key makes a later typed lookup fail as "registered with another type",
  // which differs from a key that is not registered at all.
  container.register_instance(key, std::make_shared<int>(0));
  // The container is captured by reference, so the returned function must run while the container
  // still exists.
  return [&container, key, kept] { container.register_instance(key, kept); };
}

// Replaces one service at a time, each in a fresh WiredWindow, so that every key is shown to be
// needed by itself. A failed construction must leave `wired.window` null, with no half-built
// window behind.
TEST(MainWindow, IsNotMadeWhenTheControllerLacksAServiceItNeeds) {
  using Misregister = std::function<void()> (*)(qa::ServiceContainer&, const std::string&);
  const std::pair<const char*, Misregister> cases[] = {
      {"event_bus", misregister<qa::IEventBus>},
      {"config_model", misregister<qd::ConfigAggregate>},
      {"quarvel_model", misregister<qd::QuarvelAggregate>},
      {"visualization_service", misregister<qa::VisualizationService>},
      {"preferences_service", misregister<qa::PreferencesService>},
      {"statistics_service", misregister<qa::StatisticsQueryService>},  // the export handler's
  };
  for (const auto& [key, replace] : cases) {
    WiredWindow wired;
    const std::function<void()> restore = replace(*wired.container, key);
    EXPECT_THROW(wired.open(), std::logic_error) << key;
    EXPECT_EQ(wired.window, nullptr) << key;
    // Put back before `wired` goes out of scope, so that its teardown finds the real object under
    // the key.
    restore();
  }
}

// Checks margins, spacing and stretch on the unshown layouts first, then shows the window and
// widens it to see that the stretch factors have the intended effect.
TEST(ComponentBuilder, LaysOutTheTabsWithTheSharedConstants) {
  WiredWindow wired;
  qp::MainWindow& window = wired.open();
  QWidget* central = window.tab_widget->parentWidget();
  EXPECT_EQ(central->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
  EXPECT_EQ(central->layout()->spacing(), 15);

  QLayout* bids = window.tab_widget->widget(0)->layout();
  EXPECT_EQ(bids->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(bids->spacing(), 10);
  EXPECT_EQ(bids->itemAt(0)->widget(), window.project_view);

  auto* takeoff = qobject_cast<QBoxLayout*>(window.takeoff_tab->layout());
  ASSERT_NE(takeoff, nullptr);
  EXPECT_EQ(takeoff->spacing(), 15);
  EXPECT_EQ(takeoff->itemAt(0)->widget(), window.takeoff_sidebar);
  EXPECT_EQ(takeoff->stretch(0), 0);
  EXPECT_EQ(takeoff->stretch(1), 1);
  auto* frame = qobject_cast<QFrame*>(takeoff->itemAt(1)->widget());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->frameShape(), QFrame::StyledPanel);
  EXPECT_EQ(window.opengl_viewer->parentWidget(), frame);
  EXPECT_EQ(window.opengl_viewer->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(window.takeoff_sidebar->minimumWidth(), 260);

  wired.show();
  // The Takeoff page has to be the current tab before its widths mean anything, since a page that
  // is not current stays hidden and need not be laid out.
  window.tab_widget->setCurrentIndex(1);
  ASSERT_TRUE(qv_test::process_events_until([&] { return frame->isVisible() && frame->width() > 0; }));
  const int sidebar_width = window.takeoff_sidebar->width();
  const int frame_width = frame->width();
  // The sidebar has stretch 0 and the frame stretch 1, so the frame should take the whole 400
  // pixels. The wait below is needed because a new size may reach the layout only through later
  // events.
  window.resize(window.width() + 400, window.height());
  ASSERT_TRUE(qv_test::process_events_until([&] { return frame->width() > frame_width; }));
  EXPECT_EQ(frame->width(), frame_width + 400);
  EXPECT_EQ(window.takeoff_sidebar->width(), sidebar_width) << "only the framed viewer widens";
}

TEST(MainWindow, ReloadsTheCheckedDatabasesIntoTheBidsTreeOnTheFirstTurn) {
  qv_test::TempDir data;
  const std::string harbor = (data / "Harbor.mdb").string();
  const std::string quay = (data / "Quay.mdb").string();
  qv_test::write(job(10, "Harbor Offices"), harbor);
  qv_test::write(job(20, "Quay Sheds"), quay);
  // The databases are written first because the settings given here name them as checked, and the
  // window's reload opens them by these paths.
  WiredWindow wired(settings_checking({harbor, quay}));
  qs::LogCapture log;
  qp::MainWindow& window = wired.open();
  EXPECT_TRUE(row_texts(*window.project_view->top_tree).empty()) << "construction reads no database";

  // The reload runs from the event loop, so the test waits for its log line before reading the
  // tree. The number in the line is that of the checked files, here two.
  ASSERT_TRUE(qv_test::process_events_until(
      [&] { return count_of(log.messages(qs::LogLevel::INFO), "Loaded 2 files from config") == 1; }));
  const Texts rows = row_texts(*window.project_view->top_tree);
  EXPECT_THAT(rows, Contains("Harbor Offices"));
  EXPECT_THAT(rows, Contains("Quay Sheds"));
  EXPECT_EQ(window.handlers.ui_event->current_file_type, "mdb");
  ASSERT_TRUE(window.handlers.ui_event->_bid_data_cache);
  // Two databases with one job each give two cached bids, so loading the second file has not
  // replaced what the first one brought.
  EXPECT_EQ(window.handlers.ui_event->_bid_data_cache->size(), 2u);
}

TEST(MainWindow, ReloadsNothingWhenNoDatabaseIsChecked) {
  WiredWindow wired;
  qs::LogCapture log;
  qp::MainWindow& window = wired.open();
  // Zero-delay timers run in the order they were armed: this one after the window's reload.
  bool reload_ran = false;
  QTimer::singleShot(0, [&] { reload_ran = true; });
  ASSERT_TRUE(qv_test::process_events_until([&] { return reload_ran; }));
  EXPECT_TRUE(row_texts(*window.project_view->top_tree).empty());
  // An empty selection is skipped altogether rather than handled as a load of zero files, which
  // would have logged a "Loaded 0 files" line.
  EXPECT_THAT(log.messages(qs::LogLevel::INFO), Not(Contains(testing::StartsWith("Loaded 0 files"))));
}

// Breaks a service between construction and the first turn of the event loop, checks that the
// error is shown and logged once, then repairs the service and runs a menu command in the same
// window.
TEST(MainWindow, AFailingStartUpReloadShowsTheBoxAndTheNextCommandWorks) {
  qv_test::TempDir data;
  const std::string harbor = (data / "Harbor.mdb").string();
  qv_test::write(job(10, "Harbor Offices"), harbor);
  WiredWindow wired(settings_checking({harbor}, "Solid"));
  qp::MainWindow& window = wired.open();
  // A wiring fault after the reload: the monitoring switch finds the wrong kind of object.
  const auto data_service = wired.service<qd::ProjectDataService>("project_data_service");
  // Done after open(), so construction still finds the real service, and before events are
  // processed, so the deferred reload meets the wrong one.
  wired.container->register_instance("project_data_service", std::make_shared<int>(0));

  qs::LogCapture log;
  // Must exist before events run: the error box opens its own event loop, and without this closer
  // the wait below would not return.
  qv_test::ModalBoxes boxes;
  ASSERT_TRUE(qv_test::process_events_until([&] { return !boxes.shown().empty(); })) << "waited for the box";
  EXPECT_EQ(boxes.shown()[0].title, "Unexpected Error");
  EXPECT_EQ(boxes.shown()[0].text_format, Qt::PlainText);
  const std::string reason = "Service 'project_data_service' is registered with another type";
  EXPECT_EQ(boxes.shown()[0].text.toStdString(), "An unexpected error occurred:\n" + reason);
  // Collects each ERROR record with its logger name, so the comparison fails on a second error or
  // on one logged elsewhere, not only on a wrong text.
  Texts errors;
  for (const qs::LogRecord& record : log.records())
    if (record.level == qs::LogLevel::ERROR) errors.push_back(record.name + ": " + record.message);
  EXPECT_EQ(errors, Texts{std::string(qp::MainWindow::LOGGER_NAME) +
                          ": Unexpected error in _load_files_from_config: " + reason});
  wired.container->register_instance("project_data_service", data_service);

  // trigger() calls the connected handler directly, so the settings can be read on the next line
  // without waiting. The start value "Solid" makes "QUARVEL" a real change.
  window.menu_controller->_actions.at("set_quarvel_colors")->trigger();
  EXPECT_EQ(wired.settings()["color_mode"], "QUARVEL");
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST(MenuClicks, ReachTheFileHandlerAndThePreferences) {
  // Starts from "Solid", so that choosing QUARVEL further down changes the setting and the event
  // and the saved value can be put down to the click.
  WiredWindow wired(settings_checking({}, "Solid"));
  BusLog bus(*wired.service<qa::IEventBus>("event_bus"));
  qp::MainWindow& window = wired.show();
  // Created before the first click: click_menu_path returns only after the entry's command has
  // run, so a dialog opened by that command has to be closed from inside its own loop.
  qv_test::ModalBoxes boxes;

  qv_test::click_menu_path(*window.menuBar(), {"File", "Open..."});
  ASSERT_TRUE(qv_test::process_events_until([&] { return !boxes.shown().empty(); }));
  EXPECT_EQ(titles_of(boxes), Texts{"Open Databases"});
  EXPECT_EQ(boxes.shown()[0].parent, &window);

  qv_test::click_menu_path(*window.menuBar(), {"Visualization", "Takeoff", "QUARVEL"});
  ASSERT_TRUE(qv_test::process_events_until([&] { return !bus.lines.empty(); }));
  // Comparing the full list shows that one click publishes one preference event and no quit
  // request.
  EXPECT_EQ(bus.lines, Texts{"PREFERENCES_UPDATED color_mode QUARVEL"});
  EXPECT_EQ(wired.settings()["color_mode"], "QUARVEL");
  EXPECT_EQ(window.ui_state_manager->state.color_mode, "QUARVEL") << "the coordinator follows the event";
}

// Gives the model and the UI state different page selections, one page against two, so that the
// title of the export dialog tells which of them the entry has read.
TEST(MenuClicks, ExportEntryHandsTheModelsPageSelectionToTheExportHandler) {
  qv_test::TempDir data;
  const std::string harbor = (data / "Harbor.mdb").string();
  qv_test::write(job(10, "Harbor Offices"), harbor);
  WiredWindow wired(settings_checking({harbor}));
  qs::LogCapture log;
  qp::MainWindow& window = wired.show();
  ASSERT_TRUE(qv_test::process_events_until(
      [&] { return count_of(log.messages(qs::LogLevel::INFO), "Loaded 1 files from config") == 1; }));
  window.handlers.ui_event->handle_bid_selection("10", harbor, "mdb");
  ASSERT_EQ(window.ui_state_manager->selected_page_uids, Texts{"100"}) << "a chosen bid shows its first page";
  // Checked first because a click on a disabled entry runs no command, and the later wait for a
  // box would then fail without saying why.
  ASSERT_TRUE(window.menu_controller->_actions.at("export_as_dxf")->isEnabled());

  // The entry reads the model's selection when it runs, not the UI state's.
  window.ui_state_manager->update_page_selection({"100", "101"});
  qv_test::ModalBoxes boxes;
  qv_test::click_menu_path(*window.menuBar(), {"File", "Export", "To .dxf File"});
  ASSERT_TRUE(qv_test::process_events_until([&] { return !boxes.shown().empty(); }));
  EXPECT_EQ(titles_of(boxes), Texts{"Export page as DXF"}) << "the model holds one page, the UI state two";
}

// Makes saving impossible, chooses a colour mode, and checks that the UI state and the menu marks
// agree with the configuration. Once the folder is back, the same menu must save again.
TEST(MainWindow, AFailedSaveShowsTheBoxAndTheMarksFollowTheSettingsInForce) {
  WiredWindow wired(settings_checking({}, "Solid"));
  qp::MainWindow& window = wired.open();
  const auto config = wired.service<qd::ConfigAggregate>("config_model");
  // The settings folder becomes a file: every save fails, for root as well.
  std::filesystem::remove_all(wired.settings_folder());
  qv_test::write_file(wired.settings_folder(), "");

  qv_test::ModalBoxes boxes;
  window.menu_controller->_actions.at("set_quarvel_colors")->trigger();
  ASSERT_EQ(titles_of(boxes), Texts{"Unexpected Error"});
  EXPECT_EQ(boxes.shown()[0].parent, &window);
  // Compared with the configuration's current value, not a fixed name: what matters is that window
  // and configuration agree after the failure.
  EXPECT_EQ(window.ui_state_manager->state.color_mode, config->color_mode());
  // A checkable action changes its mark before its triggered signal is sent, so a failed command
  // can leave the mark on the wrong mode. Each mode's data holds the value it stands for.
  for (QAction* mode : window.menu_controller->_variable_actions.at("color_mode"))
    EXPECT_EQ(mode->isChecked(), mode->data().toString().toStdString() == config->color_mode()) << mode->text().toStdString();

  // The plain file has to go first, as a directory cannot be created at a path that a file
  // occupies.
  std::filesystem::remove(wired.settings_folder());
  std::filesystem::create_directories(wired.settings_folder());
  window.menu_controller->_actions.at("set_solid_colors")->trigger();
  EXPECT_EQ(wired.settings()["color_mode"], "Solid");
  EXPECT_TRUE(window.menu_controller->_actions.at("set_solid_colors")->isChecked());
  // Still the one box from the failed save, so the second choice was saved without an error.
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST(MenuClicks, ExitCleansUpOnceAndAnnouncesTheQuitOnce) {
  WiredWindow wired;
  BusLog bus(*wired.service<qa::IEventBus>("event_bus"));
  qs::LogCapture log;
  qp::MainWindow& window = wired.show();

  qv_test::click_menu_path(*window.menuBar(), {"File", "Exit"});
  ASSERT_TRUE(qv_test::process_events_until([&] { return !window.isVisible(); }));
  EXPECT_EQ(window.handlers.ui_event->main_window, nullptr) << "the coordinator was cleaned up";
  const Texts info = log.messages(qs::LogLevel::INFO);
  // find() gives end() for a missing line. Since `shutdown` is asserted not to be end(), the two
  // "less than" checks below also prove that both clean-up lines were logged.
  const auto coordinator_done = std::find(info.begin(), info.end(), "UIEventCoordinator cleanup complete");
  const auto controller_done = std::find(info.begin(), info.end(), "AppController cleanup complete");
  const auto shutdown = std::find(info.begin(), info.end(), "Application shutdown requested");
  ASSERT_NE(shutdown, info.end());
  EXPECT_LT(coordinator_done, controller_done) << "the coordinator's clean-up comes first";
  EXPECT_LT(controller_done, shutdown) << "the controller's clean-up comes before the announcement";
  EXPECT_EQ(bus.lines, Texts{"APPLICATION_QUIT_REQUESTED"});

  // A hidden window's close() sends no event; a second request is sent as the window system would.
  log.clear();
  QCloseEvent again;
  QApplication::sendEvent(&window, &again);
  EXPECT_TRUE(again.isAccepted());
  EXPECT_EQ(bus.lines, Texts{"APPLICATION_QUIT_REQUESTED"});
  EXPECT_THAT(log.messages(qs::LogLevel::INFO), Not(Contains("AppController cleanup complete")));
}

// The update service over a local version server; the container lets go of the service once the
// window holds it, so that only the window and the check's worker keep it alive.
struct UpdateCheck {
  // Declared before `wired`, so it is destroyed after it: the window goes first, and the server
  // its service was given is still there.
  qv_test::LocalHttpServer server;
  WiredWindow wired;
  // Weak, so that watching the service does not keep it alive and its use count shows only the
  // real holders.
  std::weak_ptr<qa::UpdateCheckService> service;

  // With a null `reply` the server is given no response, so a request stays waiting until the test
  // calls set_response itself.
  explicit UpdateCheck(const QByteArray* reply) {
    if (reply) server.set_response(*reply);
    wired.ask_version_service_at(server.url("/quarvel3d/api"));
  }
  qp::MainWindow& open() {
    qp::MainWindow& window = wired.open();
    service = window._update_service;
    // The window already holds the first service, so asking again only replaces what the container
    // holds. The check still uses the first address, not this one.
    wired.ask_version_service_at(server.url("/unused"));
    return window;
  }
  // Until the worker has let go of the service (with the window's share, one holder is left).
  bool wait_for_worker_end(long holders_left) {
    // Pass 1 while the window lives, as it keeps its own share, and 0 once the window has been
    // destroyed.
    return qv_test::serve_until([&] { return service.use_count() == holders_left; });
  }
};

// A reply with status 200 and a JSON body. Tests pass "9.0.0" for a newer version and "1.0.3", the
// version the program reports as its own, for no update.
QByteArray version_reply(const std::string& version) {
  return qv_test::LocalHttpServer::response(
      200, QByteArray::fromStdString(json{{"current_version", version}, {"download_url", "https://example.com/q.zip"}}.dump()));
}

// Posts a monitor message at the moment the update dialog is shown, then checks that it appears as
// a second box after the dialog, and that the dialog and the request each came once.
TEST(MainWindowUpdateCheck, ShowsTheDialogOnceWhileTheMonitorsMessagesWait) {
  const QByteArray reply = version_reply("9.0.0");
  UpdateCheck check(&reply);
  qv_test::ModalBoxes boxes;
  std::vector<json> shown_maps;
  bool message_held = false;
  const qv_test::ShownWindowWatcher watcher("Update Available", [&](QWidget& dialog) {
    // The title filter is what makes this cast valid. The map is copied because the dialog is
    // closed soon afterwards, while the checks run after the loop.
    shown_maps.push_back(*static_cast<qp::UpdateDialog&>(dialog).version_info);
    qi::TransactionMonitor::_post_message("Database Changed", "held while the dialog is open",
                                          QMessageBox::Information);
    // Looked up right after posting, with the update dialog still on screen: a visible "Database
    // Changed" window here would mean that the message had not waited.
    message_held = true;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->windowTitle() == "Database Changed") message_held = false;
  });
  qp::MainWindow& window = check.open();

  ASSERT_TRUE(qv_test::serve_until([&] { return boxes.shown().size() == 2; }));
  EXPECT_EQ(titles_of(boxes), (Texts{"Update Available", "Database Changed"}));
  EXPECT_EQ(boxes.shown()[0].parent, &window);
  ASSERT_EQ(shown_maps.size(), 1u);
  EXPECT_EQ(shown_maps[0]["current_version"], "9.0.0");
  // The server's reply has no such key; the program adds its own version to the map it hands to
  // the dialog.
  EXPECT_EQ(shown_maps[0]["your_version"], "1.0.3");
  EXPECT_TRUE(message_held) << "the monitor's message waits until the dialog has closed";
  EXPECT_EQ(check.server.request_lines().size(), 1u);
}

TEST(MainWindowUpdateCheck, ShowsNothingWithoutANewerVersion) {
  const QByteArray reply = version_reply("1.0.3");
  UpdateCheck check(&reply);
  qv_test::ModalBoxes boxes;
  check.open();
  // Waiting for the request comes first: before the worker starts, the window is already the only
  // holder, so the wait for one holder could succeed before the check had begun.
  ASSERT_TRUE(qv_test::serve_until([&] { return check.server.request_lines().size() == 1; }));
  ASSERT_TRUE(check.wait_for_worker_end(1));
  // The worker may have ended with something still queued for the window's thread; this pass
  // delivers it before the test concludes that no box appeared.
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(check.server.request_lines().size(), 1u);
}

// Holds the reply back, destroys the window while the worker waits, then answers with a newer
// version. The worker must finish and free the service, with no dialog.
TEST(MainWindowUpdateCheck, AWorkerThatOutlivesTheWindowEndsWithoutShowingAnything) {
  UpdateCheck check(nullptr);
  qv_test::ModalBoxes boxes;
  qp::MainWindow& window = check.open();
  ASSERT_TRUE(qv_test::serve_until([&] { return check.server.request_lines().size() == 1; }));
  // Taken from the window before it is destroyed, as the joins below need the thread after the
  // window has gone.
  const auto thread = window.update_check_thread;
  ASSERT_NE(thread, nullptr);
  check.wired.window.reset();
  ASSERT_FALSE(check.service.expired()) << "the worker still waits for the reply";
  // No reply has been sent, so the worker cannot have finished: a short timed join has to give up
  // and return false.
  EXPECT_FALSE(thread->join_for(std::chrono::milliseconds(50)));

  check.server.set_response(version_reply("9.0.0"));
  ASSERT_TRUE(check.wait_for_worker_end(0)) << "the worker ends and frees the service";
  // A separate wait, because the worker can let go of the service slightly before its thread ends.
  EXPECT_TRUE(thread->join_for(std::chrono::seconds(20)));
  EXPECT_TRUE(thread->join_for(std::chrono::milliseconds(0))) << "a joined thread stays joined";
  QCoreApplication::processEvents();
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
