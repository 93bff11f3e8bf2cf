// The composition over a temporary home folder: every service its users take, which collaborators
// each service is given, the lazily built services left unbuilt, the debug lines of the builders, and
// the failures that end start-up, each through configure_application as the program calls it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/test_env.hpp"
#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/builders/model_builder.hpp"
#include "quarvel_visualizer/application/builders/service_builder.hpp"
#include "quarvel_visualizer/application/builders/use_case_builder.hpp"
#include "quarvel_visualizer/application/orchestrators/file_orchestrator.hpp"
#include "quarvel_visualizer/application/orchestrators/lifecycle_orchestrator.hpp"
#include "quarvel_visualizer/application/orchestrators/visualization_orchestrator.hpp"
#include "quarvel_visualizer/application/services/file_loading_service.hpp"
#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/services/update_check_service.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_files_from_config_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/refresh_database_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/unload_file_use_case.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/config/di_config.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"
#include "quarvel_visualizer/infrastructure/logging/logger_factory.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"

namespace qa = quarvel_visualizer::application;
namespace qc = quarvel_visualizer::config;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using Texts = std::vector<std::string>;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The test that serves every key checks this list twice: none may be built straight after
// configure_application, and each must be built once the table of users has run. A key added here
// therefore needs an entry in that table too.
const Texts LAZY = {"mdb_parser",          "statistics_service",    "file_loading_service",
                    "preferences_service", "visualization_service", "update_check_service"};

// A home folder of the test's own for the settings, and a log folder inside it.
class HomeFolder {
 public:
  // The path is only computed. A test that puts a settings file there has to create the folder
  // first, because write_file makes no folders.
  std::filesystem::path settings_dir() const { return home_ / ".quarvel_visualizer"; }
  std::filesystem::path settings_file() const { return settings_dir() / "config.json"; }
  std::filesystem::path log_dir() const { return home_ / "log"; }
  const std::filesystem::path& path() const { return home_.path(); }

 private:
  // HOME is switched while this member lives, so a HomeFolder has to exist before
  // configure_application runs, or the settings would be looked up in the real home folder.
  qv_test::TempHome home_;
};

// The logger name must match exactly: lines of "quarvel_visualizer.ProjectOperationsService" are
// not counted under "quarvel_visualizer". The records keep their order, so the result can be
// compared as a sequence.
Texts debug_lines_of(const qs::LogCapture& log, const std::string& logger_name) {
  Texts out;
  for (const auto& record : log.records())
    if (record.level == qs::LogLevel::DEBUG && record.name == logger_name) out.push_back(record.message);
  return out;
}

// First in the file: the log is set up once per process, and this needs it not set up yet.
TEST(Composition, ALogFolderThatCannotBeMadeEndsStartUp) {
  HomeFolder home;
  // A regular file stands where the path needs a folder, so making blocked/log fails whatever the
  // user's rights, root included.
  qv_test::write_file(home.path() / "blocked", "a file where the log folder would be");
  EXPECT_THROW(qc::configure_application(home.path() / "blocked" / "log"), std::filesystem::filesystem_error);
  // A successful start writes the default settings at once, so their absence shows that the
  // failure came before that step.
  EXPECT_FALSE(std::filesystem::exists(home.settings_file())) << "nothing was wired";
}

// One key as its users take it.
struct Taken {
  const char* key;
  // The pointer to void lets keys of different types share one vector, while it still shares
  // ownership and keeps the address for the identity check.
  std::function<std::shared_ptr<void>()> take;
};

template <class T>
Taken taken_as(qa::ServiceContainer& container, const char* key) {
  // The lookup runs when take is called, not when the entry is made, so building the table builds
  // no lazy service. The container is captured by reference and has to outlive the entry.
  return Taken{key, [&container, key] { return std::shared_ptr<void>(container.get<T>(key)); }};
}

// What the entry point, the window layer, the orchestrators and the services each take, by the
// key and as the kind they take it: every one is served, the same object each time, and the
// lazily built ones only once something asks.
TEST(Composition, ServesEveryKeyAsTheKindItsUsersTakeAndBuildsTheLazyOnesAtTheirFirstUse) {
  HomeFolder home;
  // The capture starts before the wiring because the builders log while configure_application
  // runs.
  qs::LogCapture log;
  // The builders' lines are at DEBUG, so the level is lowered just for the wiring. The logger is
  // shared by the whole process, and it is set back to NOTSET right after.
  qs::get_logger("quarvel_visualizer").set_level(qs::LogLevel::DEBUG);
  const auto container = qc::configure_application(home.log_dir());
  qs::get_logger("quarvel_visualizer").set_level(qs::LogLevel::NOTSET);
  // This has to come before the table is run, since the first take of a lazy key builds it.
  for (const std::string& key : LAZY) EXPECT_FALSE(container->is_built(key)) << key;

  // The type matters as much as the key: a get with a type other than the registered one throws.
  // That is why the bus is asked for as IEventBus, the interface its users hold, and not as a
  // concrete class.
  const std::vector<Taken> taken = {
      taken_as<qs::Logger>(*container, "logger"),
      taken_as<qa::IEventBus>(*container, "event_bus"),
      taken_as<qd::QuarvelAggregate>(*container, "quarvel_model"),
      taken_as<qd::ConfigAggregate>(*container, "config_model"),
      taken_as<qd::ProjectDataService>(*container, "project_data_service"),
      taken_as<qa::ProjectOperationsService>(*container, "project_operations_service"),
      taken_as<qa::LoadFileUseCase>(*container, "load_file_use_case"),
      taken_as<qa::UnloadFileUseCase>(*container, "unload_file_use_case"),
      taken_as<qa::LoadBidUseCase>(*container, "load_bid_use_case"),
      taken_as<qa::RefreshDatabaseUseCase>(*container, "refresh_database_use_case"),
      taken_as<qa::LoadFilesFromConfigUseCase>(*container, "load_files_from_config_use_case"),
      taken_as<qi::VersionApiClient>(*container, "version_api_client"),
      taken_as<qi::MdbParser>(*container, "mdb_parser"),
      taken_as<qa::StatisticsQueryService>(*container, "statistics_service"),
      taken_as<qa::FileLoadingService>(*container, "file_loading_service"),
      taken_as<qa::PreferencesService>(*container, "preferences_service"),
      taken_as<qa::VisualizationService>(*container, "visualization_service"),
      taken_as<qa::UpdateCheckService>(*container, "update_check_service"),
      taken_as<qa::VisualizationOrchestrator>(*container, "visualization_orchestrator"),
      taken_as<qa::FileOrchestrator>(*container, "file_orchestrator"),
      taken_as<qa::LifecycleOrchestrator>(*container, "lifecycle_orchestrator"),
      taken_as<qa::AppController>(*container, "app_controller"),
  };
  for (const Taken& t : taken) {
    SCOPED_TRACE(t.key);
    std::shared_ptr<void> first;
    // An exception is turned into a failure for this one key and the loop goes on, so a single run
    // names each key that is wired wrongly.
    try {
      first = t.take();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_NE(first, nullptr);
    // The second take must give the same address. A service made anew at each request would pass
    // the null check above and fail here.
    EXPECT_EQ(t.take(), first) << "one object for every user";
  }
  for (const std::string& key : LAZY) EXPECT_TRUE(container->is_built(key)) << key;
  // The key is one letter short of "app_controller". Lookup is exact, and an unknown key throws
  // instead of giving a null pointer.
  EXPECT_THROW(container->get<qa::AppController>("app_controler"), qa::ServiceNotFoundError);

  EXPECT_TRUE(std::filesystem::exists(home.log_dir() / "app.log"));
  EXPECT_TRUE(std::filesystem::exists(home.settings_file())) << "the defaults are written at once";
  // ElementsAre fixes both the order and the number of lines: models come before use cases, use
  // cases before services, and the controller last. A builder that is moved or that logs one more
  // debug line under this name breaks the check.
  EXPECT_THAT(debug_lines_of(log, "quarvel_visualizer"),
              ElementsAre("Domain models registered", "Use cases registered", "Services registered",
                          "Event subscriptions configured", "AppController configured successfully"));
  EXPECT_THAT(debug_lines_of(log, "quarvel_visualizer.ProjectOperationsService"),
              ElementsAre("Project operation handlers configured"));

  // One bus, one model and the same orchestrators wherever they are reached.
  const auto controller = container->get<qa::AppController>("app_controller");
  const auto bus = container->get<qa::IEventBus>("event_bus");
  // Addresses are compared, not contents, so a copy of the container or a second bus would fail
  // even if it behaved alike.
  EXPECT_EQ(&controller->container, container.get());
  EXPECT_EQ(&controller->event_bus, bus.get());
  EXPECT_EQ(&controller->logger, &qs::get_logger("quarvel_visualizer"));
  EXPECT_EQ(controller->orchestrators.visualization,
            container->get<qa::VisualizationOrchestrator>("visualization_orchestrator"));
  EXPECT_EQ(controller->orchestrators.file, container->get<qa::FileOrchestrator>("file_orchestrator"));
  EXPECT_EQ(controller->orchestrators.lifecycle, container->get<qa::LifecycleOrchestrator>("lifecycle_orchestrator"));
}

TEST(Composition, GivesEachServiceTheCollaboratorsOfTheContainer) {
  HomeFolder home;
  const auto container = qc::configure_application(home.log_dir());
  const auto model = container->get<qd::QuarvelAggregate>("quarvel_model");
  const auto config_model = container->get<qd::ConfigAggregate>("config_model");

  // The settings store is one object: the settings aggregate's, the model's file manager's.
  EXPECT_EQ(config_model->repository(), model->file_manager->config_repository());

  // The visualization service builds the statistics service it is given.
  const auto visualization = container->get<qa::VisualizationService>("visualization_service");
  // The test has not asked for the statistics service itself, so it can only have been built while
  // the visualization service was made. The check must stay above the next line, whose get would
  // build it anyway.
  EXPECT_TRUE(container->is_built("statistics_service"));
  EXPECT_EQ(&visualization->stats_service, container->get<qa::StatisticsQueryService>("statistics_service").get());
  EXPECT_EQ(&visualization->quarvel_model, model.get());
  EXPECT_EQ(&visualization->config_model, config_model.get());
  EXPECT_EQ(&visualization->project_data, container->get<qd::ProjectDataService>("project_data_service").get());
  EXPECT_EQ(&visualization->project_operations,
            container->get<qa::ProjectOperationsService>("project_operations_service").get());
  EXPECT_EQ(&visualization->event_bus, container->get<qa::IEventBus>("event_bus").get());
  EXPECT_EQ(visualization, container->get<qa::VisualizationService>("visualization_service"));

  // Making the visualization service and its collaborators has not touched the reader. This gives
  // the baseline for the two lines below.
  EXPECT_FALSE(container->is_built("mdb_parser"));
  // The result is dropped because the call is made for its effect: building this service asks the
  // container for mdb_parser.
  container->get<qa::FileLoadingService>("file_loading_service");
  EXPECT_TRUE(container->is_built("mdb_parser")) << "the file loading service asks for the one reader";
}

TEST(Composition, TheQuitRequestReachesTheLifecycleOrchestratorOnce) {
  HomeFolder home;
  const auto container = qc::configure_application(home.log_dir());
  // The capture starts after the wiring, so it holds just what the quit request causes.
  qs::LogCapture log;
  // The log is read straight after this call, with no event loop in between, so the handlers must
  // have run by the time publish returns.
  container->get<qa::IEventBus>("event_bus")->publish<qi::AppEvents::APPLICATION_QUIT_REQUESTED>();
  EXPECT_THAT(log.messages(qs::LogLevel::INFO),
              testing::IsSupersetOf({"Application shutdown requested", "Visualization resources cleaned up",
                                     "Lifecycle cleanup complete"}));
  // IsSupersetOf accepts repeated lines, so a doubled subscription would pass it. Counting the
  // request line catches that: two subscriptions would give 2 here.
  int requests = 0;
  for (const auto& message : log.messages(qs::LogLevel::INFO)) requests += message == "Application shutdown requested";
  EXPECT_EQ(requests, 1);
}

// Settings that cannot be used still give a complete container, each with its logged line.
TEST(Composition, StartsOverSettingsItCannotUse) {
  struct Case {
    const char* name;
    // Runs when the settings folder already exists and before the wiring, so it just has to put
    // something at settings_file().
    std::function<void(const HomeFolder&)> prepare;
    // A part of the line is enough; it is searched for inside each captured line.
    std::string expected_line;
  };
  // Each case breaks the settings at a different stage: reading the file, parsing its text, the
  // depth of the parsed text, and the value of one field. The expected lines differ, so a case
  // that fails at another stage than its own is noticed.
  const Case cases[] = {
      {"a folder in the settings file's place",
       [](const HomeFolder& home) { std::filesystem::create_directories(home.settings_file()); },
       "Error reading configuration"},
      {"not JSON", [](const HomeFolder& home) { qv_test::write_file(home.settings_file(), "{not json"); },
       "resetting to defaults"},
      {"nested too deep",
       [](const HomeFolder& home) {
         // The brackets balance, so the text is well-formed JSON. Its 100000 nested arrays are the
         // whole trouble, which separates this case from the one with broken syntax.
         qv_test::write_file(home.settings_file(),
                             "{\"file_entries\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
       },
       "Unexpected error loading configuration"},
      {"an unknown colour mode",
       [](const HomeFolder& home) {
         // This file parses and its other fields are usable; the unknown colour mode alone is
         // replaced.
         qv_test::write_file(home.settings_file(),
                             R"({"show_outlines": true, "color_mode": "Plaid", "file_entries": []})");
       },
       "Invalid color_mode 'Plaid' in config; using default 'Solid Grayscale'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each round keeps the settings of one case from reaching the next.
    HomeFolder home;
    std::filesystem::create_directories(home.settings_dir());
    c.prepare(home);
    // The settings are read inside configure_application, so the capture has to be in place before
    // it.
    qs::LogCapture log;
    const auto container = qc::configure_application(home.log_dir());
    EXPECT_TRUE(container->contains("app_controller")) << "registered last, once everything else is";
    // The same value is expected in all four cases, whether the whole file was given up or just
    // the one field.
    EXPECT_EQ(container->get<qd::ConfigAggregate>("config_model")->color_mode(), "Solid Grayscale")
        << "the defaults in force";
    bool logged = false;
    for (const auto& line : log.lines()) logged = logged || line.find(c.expected_line) != std::string::npos;
    EXPECT_TRUE(logged) << "expected a line with: " << c.expected_line;
  }
}

// A builder that runs before what it needs fails with the container's error and registers nothing.
TEST(Composition, BuildersOutOfOrderFailWithTheMissingKey) {
  qs::Logger& logger = qs::get_logger("quarvel_visualizer");
  {
    qa::ServiceContainer container;
    try {
      // The container is empty, so the first lookup of the builder fails. The try block is used in
      // place of EXPECT_THROW because the message is checked too.
      qa::UseCaseBuilder(container, logger).build();
      ADD_FAILURE() << "no error";
    } catch (const qa::ServiceNotFoundError& error) {
      EXPECT_STREQ(error.what(), "Service 'quarvel_model' not found");
    }
    // Failing part of the way would leave keys behind; an empty list shows that the lookup came
    // before the first registration.
    EXPECT_TRUE(container.keys().empty());
  }
  {
    HomeFolder home;
    // configure_application is not called in this block, so the factory for project repositories
    // is installed by hand before the model is built.
    qi::install_default_project_repository_factory();
    qa::ServiceContainer container;
    // The key is present with a null pointer behind it; no bus object exists in this block.
    container.register_instance("event_bus", std::shared_ptr<qa::IEventBus>());
    qa::ModelBuilder(container, logger).build();
    // The models are there but the use case builder was skipped, which leaves
    // project_operations_service without a registration.
    EXPECT_THROW(qa::ServiceBuilder(container, logger).build(), qa::ServiceNotFoundError)
        << "project_operations_service is missing";
    // mdb_parser is one of the keys a complete wiring serves. Its absence shows that the builder
    // stopped before registering it.
    EXPECT_FALSE(container.contains("mdb_parser"));
  }
}

}  // namespace
