// The wired system driven through the application controller alone, without a window: databases
// reloaded from the settings, a bid read and shown, a preference changed, a refresh and an unload,
// each with the events that reach the bus and in their order; the clean-up that ends the workers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/child_process.hpp"
#include "common/service_events.hpp"
#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/orchestrators/visualization_orchestrator.hpp"
#include "quarvel_visualizer/application/services/file_loading_service.hpp"
#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_files_from_config_use_case.hpp"
#include "quarvel_visualizer/config/di_config.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace qa = quarvel_visualizer::application;
namespace qc = quarvel_visualizer::config;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;
using testing::Contains;
using testing::ElementsAre;

namespace {

// One JSON null shared by the rows below for columns left without a value.
const json null = nullptr;

// Bid 10 with page 200 (a slab and a wall) and page 201 (a wall).
qv_test::TakeoffTables job() {
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{10, 1, "Harbor Offices", "J-10", 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{200, 10, "Plan.pdf", null, "A-1", 1}, {201, 10, "Sections.pdf", null, "A-2", 2}};
  t.layers = {{300, 10, 1}};
  t.cdn_types = {{7, "Concrete"}};
  // The rows hang together by their keys: the takeoffs name conditions 400 and 401, and these name
  // type 7 and layer 300. Changing a key in one table means changing it in the others.
  t.conditions = {{400, 10, "Slab", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "7", 1, 300}};
  // Two rows lie on page 200 and one on page 201. The scene events count on this: page 200 alone
  // gives 2 geometries, both pages together give 3.
  t.takeoffs = {{500, 10, 400, "200", "0;0;100;0;100;100;0;100", 0, -1, 0},
                {501, 10, 401, "200", "0;0;50;0", 0, -1, 0},
                {502, 10, 401, "201", "0;0;0;50", 0, -1, 0}};
  return t;
}

// Every event of the bus that the orchestrators and services publish, as one line each, in order.
struct EventLog {
  Texts lines;
  // The handlers capture this, so the log must stay at its address and alive for as long as the
  // bus can publish. Events sent before attach are not recorded.
  void attach(qa::IEventBus& bus) {
    bus.subscribe<qi::AppEvents::FILE_UNLOADED>([this](const qi::FileUnloadedEvent&) { lines.push_back("FILE_UNLOADED"); });
    bus.subscribe<qi::AppEvents::PREFERENCES_UPDATED>([this](const qi::PreferencesUpdatedEvent& e) {
      // The value is a variant. A text is written out, as in "PREFERENCES_UPDATED color_mode
      // Solid"; any other type becomes the word "flag".
      const auto* text = std::get_if<std::string>(&e.value);
      lines.push_back("PREFERENCES_UPDATED " + e.setting + " " + (text ? *text : "flag"));
    });
    bus.subscribe<qi::AppEvents::NATIVE_SCENE_UPDATED>([this](const qi::NativeSceneUpdatedEvent& e) {
      // An event without geometries counts as 0 instead of being dereferenced.
      lines.push_back("NATIVE_SCENE_UPDATED " + std::to_string(e.geometries ? e.geometries->size() : 0));
    });
  }
};

// How many threads of this process carry the change monitor's worker name.
int monitor_workers() {
  int count = 0;
  // Linux keeps one folder per thread here, so the count covers the whole process, whichever
  // object started the worker.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // Linux keeps at most 15 characters of a thread name, so the name is compared in its cut form.
    // A thread that ends during the scan leaves name empty and is not counted.
    count += name == "TransactionMoni";
  }
  return count;
}

// Polls until the condition holds and gives false once the limit has passed. Qt events are
// processed between the checks, so work queued for this thread can go on while the test waits. The
// condition is tested first, so one that already holds returns at once.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The records logged at ERROR, each as "ERROR <logger>: <message>", in order.
Texts error_lines(const qs::LogCapture& log) {
  Texts errors;
  for (const std::string& line : log.lines())
    if (line.starts_with("ERROR ")) errors.push_back(line);
  return errors;
}

// Counts lines equal to the whole text, not lines that contain it.
int count(const Texts& lines, const std::string& line) { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }

// The program's composition over a home folder whose settings check two databases, one of which
// is missing; the visualization service watches named events of this test's own.
struct WiredSystem {
  // Declared first, so HOME is switched before the other members are made and restored after they
  // are gone. The two paths below are also built from it.
  qv_test::TempHome home;
  // Its prefix is handed to the visualization service further down, which keeps the test apart
  // from events of the same kind under another prefix.
  qv_test::ServiceEvents takeoff_service;
  std::string database = (home / "Harbor Job.mdb").string();
  std::string missing = (home / "Gone Job.mdb").string();
  std::unique_ptr<qa::ServiceContainer> container;
  std::shared_ptr<qa::AppController> controller;
  EventLog events;

  // The order matters. The database and the settings are on disk before configure_application
  // reads them, the visualization service is registered anew before anything asks for it, and the
  // event log is attached last.
  WiredSystem() {
    // Just one of the two databases is written. The path in missing stays without a file although
    // its settings entry is checked.
    qv_test::write(job(), database);
    std::filesystem::create_directories(home / ".quarvel_visualizer");
    qv_test::write_file(home / ".quarvel_visualizer" / "config.json",
                        json{{"show_outlines", true},
                             {"color_mode", "Solid Grayscale"},
                             {"file_entries",
                              {{{"file_path", missing}, {"is_checked", true}},
                               {{"file_path", database}, {"is_checked", true}}}}}
                            .dump(2));
    takeoff_service.start();
    container = qc::configure_application(home / "log");
    // This replaces the registration made by configure_application. The service is built lazily
    // and nothing has asked for it yet, so no earlier instance is in use.
    serve_visualization_service<qa::VisualizationService>();
    controller = container->get<qa::AppController>("app_controller");
    events.attach(*container->get<qa::IEventBus>("event_bus"));
  }
  // The visualization service, built at its first use, as a `Service`.
  template <class Service>
  void serve_visualization_service() {
    // The factory runs at the first get, not here, and it captures this, so the object must not
    // move. The collaborators are passed by reference and belong to the container; just the named
    // events are made for this service.
    container->register_singleton<qa::VisualizationService>("visualization_service", [this] {
      auto& c = *container;
      return std::make_shared<Service>(
          *c.get<qd::QuarvelAggregate>("quarvel_model"), *c.get<qd::ConfigAggregate>("config_model"),
          *c.get<qa::StatisticsQueryService>("statistics_service"),
          *c.get<qd::ProjectDataService>("project_data_service"),
          *c.get<qa::ProjectOperationsService>("project_operations_service"), *c.get<qa::IEventBus>("event_bus"),
          std::make_shared<qi::PosixNamedEvents>(takeoff_service.prefix()));
    });
  }
  // The database reloaded from the settings, bid 10 read and its page 200 shown, which starts
  // the monitoring.
  void show_first_page() {
    // An ASSERT that fails here leaves this function but not the test that called it, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE. The size is 1 because the missing database is
    // skipped.
    ASSERT_EQ(controller->load_files_from_config().size(), 1u);
    ASSERT_TRUE(controller->get_service<qa::ProjectOperationsService>("project_operations_service")->load_bid("10", database));
    ASSERT_TRUE(controller->visualize_pages({"200"}));
    // The worker starts on a thread of its own and may not carry its name yet when visualize_pages
    // returns, hence the wait.
    ASSERT_TRUE(wait_until([] { return monitor_workers() == 1; }));
  }
  // The destructor body runs before the members are destroyed, so the worker ends while the
  // services, the named events and the home folder still exist.
  ~WiredSystem() { controller->cleanup(); }
};

// Python's json module writes a file name that is not UTF-8 with a lone surrogate escape. That
// entry reads as U+FFFD; the databases beside it reopen at start and are saved back as they were.
TEST(ControllerRoad, ALoneSurrogateInOneSettingsEntryCostsNoOtherDatabase) {
  qv_test::TempHome home;
  const std::string first = (home / "First Job.mdb").string();
  const std::string second = (home / "Second Job.mdb").string();
  qv_test::write(job(), first);
  qv_test::write(job(), second);
  const auto settings = home / ".quarvel_visualizer" / "config.json";
  std::filesystem::create_directories(settings.parent_path());
  const std::string odd_entry = R"({"file_path": "/data/caf\udce9.mdb", "is_checked": true})";
  // The settings are put together as text because a lone surrogate has no valid UTF-8 form, so a
  // JSON library could not write it out from a string.
  const std::string text = R"({"show_outlines": true, "color_mode": "Solid", "file_entries": [{"file_path": ")" +
                           first + R"(", "is_checked": true}, )" + odd_entry + R"(, {"file_path": ")" + second +
                           R"(", "is_checked": true}]})";
  qv_test::write_file(settings, text);

  qs::LogCapture log;
  const auto container = qc::configure_application(home / "log");
  const auto controller = container->get<qa::AppController>("app_controller");
  // Both real databases load, in the order of the settings. The odd entry between them is not in
  // the result, since no file could be opened for it.
  EXPECT_EQ(controller->load_files_from_config(), (Texts{first, second}));
  // The expected position comes from the text itself. find counts bytes, which equals the count of
  // characters while the temporary path before the escape is ASCII.
  EXPECT_THAT(log.messages(qs::LogLevel::WARNING),
              Contains("Settings file " + settings.string() +
                       " holds 1 lone surrogate escapes, read as U+FFFD; the first is at character " +
                       std::to_string(text.find("\\udce9"))));
  // Changing a preference makes the program save its settings, and that saved file is what Python
  // reads below.
  controller->get_service<qa::PreferencesService>("preferences_service")->set_color_mode("QUARVEL");
  controller->cleanup();

  // Python reads back what was saved.
  const auto saved = qv_test::run_command(
      "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
      "print(d['color_mode'], json.dumps([[e['file_path'], e['is_checked']] for e in d['file_entries']], "
      "ensure_ascii=False))\" " +
      qv_test::shell_quote(settings.string()));
  ASSERT_EQ(saved.exit_code, 0) << saved.errors;
  // The bytes EF BF BD are U+FFFD in UTF-8. The odd entry keeps its place between the other two
  // and stays checked, so saving lost nothing but the unreadable character.
  EXPECT_EQ(saved.output, "QUARVEL [[\"" + first + "\", true], [\"/data/caf\xEF\xBF\xBD.mdb\", true], [\"" + second +
                              "\", true]]\n");
  // No file with the .invalid suffix stands beside the settings: they were read with one character
  // replaced and not given up as a whole.
  EXPECT_FALSE(std::filesystem::exists(settings.string() + ".invalid"));
}

TEST(ControllerRoad, ReloadsShowsChangesRefreshesAndUnloadsWithTheirEventsInOrder) {
  WiredSystem system;
  // Captured from here on, so the messages of the wiring are left out.
  qs::LogCapture log;
  auto& controller = *system.controller;

  // The result holds what was loaded, so the checked but missing database is absent from it. It
  // shows up in the warning and in the "1 of 2" below.
  EXPECT_EQ(controller.load_files_from_config(), Texts{system.database});
  EXPECT_THAT(log.messages(qs::LogLevel::WARNING),
              Contains("File not found, will be kept in config as unchecked: " + system.missing));
  EXPECT_THAT(log.messages(qs::LogLevel::INFO), Contains("Loaded 1 of 2 checked files from config"));
  EXPECT_THAT(log.messages(qs::LogLevel::INFO), Contains("Auto-loaded 1 files from config"));

  const auto operations = controller.get_service<qa::ProjectOperationsService>("project_operations_service");
  ASSERT_TRUE(operations->load_bid("10", system.database));
  const auto model = controller.get_service<qd::QuarvelAggregate>("quarvel_model");
  // The selection is set on the model directly, and the controller is expected to read it from
  // there.
  model->page_selection.select_pages({"200"});
  EXPECT_EQ(controller.get_selected_page_uids(), Texts{"200"});

  EXPECT_TRUE(controller.visualize_pages({"200"}));
  EXPECT_TRUE(wait_until([] { return monitor_workers() == 1; })) << "visualizing starts the monitoring";
  // With page 201 added the scene is published again, now with 3 geometries in place of 2.
  controller.update_page_selection({"200", "201"});
  controller.get_service<qa::PreferencesService>("preferences_service")->set_color_mode("Solid");
  // The refresh has to succeed, yet it adds no line to the event log: the list below goes straight
  // from the preference to the unload.
  const auto refreshed = controller.get_service<qa::FileLoadingService>("file_loading_service")->refresh_database(system.database);
  EXPECT_TRUE(refreshed.success) << refreshed.error_message;
  EXPECT_TRUE(controller.unload_file(system.database));

  // The whole list is compared, so an extra scene or a second unload event would fail as well. The
  // steps map to it as: page 200 gives 2, pages 200 and 201 give 3, then the preference, then the
  // unload.
  EXPECT_THAT(system.events.lines,
              ElementsAre("NATIVE_SCENE_UPDATED 2", "NATIVE_SCENE_UPDATED 3", "PREFERENCES_UPDATED color_mode Solid",
                          "FILE_UNLOADED"));
  EXPECT_TRUE(wait_until([] { return monitor_workers() == 0; })) << "the unload stops the monitoring";
  // Without an argument the current database is meant. When there is none the call gives false and
  // logs at INFO, so it does not count as an error.
  EXPECT_FALSE(controller.unload_file()) << "nothing is loaded any more";
  EXPECT_THAT(log.messages(qs::LogLevel::INFO), Contains("Unload skipped - no file currently loaded"));
}

TEST(ControllerRoad, AFailedUnloadOfTheShownDatabaseKeepsFollowingItsCommits) {
  WiredSystem system;
  auto& controller = *system.controller;
  ASSERT_NO_FATAL_FAILURE(system.show_first_page());

  // Opened after the monitoring has begun, so its start is not in this log and the single start
  // line expected below has to come from the restart.
  qs::LogCapture log;
  // The path was never loaded, so the unload fails while another database is on show. The
  // monitoring of that one must survive the failed call.
  EXPECT_FALSE(controller.unload_file((system.home / "never loaded.mdb").string()));
  EXPECT_EQ(error_lines(log),
            Texts{"ERROR quarvel_visualizer.Orchestrators.File: Failed to unload file: Failed to unload file"});
  EXPECT_EQ(count(log.messages(qs::LogLevel::INFO), "Using event-based transaction monitoring"), 1)
      << "the monitoring stopped before the unload is started again";
  EXPECT_TRUE(wait_until([] { return monitor_workers() == 1; }));
  EXPECT_EQ(system.events.lines, Texts{"NATIVE_SCENE_UPDATED 2"}) << "no FILE_UNLOADED";
}

// Puts the wrong kind of object under `key` (a wiring fault) and gives what puts the real one
// back; the real one stays alive meanwhile for those that hold it.
template <class T>
std::function<void()> misregister(qa::ServiceContainer& container, const std::string& key) {
  // For a lazy service this get may be what builds it. The pointer held here keeps the real object
  // alive once the container has dropped it.
  const std::shared_ptr<T> kept = container.get<T>(key);
  // A shared int is of no type that the users ask for, so each get of this key throws the error
  // about another type until the real object is put back.
  container.register_instance(key, std::make_shared<int>(0));
  // The container is captured by reference, so the returned function has to be called while the
  // container is alive.
  return [&container, key, kept] { container.register_instance(key, kept); };
}

Texts starting_with(const Texts& lines, const std::string& head) {
  Texts found;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&head](const std::string& line) { return line.starts_with(head); });
  return found;
}

TEST(ControllerRoad, AFailedUnloadIsLoggedOnceAndTheDatabaseStaysLoadedAndFollowed) {
  struct Case {
    const char* name;
    // Calling it causes the failure and returns the function that ends it, so each case carries
    // its own undo.
    std::function<std::function<void()>(WiredSystem&)> break_it;  // gives what mends it
  };
  const std::vector<Case> cases = {
      {"the settings cannot be written",
       [](WiredSystem&) -> std::function<void()> {
         // As on a full disk, which stops root as well.
         auto full_disk = std::make_shared<qv_test::FilesCannotGrow>();
         // mutable is needed because reset changes the captured pointer; letting go of it lifts
         // the limit.
         return [full_disk]() mutable { full_disk.reset(); };
       }},
      {"the visualization service is miswired",
       [](WiredSystem& system) { return misregister<qa::VisualizationService>(*system.container, "visualization_service"); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WiredSystem system;
    auto& controller = *system.controller;
    ASSERT_NO_FATAL_FAILURE(system.show_first_page());
    // Read before the failure is set up, so the later comparison shows that the failed unload left
    // the settings as they were, with neither a changed nor a cut file.
    const std::string settings = qv_test::read_file(system.home / ".quarvel_visualizer" / "config.json");
    const std::function<void()> mend = test.break_it(system);

    qs::LogCapture log;
    EXPECT_FALSE(controller.unload_file(system.database));
    const Texts errors = error_lines(log);
    // Just the head is compared, since the rest of the message differs between the cases. "Error
    // unloading file" belongs to an unload that threw; one that merely gives false is logged as
    // "Failed to unload file".
    EXPECT_EQ(starting_with(errors, "ERROR quarvel_visualizer.Orchestrators.File: Error unloading file: ").size(), 1u)
        << testing::PrintToString(errors);
    // Mended before the state is checked, because the bid and the page are loaded again below and
    // need the real service and a writable disk.
    mend();

    const auto model = controller.get_service<qd::QuarvelAggregate>("quarvel_model");
    EXPECT_EQ(model->file_manager->current_file_path, system.database);
    EXPECT_EQ(model->file_manager->project_repository().loaded_files().keys(), Texts{system.database});
    // A fatal check, because the next line dereferences the pointer.
    ASSERT_TRUE(model->hierarchy_manager.data()->loaded_files);
    EXPECT_EQ(model->hierarchy_manager.data()->loaded_files->size(), 1u);
    EXPECT_EQ(qv_test::read_file(system.home / ".quarvel_visualizer" / "config.json"), settings);
    EXPECT_EQ(system.events.lines, Texts{"NATIVE_SCENE_UPDATED 2"}) << "no FILE_UNLOADED";
    EXPECT_TRUE(wait_until([] { return monitor_workers() == 1; })) << "the database shown is still followed";
    // Loading the bid and showing the page once more proves that the database is still usable and
    // not just still listed.
    EXPECT_TRUE(controller.get_service<qa::ProjectOperationsService>("project_operations_service")
                    ->load_bid("10", system.database));
    EXPECT_TRUE(controller.visualize_pages({"200"}));
  }
}

// This program's service succeeds or raises; a service whose result fails is reported with its
// message, and nothing is shown.
class FailingVisualizationService : public qa::VisualizationService {
 public:
  using qa::VisualizationService::VisualizationService;
  // The inherited constructors take the same arguments as the real service, so
  // serve_visualization_service can build this class unchanged. The result is a failure without an
  // exception, a separate path through the orchestrator.
  qa::VisualizationResultDto visualize_pages(const qa::VisualizationRequestDto&) override {
    return {.success = false, .error_message = "the scene could not be built"};
  }
};

TEST(ControllerRoad, AVisualizationWhoseResultFailsIsLoggedWithTheResultsMessage) {
  WiredSystem system;
  // Registered over the service set up by the constructor. Nothing has been visualized yet, so
  // this class is the one built at the first use.
  system.serve_visualization_service<FailingVisualizationService>();
  auto& controller = *system.controller;
  ASSERT_EQ(controller.load_files_from_config().size(), 1u);
  ASSERT_TRUE(controller.get_service<qa::ProjectOperationsService>("project_operations_service")
                  ->load_bid("10", system.database));
  qs::LogCapture log;
  EXPECT_FALSE(controller.visualize_pages({"200"}));
  Texts errors;
  for (const auto& line : log.lines())
    if (line.starts_with("ERROR ")) errors.push_back(line);
  // Exactly one error line is expected, and its tail is the error_message of the result.
  EXPECT_EQ(errors, Texts{"ERROR quarvel_visualizer.Orchestrators.Visualization: Visualization failed: the scene could "
                          "not be built"});
  EXPECT_TRUE(system.events.lines.empty()) << "no scene is published";
}

TEST(ControllerRoad, RejectsAVisualizationWithoutPagesOrWithoutACurrentDatabase) {
  WiredSystem system;
  auto& controller = *system.controller;
  qs::LogCapture log;
  // Both conditions fail here, no pages and no database, and the log names the pages. This fixes
  // the order of the two checks.
  EXPECT_FALSE(controller.visualize_pages({})) << "nothing is loaded yet";
  // Now pages are given and just the database is missing, which is logged as an invalid request.
  EXPECT_FALSE(controller.visualize_pages({"200"}));
  ASSERT_EQ(controller.load_files_from_config().size(), 1u);
  // The reverse case: a database is loaded and the pages are missing.
  EXPECT_FALSE(controller.visualize_pages({}));
  EXPECT_EQ(starting_with(log.messages(qs::LogLevel::INFO), "Visualization rejected"),
            (Texts{"Visualization rejected - no pages selected", "Visualization rejected - invalid request",
                   "Visualization rejected - no pages selected"}));
  EXPECT_TRUE(system.events.lines.empty()) << "no scene is published";
  // Checked without waiting, since a rejected request must not reach the step that starts the
  // worker.
  EXPECT_EQ(monitor_workers(), 0) << "no monitoring is started";
}

TEST(ControllerRoad, AShutdownWhoseCleanUpFailsIsLoggedAndTheQuitGoesOn) {
  using Misregister = std::function<void()> (*)(qa::ServiceContainer&, const std::string&);
  // Each key is paired with the misregister made for its own type, because the real object has to
  // be fetched as that type before it is replaced.
  const std::pair<const char*, Misregister> cases[] = {
      {"visualization_orchestrator", misregister<qa::VisualizationOrchestrator>},
      {"visualization_service", misregister<qa::VisualizationService>},
  };
  for (const auto& [key, replace] : cases) {
    SCOPED_TRACE(key);
    WiredSystem system;
    // A page is shown first, so the shutdown has a running worker to clean up when the failure
    // hits it.
    ASSERT_NO_FATAL_FAILURE(system.show_first_page());
    const std::function<void()> mend = replace(*system.container, key);
    qs::LogCapture log;
    // The error of the clean-up must stay inside the handler. If it left publish, whoever asked to
    // quit would receive it.
    EXPECT_NO_THROW(system.controller->get_service<qa::IEventBus>("event_bus")
                        ->publish<qi::AppEvents::APPLICATION_QUIT_REQUESTED>());
    // Put back before the round ends, because the destructor of system runs the clean-up again and
    // needs the real object.
    mend();
    EXPECT_THAT(log.messages(qs::LogLevel::INFO), Contains("Application shutdown requested"));
    EXPECT_THAT(log.messages(qs::LogLevel::INFO), testing::Not(Contains("Lifecycle cleanup complete")));
    const auto records = log.records();
    // Records are searched, not formatted lines, because the text of the exception is checked as
    // well.
    const auto shutdown = std::find_if(records.begin(), records.end(), [](const qs::LogRecord& record) {
      return record.level == qs::LogLevel::ERROR && record.message.starts_with("Error during shutdown: ");
    });
    ASSERT_NE(shutdown, records.end());
    // The container's error names the key, so the message tells which service was at fault.
    EXPECT_THAT(shutdown->message, testing::HasSubstr(key));
    EXPECT_NE(shutdown->exception_text, "") << "the record carries the error";
  }
}

TEST(ControllerRoad, AReloadThatCannotRunIsLoggedAndGivesNothing) {
  WiredSystem system;
  const std::function<void()> mend =
      misregister<qa::LoadFilesFromConfigUseCase>(*system.container, "load_files_from_config_use_case");
  qs::LogCapture log;
  // The failed lookup inside the controller comes out as an empty list, not as an exception.
  EXPECT_TRUE(system.controller->load_files_from_config().empty());
  mend();
  const auto records = log.records();
  const auto failure = std::find_if(records.begin(), records.end(),
                                    [](const qs::LogRecord& record) { return record.level == qs::LogLevel::ERROR; });
  // Fatal, because failure is dereferenced next.
  ASSERT_NE(failure, records.end());
  // The message is the controller's own head followed by the container's error, so it names the
  // key and the reason.
  EXPECT_EQ(failure->message,
            "Error loading files from config: Service 'load_files_from_config_use_case' is registered with another type");
  EXPECT_NE(failure->exception_text, "") << "the record carries the error";
  // One failure gives one error record; a second layer logging it again would make this 2.
  EXPECT_EQ(log.messages(qs::LogLevel::ERROR).size(), 1u);
  EXPECT_FALSE(system.controller->get_service<qd::QuarvelAggregate>("quarvel_model")->file_manager->current_file_path)
      << "nothing was loaded";
}

TEST(ControllerRoad, CleanupEndsTheMonitorWorkerAndMayBeRepeated) {
  WiredSystem system;
  auto& controller = *system.controller;
  ASSERT_NO_FATAL_FAILURE(system.show_first_page());

  qs::LogCapture log;
  controller.cleanup();
  // There is no wait_until here: the worker must already be gone when cleanup returns.
  EXPECT_EQ(monitor_workers(), 0) << "the clean-up waits for the worker";
  controller.cleanup();
  EXPECT_EQ(monitor_workers(), 0);
  // The count of 2 shows that the second call goes through the same steps and is not skipped. The
  // destructor of system adds a further call after this.
  EXPECT_EQ(count(log.messages(qs::LogLevel::INFO), "Visualization resources cleaned up"), 2);
  EXPECT_EQ(count(log.messages(qs::LogLevel::INFO), "AppController cleanup complete"), 2);
  EXPECT_NE(controller.get_service<qd::QuarvelAggregate>("quarvel_model"), nullptr) << "the controller still works";
}

}  // namespace
