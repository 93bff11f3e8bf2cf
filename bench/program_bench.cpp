// Start-up of the program, through the very function its main runs, up to the main window's
// first paint, against a bare Qt program that shows one maximized window, in the same run and by
// turns. Each start makes and ends its own QApplication; the home folder is empty, so nothing is
// loaded. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_program
//
// A third start, the bare window holding one QOpenGLWidget in the viewer's surface format and, as
// the viewer behind the first tab, not shown, tells how much of the difference is the OpenGL
// composition that any window with a GL widget pays (the driver loaded, its contexts made), and
// how much is the program's own.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <functional>
#include <stdexcept>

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

// An X server such as Xvfb resets itself whenever its last client leaves. Between two starts the
// next one would wait for that reset, or find no server at all; held open, this connection keeps
// the server as a desktop keeps it.
class DisplayHold {
 public:
  DisplayHold() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) {
      xcb_disconnect(connection_);
      throw std::runtime_error("No X display to start on");
    }
  }
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;
  ~DisplayHold() { xcb_disconnect(connection_); }

 private:
  xcb_connection_t* connection_;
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

double bare_gl_start(QElapsedTimer& timer) {
  FirstPaint paint(timer);
  timer.start();
  QApplication app(fake_argc, fake_argv);
  QMainWindow window;
  window.setWindowTitle("QUARVEL 3D Visualizer");
  auto* central = new QWidget();
  auto* gl_widget = new QOpenGLWidget(central);
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  gl_widget->setFormat(format);
  gl_widget->hide();
  window.setCentralWidget(central);
  window.installEventFilter(&paint);
  window.showMaximized();
  QApplication::exec();
  return paint.ms;
}

void BM_StartupToFirstPaintAgainstBareQt(benchmark::State& state) {
  const DisplayHold display;
  QTemporaryDir home;
  setenv("HOME", home.path().toUtf8().constData(), 1);
  std::vector<double> program_ms, bare_ms, bare_gl_ms;
  QElapsedTimer timer;
  const std::array<std::function<void()>, 3> starts{
      [&] { program_ms.push_back(program_start(timer)); },
      [&] { bare_ms.push_back(bare_start(timer)); },
      [&] { bare_gl_ms.push_back(bare_gl_start(timer)); },
  };
  // Each start goes first in every third round, so that none always follows the same other.
  std::size_t first = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < starts.size(); ++i) starts[(first + i) % starts.size()]();
    first = (first + 1) % starts.size();
  }
  const double ours = qv_bench::median(program_ms), theirs = qv_bench::median(bare_ms),
               with_gl = qv_bench::median(bare_gl_ms);
  state.counters["program_ms"] = ours;
  state.counters["bare_qt_ms"] = theirs;
  state.counters["overhead_pct"] = (ours / theirs - 1.0) * 100.0;
  state.counters["bare_qt_gl_ms"] = with_gl;
  state.counters["overhead_over_gl_pct"] = (ours / with_gl - 1.0) * 100.0;
  state.counters["gl_share_of_gap_pct"] = (with_gl - theirs) / (ours - theirs) * 100.0;
}

BENCHMARK(BM_StartupToFirstPaintAgainstBareQt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

}  // namespace

BENCHMARK_MAIN();
