// Start-up of the program, through the very function its main runs, up to the main window's
// first paint, against a bare Qt program that shows one maximized window, in the same run and by
// turns. Each start makes and ends its own QApplication; the home folder is empty, so nothing is
// loaded. Needs a display:
//   xvfb-run -a build/bin/bench_program
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "bench_stats.hpp"
#include "quarvel_visualizer/main.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"

namespace {

// Notes the first paint of the window it watches, then closes that window from the event loop.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QElapsedTimer& timer) : timer_(timer) {}
  double ms = -1.0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && ms < 0) {
      ms = timer_.nsecsElapsed() / 1e6;
      auto* window = static_cast<QWidget*>(watched);
      QTimer::singleShot(0, window, [window] { window->close(); });
    }
    return false;
  }

 private:
  QElapsedTimer& timer_;
};

int fake_argc = 1;
char program_name[] = "bench_program";
char* fake_argv[] = {program_name, nullptr};

double program_start(QElapsedTimer& timer) {
  FirstPaint paint(timer);
  timer.start();
  quarvel_visualizer::run_application(fake_argc, fake_argv, [&paint](quarvel_visualizer::presentation::MainWindow& w) {
    w.installEventFilter(&paint);
  });
  return paint.ms;
}

double bare_start(QElapsedTimer& timer) {
  FirstPaint paint(timer);
  timer.start();
  QApplication app(fake_argc, fake_argv);
  QMainWindow window;
  window.setWindowTitle("QUARVEL 3D Visualizer");
  window.installEventFilter(&paint);
  window.showMaximized();
  QApplication::exec();
  return paint.ms;
}

void BM_StartupToFirstPaintAgainstBareQt(benchmark::State& state) {
  QTemporaryDir home;
  setenv("HOME", home.path().toUtf8().constData(), 1);
  std::vector<double> program_ms, bare_ms;
  QElapsedTimer timer;
  for (auto _ : state) {
    program_ms.push_back(program_start(timer));
    bare_ms.push_back(bare_start(timer));
  }
  const double ours = qv_bench::median(program_ms), theirs = qv_bench::median(bare_ms);
  state.counters["program_ms"] = ours;
  state.counters["bare_qt_ms"] = theirs;
  state.counters["overhead_pct"] = (ours / theirs - 1.0) * 100.0;
}

BENCHMARK(BM_StartupToFirstPaintAgainstBareQt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(11);

}  // namespace

BENCHMARK_MAIN();
