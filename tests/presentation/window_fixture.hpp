#pragma once

// The program's own composition (configure_application) over a temporary home folder, and the
// main window over its controller. Nothing reaches the network: the update service is either
// missing or asks a local server on 127.0.0.1.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "common/service_events.hpp"
#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/services/update_check_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/config/di_config.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"
#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"

namespace qv_window_test {

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;
using json = nlohmann::ordered_json;

// Bid `bid` with page `bid`0 (a slab and a wall) and page `bid`1 (no takeoff), under project
// "Harbor" of its own database.
inline qv_test::TakeoffTables job(int bid, const std::string& job_name) {
  const json null = nullptr;
  const std::string page = std::to_string(bid) + "0";
  const std::string empty_page = std::to_string(bid) + "1";
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{bid, 1, job_name, "J-" + std::to_string(bid), 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{std::stoi(page), bid, "Plan.pdf", null, "A-1", 1}, {std::stoi(empty_page), bid, "Notes.pdf", null, "A-2", 2}};
  t.layers = {{300, bid, 1}};
  t.cdn_types = {{7, "Concrete"}};
  t.conditions = {{400, bid, "Slab", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, bid, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "7", 1, 300}};
  t.takeoffs = {{500, bid, 400, page, "0;0;100;0;100;100;0;100", 0, -1, 0},
                {501, bid, 401, page, "0;0;50;0", 0, -1, 0}};
  return t;
}

// Settings that check these databases, outlines on, colour mode `color_mode`.
inline json settings_checking(const std::vector<std::string>& databases, const std::string& color_mode = "QUARVEL") {
  json entries = json::array();
  for (const std::string& path : databases) entries.push_back({{"file_path", path}, {"is_checked", true}});
  return {{"show_outlines", true}, {"color_mode", color_mode}, {"file_entries", entries}};
}

class WiredWindow {
 public:
  // Writes `settings` into the home folder and wires the system over it; the update service is
  // missing until `ask_version_service_at` names one.
  explicit WiredWindow(const json& settings = settings_checking({})) {
    std::filesystem::create_directories(settings_folder());
    qv_test::write_file(settings_file(), settings.dump(2));
    takeoff_service.start();
    container = quarvel_visualizer::config::configure_application(home / "log");
    // The monitoring watches this test's own stand-in of the estimating program's events.
    container->register_singleton<qa::VisualizationService>("visualization_service", [this] {
      auto& c = *container;
      return std::make_shared<qa::VisualizationService>(
          *c.get<qd::QuarvelAggregate>("quarvel_model"), *c.get<qd::ConfigAggregate>("config_model"),
          *c.get<qa::StatisticsQueryService>("statistics_service"),
          *c.get<qd::ProjectDataService>("project_data_service"),
          *c.get<qa::ProjectOperationsService>("project_operations_service"), *c.get<qa::IEventBus>("event_bus"),
          std::make_shared<qi::PosixNamedEvents>(takeoff_service.prefix()));
    });
    container->register_singleton<qa::UpdateCheckService>(
        "update_check_service", []() -> std::shared_ptr<qa::UpdateCheckService> {
          throw std::runtime_error("no version service in tests");
        });
    controller = container->get<qa::AppController>("app_controller");
  }
  ~WiredWindow() {
    window.reset();
    controller->cleanup();
  }
  WiredWindow(const WiredWindow&) = delete;
  WiredWindow& operator=(const WiredWindow&) = delete;

  // The update service asks the version service at `base_url` (a local server).
  void ask_version_service_at(const std::string& base_url) {
    container->register_singleton<qa::UpdateCheckService>("update_check_service", [base_url] {
      return std::make_shared<qa::UpdateCheckService>(std::make_shared<qi::VersionApiClient>(base_url),
                                                      quarvel_visualizer::support::get_logger("test.update_check"));
    });
  }

  qp::MainWindow& open() {
    window = std::make_unique<qp::MainWindow>(*controller);
    return *window;
  }

  // Opens the window and shows it without taking the focus, waiting until it is on screen.
  qp::MainWindow& show() {
    qp::MainWindow& shown = window ? *window : open();
    shown.setAttribute(Qt::WA_ShowWithoutActivating);
    shown.show();
    EXPECT_TRUE(qv_test::process_events_until(
        [&] { return shown.windowHandle() && shown.windowHandle()->isExposed(); }));
    return shown;
  }

  std::filesystem::path settings_folder() const { return home / ".quarvel_visualizer"; }
  std::filesystem::path settings_file() const { return settings_folder() / "config.json"; }
  json settings() const { return json::parse(qv_test::read_file(settings_file())); }

  template <class T>
  std::shared_ptr<T> service(const std::string& key) const {
    return container->get<T>(key);
  }

  qv_test::TempHome home;
  qv_test::ServiceEvents takeoff_service;
  std::unique_ptr<qa::ServiceContainer> container;
  std::shared_ptr<qa::AppController> controller;
  std::unique_ptr<qp::MainWindow> window;
};

}  // namespace qv_window_test
