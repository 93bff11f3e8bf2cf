// A scene of 1,000,000 triangles in 2,000 meshes published as NATIVE_SCENE_UPDATED and delivered
// by the UI event coordinator of the real main window to its viewer, up to the finished next
// frame, against the same viewer fed the same scene as ready-made lists. The two alternate frame
// by frame in the same run, so that the load of a shared machine falls on both alike; the
// counters are the medians and the delivery's extra cost. Needs a display:
//   xvfb-run -a build/bin/bench_coordinator
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QTabWidget>

#include <cstdio>
#include <memory>

#include "bench_stats.hpp"
#include "common/test_env.hpp"
#include "presentation/gui_helpers.hpp"
#include "qt_bench_main.hpp"
#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/config/di_config.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"
#include "wavy_patches.hpp"

namespace qa = quarvel_visualizer::application;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;
namespace qv = quarvel_visualizer::visualization;

namespace {

// The scene as the visualization service publishes it, and as ready-made viewer lists.
struct Scene {
  std::shared_ptr<const qi::SceneGeometries> geometries;
  qv::Bounds bounds;
  qp::CoordinateLists vertices, normals;
  qp::IndexLists indices;
  QVariantList entries;
};

Scene make_scene() {
  std::vector<qv::MeshData> meshes;
  qv::MeshColors colors;
  for (int i = 0; i < qv_bench::kMeshes; ++i) {
    meshes.push_back(qv_bench::patch(i));
    colors.insert_or_assign("mesh_" + std::to_string(i),
                            qv::ResolvedColor{"#c08040", i % qv_bench::kTranslucentEvery == 0 ? 0.5 : 1.0});
  }
  qv::SceneConversion converted = qv::convert_meshes_to_geometries(meshes, colors, false);
  Scene scene;
  for (const auto& g : converted.geometries) {
    scene.vertices.push_back(g.vertices);
    scene.normals.push_back(g.normals);
    scene.indices.push_back(g.faces);
    scene.entries.push_back(QVariantMap{{"color", QString::fromStdString(g.color)}, {"opacity", g.opacity}});
  }
  scene.bounds = converted.bounds;
  scene.geometries = std::make_shared<const qi::SceneGeometries>(std::move(converted.geometries));
  return scene;
}

// The program's composition over an empty home folder, and its main window on screen with the
// "Takeoff" tab, whose viewer is drawn.
struct WiredWindow {
  qv_test::TempHome home;
  std::unique_ptr<qa::ServiceContainer> container;
  std::unique_ptr<qp::MainWindow> window;

  WiredWindow() {
    container = quarvel_visualizer::config::configure_application(home / "log");
    window = std::make_unique<qp::MainWindow>(*container->get<qa::AppController>("app_controller"));
    window->tab_widget->setCurrentWidget(window->takeoff_tab);
    if (!qv_test::show_on_screen(*window, *window->opengl_viewer->_canvas)) {
      std::fprintf(stderr, "no window on the display\n");
    }
  }
};

void finish_frame(qp::OpenGLMeshViewer& viewer) {
  viewer._draw_frame();
  viewer._canvas->context()->extraFunctions()->glFinish();
}

void BM_DeliveryAgainstReadyLists(benchmark::State& state) {
  static const Scene scene = make_scene();
  WiredWindow wired;
  qp::OpenGLMeshViewer& viewer = *wired.window->opengl_viewer;
  qa::IEventBus& bus = *wired.container->get<qa::IEventBus>("event_bus");
  std::vector<double> delivered_ms, ready_ms;
  QElapsedTimer timer;
  const auto delivered = [&] {
    timer.start();
    bus.publish<qi::AppEvents::NATIVE_SCENE_UPDATED>(scene.geometries, scene.bounds);
    finish_frame(viewer);
    delivered_ms.push_back(timer.nsecsElapsed() / 1e6);
  };
  const auto ready = [&] {
    timer.start();
    viewer.apply_mesh_data(scene.vertices, scene.normals, scene.indices, scene.entries);
    finish_frame(viewer);
    ready_ms.push_back(timer.nsecsElapsed() / 1e6);
  };
  // Each side goes first every other round, so that neither always follows the other's scene.
  bool delivered_first = true;
  for (auto _ : state) {
    if (delivered_first) {
      delivered();
      ready();
    } else {
      ready();
      delivered();
    }
    delivered_first = !delivered_first;
  }
  const double ours = qv_bench::median(delivered_ms), theirs = qv_bench::median(ready_ms);
  state.counters["delivered_ms"] = ours;
  state.counters["ready_lists_ms"] = theirs;
  state.counters["overhead_pct"] = (ours / theirs - 1.0) * 100.0;
  wired.window->close();
}

BENCHMARK(BM_DeliveryAgainstReadyLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(21);

}  // namespace

int main(int argc, char** argv) {
  return qv_bench::run_benchmarks_in_application(argc, argv);
}
