// The main window over the program's own composition, each figure against a peer measured turn
// by turn in the same run, so that the load of a shared machine falls on both alike; the counters
// are medians and the ratios ours / peer. Needs a display and the build's driver registration:
//   ODBCSYSINI=build xvfb-run -a build/bin/bench_main_window
// BM_ConstructWindow: the whole window (handlers, widgets, menu bar, no database read) against a
// bare QMainWindow holding the same four panels in the same tabs.
// BM_StartUpReload: construction and the first turns of the event loop, which reload two checked
// databases into the Bids tree, against the controller's reload alone over the same settings.
// BM_SlowVersionService: construction and the first turns while the version service never
// answers, against the same without an update service: the web request stays off the GUI thread.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/local_http_server.hpp"
#include "presentation/gui_helpers.hpp"
#include "presentation/window_fixture.hpp"
#include "qt_bench_main.hpp"
#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/status_panel.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"

namespace qp = quarvel_visualizer::presentation;
using qv_window_test::job;
using qv_window_test::settings_checking;
using qv_window_test::WiredWindow;

namespace {

constexpr int kTurns = 15;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double milliseconds_of(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Runs the event loop until the zero-delay timers armed before this call have fired.
void run_first_turns() {
  bool done = false;
  QTimer::singleShot(0, [&] { done = true; });
  qv_test::process_events_until([&] { return done; });
}

// Two databases of one bid each, written once for the whole run.
struct Databases {
  qv_test::TempDir dir;
  std::vector<std::string> paths{(dir / "Harbor.mdb").string(), (dir / "Quay.mdb").string()};
  Databases() {
    qv_test::write(job(10, "Harbor Offices"), paths[0]);
    qv_test::write(job(20, "Quay Sheds"), paths[1]);
  }
};

void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& peer,
            const char* ours_name, const char* peer_name) {
  state.counters[ours_name] = median(ours);
  state.counters[peer_name] = median(peer);
  state.counters["ratio"] = median(ours) / median(peer);
}

void BM_ConstructWindow(benchmark::State& state) {
  std::vector<double> ours, bare;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      WiredWindow wired;
      ours.push_back(milliseconds_of([&] { wired.open(); }));
      quarvel_visualizer::infrastructure::EventBus bus;
      bare.push_back(milliseconds_of([&] {
        QMainWindow window;
        auto* tabs = new QTabWidget(&window);
        tabs->addTab(new qp::ProjectView(nullptr, bus), "Bids");
        auto* takeoff = new QWidget();
        new qp::TakeoffSidebar(takeoff);
        new qp::OpenGLMeshViewer(takeoff);
        tabs->addTab(takeoff, "Takeoff");
        new qp::StatusPanel(tabs);
        window.setCentralWidget(tabs);
      }));
    }
  }
  report(state, ours, bare, "window_ms", "bare_panels_ms");
}

void BM_StartUpReload(benchmark::State& state) {
  const Databases databases;
  std::vector<double> ours, controller_only;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      {
        WiredWindow wired(settings_checking(databases.paths));
        ours.push_back(milliseconds_of([&] {
          wired.open();
          run_first_turns();
        }));
      }
      WiredWindow wired(settings_checking(databases.paths));
      controller_only.push_back(milliseconds_of([&] { wired.controller->load_files_from_config(); }));
    }
  }
  report(state, ours, controller_only, "window_reload_ms", "controller_reload_ms");
}

void BM_SlowVersionService(benchmark::State& state) {
  qv_test::LocalHttpServer silent;  // takes each request and never answers
  std::vector<double> ours, without;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      {
        WiredWindow wired;
        wired.ask_version_service_at(silent.url("/quarvel3d/api"));
        ours.push_back(milliseconds_of([&] {
          wired.open();
          run_first_turns();
        }));
      }
      WiredWindow wired;
      without.push_back(milliseconds_of([&] {
        wired.open();
        run_first_turns();
      }));
    }
  }
  report(state, ours, without, "silent_service_ms", "no_service_ms");
}

BENCHMARK(BM_ConstructWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StartUpReload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SlowVersionService)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return qv_bench::run_benchmarks_in_application(argc, argv);
}
