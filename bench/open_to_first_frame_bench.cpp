// Opening a large takeoff database up to the first frame that shows its page, through the
// program's own wiring, against the work that cannot be avoided, at 10,000, 100,000 and 300,000
// takeoffs (a quarter each of area outlines, their holes, walls and counts, all on the first page
// of one bid, written to disk row by row by mdb_writer).
//
// Wired: the program's composition and its main window over the whole screen on the "Takeoff"
// tab, over an empty settings file in a temporary home folder, as the window tests wire it (the
// database monitoring on a stand-in of the takeoff application's events, no update check); the
// File handler loads the database, the bid's row is picked in the Bids tree, and the clock stops
// when the viewer's canvas has put out its next frame. Peer: the reader's two reads of the same file (the
// hierarchy and the bid), the mesh build, the conversion into viewer geometry and a bare viewer of the same
// size fed views into that geometry, up to its next frame.
//
// Each road runs once in a process of its own (this program started again with --road), so that
// every road finds a fresh heap as the first open of a running program does, and so that its peak
// memory is its own: the peak is the child's ru_maxrss from wait4, and "added" is that peak less
// the child's resident memory just before the road. The sides take turns, the wired one first in
// the first round (it tells the peer its canvas size). The counters are medians. Needs a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_open_to_first_frame
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_stats.hpp"
#include "child_road.hpp"
#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "large_bid.hpp"
#include "presentation/gui_helpers.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/handlers/file_operation_handler.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace fs = std::filesystem;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;
namespace qv = quarvel_visualizer::visualization;
using json = nlohmann::ordered_json;

namespace {

constexpr int kBid = 10;
constexpr int kFirstPage = 100;
constexpr int kLayer = 300;
constexpr int kSlab = 1;
constexpr int kWall = 2;
constexpr int kPostsFrom = 10;  // plus the shape
constexpr std::int64_t kShapes[] = {0, 1, 2, 3, 13, 14, 15};
// UID blocks of the four kinds of takeoff.
constexpr int kOutlineUids = 1'000'000, kHoleUids = 2'000'000, kWallUids = 3'000'000, kCountUids = 4'000'000;

// ---------------------------------------------------------------------------------------------
// The database

// "x;y;x;y..." in the shortest fixed notation that reads back as the same numbers.
std::string position_text(const std::vector<double>& numbers) {
  std::string text;
  char digits[64];
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) text += ';';
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, numbers[i], std::chars_format::fixed);
    text.append(digits, end);
  }
  return text;
}

// The takeoffs of a database of `count`: area outlines with their holes in turn, then walls (a
// quarter of them arcs), then counts cycling through the solid shapes, on a near-square grid.
class TakeoffRows {
 public:
  explicit TakeoffRows(int count) : count_(count), per_kind_(count / 4) {
    while (columns_ * columns_ < per_kind_) ++columns_;
  }

  bool next(json& row) {
    if (next_ == count_) return false;
    row = row_of(next_++);
    return true;
  }

 private:
  std::pair<double, double> place(int i) const {
    return {(i % columns_) * qv_bench::SPACING, (i / columns_) * qv_bench::SPACING};
  }

  json row_of(int n) const {
    const std::string page = std::to_string(kFirstPage);
    if (n < 2 * per_kind_) {
      const int i = n / 2;
      const auto [cx, cy] = place(i);
      if (n % 2 == 0) {
        return {kOutlineUids + i,
                kBid,
                kSlab,
                page,
                position_text(qv_bench::ring(cx, cy, 100.0, qv_bench::OUTLINE_POINTS, 0.15)),
                0.0,
                -1,
                0};
      }
      return {kHoleUids + i,
              kBid,
              kSlab,
              page,
              position_text(qv_bench::ring(cx, cy, 30.0, qv_bench::HOLE_POINTS, 0.1)),
              0.0,
              -1,
              kOutlineUids + i};
    }
    if (n < 3 * per_kind_) {
      const int i = n - 2 * per_kind_;
      const auto [x, y0] = place(i);
      const double y = y0 + 150.0;
      const bool arc = i % 4 == 0;
      std::vector<double> numbers = {x, y, x + 200.0, y + 40.0};
      if (arc) numbers.insert(numbers.end(), {x + 100.0, y + 90.0});
      return {kWallUids + i, kBid, kWall, page, position_text(numbers), 0.0, arc ? 0 : -1, 0};
    }
    const int i = n - 3 * per_kind_;
    const auto [x, y] = place(i);
    return {kCountUids + i,
            kBid,
            kPostsFrom + kShapes[i % 7],
            page,
            position_text({x + 150.0, y}),
            0.1 * (i % 10),
            -1,
            0};
  }

  int count_, per_kind_, columns_ = 1, next_ = 0;
};

// One bid of one project, its first page holding every takeoff and a second page none.
qv_test::TakeoffTables small_tables() {
  const json null = nullptr;
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{kBid, 1, "Harbor View Offices", "J-10", 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{kFirstPage, kBid, "Plan.pdf", null, "A-1", 1},
             {kFirstPage + 1, kBid, "Notes.pdf", null, "A-2", 2}};
  t.layers = {{kLayer, kBid, 1}};
  t.cdn_types = {{1, "Slabs"}, {2, "Walls"}, {3, "Posts"}};
  t.conditions = {{kSlab, kBid, "Slab", 1, 4.0, 0, 0, 0, 1.0, 12.0, 0, 0x00c08040, 0, "1", 1, kLayer},
                  {kWall, kBid, "Wall", 0, 6.0, 96.0, 0, 0, 0, 0, 0, 255, 0, "2", 1, kLayer}};
  for (const std::int64_t shape : kShapes) {
    t.conditions.push_back({kPostsFrom + shape, kBid, "Post", 2, 0, 30.0, 12.0, 8.0, 0, 0, shape, 0x004080c0,
                            0, "3", 2, kLayer});
  }
  return t;
}

void write_takeoff_database(const fs::path& path, int takeoffs) {
  qv_test::TakeoffTables tables = small_tables();
  tables.takeoff_rows = [rows = TakeoffRows(takeoffs)](json& row) mutable { return rows.next(row); };
  qv_test::write(tables, path);
}

// ---------------------------------------------------------------------------------------------
// The roads, each run in a child process

std::size_t mesh_count(const qp::OpenGLMeshViewer& viewer) {
  return (viewer._opaque_meshes ? viewer._opaque_meshes->size() : 0) +
         (viewer._transparent_meshes ? viewer._transparent_meshes->size() : 0);
}

std::int64_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return 0;
}

// What a road tells the benchmark: one line of whole numbers on standard output.
struct RoadReport {
  std::int64_t microseconds = 0;
  std::int64_t meshes = 0;
  std::int64_t before_road_kib = 0;
  std::int64_t canvas_width = 0, canvas_height = 0;

  std::string line() const {
    std::string text = "road";
    for (const std::int64_t number : {microseconds, meshes, before_road_kib, canvas_width, canvas_height})
      text += ' ' + std::to_string(number);
    return text + '\n';
  }
  static std::optional<RoadReport> parse(const std::string& text) {
    const std::size_t at = text.rfind("road ");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream in(text.substr(at + 5));
    RoadReport r;
    if (!(in >> r.microseconds >> r.meshes >> r.before_road_kib >> r.canvas_width >> r.canvas_height))
      return std::nullopt;
    return r;
  }
};

// How long the frame after a road may take to appear: hundreds of thousands of meshes on a
// software renderer take seconds.
constexpr std::chrono::milliseconds kFrameDeadline = std::chrono::minutes(5);

// Shows `window` and waits until `canvas` has put out its first frame.
void show_until_drawn(QWidget& window, const QOpenGLWidget& canvas, bool maximized) {
  qv_test::FrameCounter frames(canvas);
  if (maximized) {
    window.showMaximized();
  } else {
    window.show();
  }
  if (!qv_test::process_events_until(
          [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }) ||
      !frames.wait_for(1))
    throw std::runtime_error("the window was not drawn");
}

QTreeWidgetItem* bid_row(const qp::ProjectView& view, int uid) {
  for (QTreeWidgetItemIterator it(view.top_tree); *it; ++it) {
    const qp::ItemInfo info = view._get_item_info(*it);
    if (info.kind == "bid" && info.uid == std::to_string(uid)) return *it;
  }
  return nullptr;
}

// The program's window, as a user opens the database through the File handler and picks the
// bid's row in the Bids tree; the first page is selected for them, and its scene drawn.
RoadReport wired_road(const std::string& database) {
  qv_window_test::WiredWindow wired;
  qp::MainWindow& window = wired.open();
  window.tab_widget->setCurrentWidget(window.takeoff_tab);
  // Without a window manager on the display nobody maximizes the window: it takes the screen.
  window.setGeometry(window.screen()->availableGeometry());
  const QOpenGLWidget& canvas = *window.opengl_viewer->_canvas;
  show_until_drawn(window, canvas, true);

  RoadReport report;
  report.before_road_kib = resident_kib();
  qv_test::FrameCounter frames(canvas);
  QElapsedTimer timer;
  timer.start();
  window.handlers.file_ops->_load_specific_files({database});
  QTreeWidgetItem* row = bid_row(*window.project_view, kBid);
  if (!row) throw std::runtime_error("the bid is not in the Bids tree");
  window.project_view->top_tree->setCurrentItem(row);
  // Nothing above runs the event loop, so the next frame is the first with the page's meshes.
  if (!frames.wait_for_next(kFrameDeadline)) throw std::runtime_error("no frame after the bid pick");
  report.microseconds = timer.nsecsElapsed() / 1000;
  report.meshes = static_cast<std::int64_t>(mesh_count(*window.opengl_viewer));
  report.canvas_width = canvas.width();
  report.canvas_height = canvas.height();
  return report;
}

// The same database read, meshed, converted and drawn by a bare viewer, with nothing between.
RoadReport peer_road(const std::string& database, int canvas_width, int canvas_height) {
  // A home folder as fresh as the wired road's, where Mesa finds no shader compiled before.
  const qv_test::TempHome home;
  qp::OpenGLMeshViewer viewer;
  // The viewer's canvas fills it without margins.
  viewer.resize(canvas_width, canvas_height);
  const QOpenGLWidget& canvas = *viewer._canvas;
  show_until_drawn(viewer, canvas, false);

  RoadReport report;
  report.before_road_kib = resident_kib();
  qv_test::FrameCounter frames(canvas);
  QElapsedTimer timer;
  timer.start();
  const qi::MdbParser parser;
  const auto hierarchy = parser.parse_file(database);
  const qi::BidData data = parser.get_bid_data(database, std::to_string(kBid));
  // The meshes go once converted and the geometry once handed over, as they do in the program.
  {
    const qv::SceneConversion scene = [&] {
      const qv::MeshBuildResult built =
          qv::process_takeoffs_to_meshes(data.bid_conditions, data.bid_takeoffs, {.color_mode = "QUARVEL"});
      return qv::convert_meshes_to_geometries(built.meshes, built.mesh_colors, false);
    }();
    qp::CoordinateViews vertices, normals;
    qp::IndexViews indices;
    QVariantList colors;
    for (const qv::SceneGeometry& geometry : scene.geometries) {
      vertices.emplace_back(geometry.vertices);
      normals.emplace_back(geometry.normals);
      indices.emplace_back(geometry.faces);
      colors.push_back(QVariantMap{{QStringLiteral("color"), QString::fromStdString(geometry.color)},
                                   {QStringLiteral("opacity"), geometry.opacity}});
    }
    viewer.apply_mesh_views(vertices, normals, indices, colors);
  }
  if (!frames.wait_for_next(kFrameDeadline)) throw std::runtime_error("no frame after the scene");
  report.microseconds = timer.nsecsElapsed() / 1000;
  report.meshes = static_cast<std::int64_t>(mesh_count(viewer));
  report.canvas_width = canvas.width();
  report.canvas_height = canvas.height();
  return report;
}

// A message box during a road means the road went wrong; it would wait for a user for ever.
void end_at_any_message_box(QTimer& watch) {
  QObject::connect(&watch, &QTimer::timeout, [] {
    if (const auto* box = qobject_cast<const QMessageBox*>(QApplication::activeModalWidget())) {
      std::fprintf(stderr, "road failed: a message box says %s\n", box->text().toUtf8().constData());
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  watch.start(std::chrono::milliseconds(100));
}

// The child's side: `--road wired DATABASE` or `--road peer DATABASE WIDTH HEIGHT`.
int run_road_here(int argc, char** argv) {
  QApplication app(argc, argv);
  QTimer watch;
  end_at_any_message_box(watch);
  try {
    const std::string road = argv[2];
    const RoadReport report =
        road == "wired" ? wired_road(argv[3]) : peer_road(argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    std::fputs(report.line().c_str(), stdout);
    std::fflush(stdout);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "road failed: %s\n", error.what());
    return 1;
  }
}

// ---------------------------------------------------------------------------------------------
// The benchmark's side

struct ChildRoad {
  std::optional<RoadReport> report;
  double peak_kib = 0.0;
};

// Runs this program again on `road_arguments` and waits for it; its peak is its own ru_maxrss.
ChildRoad run_road_in_child(const std::vector<std::string>& road_arguments) {
  std::vector<std::string> arguments = {"--road"};
  arguments.insert(arguments.end(), road_arguments.begin(), road_arguments.end());
  const qv_bench::ChildRun run = qv_bench::run_self_in_child(arguments);
  ChildRoad child;
  if (run.succeeded) child.report = RoadReport::parse(run.output);
  child.peak_kib = run.peak_kib;
  return child;
}

// Medians of one road at one size.
struct RoadFigures {
  double ms = 0.0, peak_mib = 0.0, added_mib = 0.0;
};

struct RoadSamples {
  std::vector<double> ms, peak_mib, added_mib;
  std::int64_t meshes = 0;

  void add(const ChildRoad& child) {
    ms.push_back(static_cast<double>(child.report->microseconds) / 1e3);
    peak_mib.push_back(child.peak_kib / 1024.0);
    added_mib.push_back((child.peak_kib - static_cast<double>(child.report->before_road_kib)) / 1024.0);
    meshes = child.report->meshes;
  }
  RoadFigures medians() const {
    return {qv_bench::median(ms), qv_bench::median(peak_mib), qv_bench::median(added_mib)};
  }
};

std::map<int, std::pair<RoadFigures, RoadFigures>> figures_by_size;  // takeoffs: wired, peer

void BM_OpenToFirstFrame(benchmark::State& state) {
  const int takeoffs = static_cast<int>(state.range(0));
  const qv_test::TempDir dir;
  const fs::path database = dir / "Harbor View Offices.mdb";
  write_takeoff_database(database, takeoffs);

  RoadSamples wired, peer;
  std::string canvas_width, canvas_height;
  bool wired_first = true;
  std::string failure;
  for (auto _ : state) {
    double wired_seconds = 0.0;
    for (const bool wired_turn : {wired_first, !wired_first}) {
      const ChildRoad child =
          wired_turn ? run_road_in_child({"wired", database.string()})
                     : run_road_in_child({"peer", database.string(), canvas_width, canvas_height});
      if (!child.report) {
        failure = wired_turn ? "the wired road failed" : "the peer road failed";
        break;
      }
      if (wired_turn) {
        wired.add(child);
        wired_seconds = static_cast<double>(child.report->microseconds) / 1e6;
        canvas_width = std::to_string(child.report->canvas_width);
        canvas_height = std::to_string(child.report->canvas_height);
      } else {
        peer.add(child);
      }
    }
    if (!failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
    state.SetIterationTime(wired_seconds);
    wired_first = !wired_first;
  }
  if (!failure.empty()) return;
  if (wired.meshes == 0 || wired.meshes != peer.meshes) {
    state.SkipWithError("the two roads drew different scenes");
    return;
  }
  const RoadFigures ours = wired.medians(), theirs = peer.medians();
  figures_by_size[takeoffs] = {ours, theirs};
  state.counters["meshes"] = static_cast<double>(wired.meshes);
  state.counters["wired_ms"] = ours.ms;
  state.counters["peer_ms"] = theirs.ms;
  state.counters["overhead_pct"] = (ours.ms / theirs.ms - 1.0) * 100.0;
  state.counters["wired_peak_MiB"] = ours.peak_mib;
  state.counters["wired_added_MiB"] = ours.added_mib;
  state.counters["peer_peak_MiB"] = theirs.peak_mib;
  state.counters["peer_added_MiB"] = theirs.added_mib;
}

// Fewer rounds for the larger databases: a round of 300,000 takeoffs takes half a minute.
BENCHMARK(BM_OpenToFirstFrame)->Arg(10'000)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstFrame)->Arg(100'000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToFirstFrame)->Arg(300'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void print_growth() {
  const auto at = [](int takeoffs) { return figures_by_size.find(takeoffs); };
  const auto small = at(10'000), middle = at(100'000), large = at(300'000);
  if (middle == figures_by_size.end()) return;
  const auto& [ours, theirs] = middle->second;
  std::printf("at 100,000 takeoffs the wiring adds %.1f %% to its peer (goal at most 10 %%)\n",
              (ours.ms / theirs.ms - 1.0) * 100.0);
  const auto growth = [](const RoadFigures& from, const RoadFigures& to, const char* span, const char* goal) {
    std::printf("wired road from %s takeoffs: time x%.2f, peak x%.2f, added peak x%.2f (goal %s)\n", span,
                to.ms / from.ms, to.peak_mib / from.peak_mib, to.added_mib / from.added_mib, goal);
  };
  if (small != figures_by_size.end()) growth(small->second.first, ours, "10,000 to 100,000", "about 10");
  if (large != figures_by_size.end()) growth(ours, large->second.first, "100,000 to 300,000", "at most 3.3");
}

// The build tree registers our driver (build/odbcinst.ini); the program sits in build/bin.
std::string build_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--road") == 0) return run_road_here(argc, argv);
  setenv("ODBCSYSINI", build_dir().c_str(), 0);
  // The stand-in renderer (Mesa's llvmpipe) takes heap memory and gives it back on every draw.
  // Whether glibc returns the top of the heap to the system each time depends on a threshold that
  // it raises by itself after a process's first large frees, so a child's history, not its road,
  // would decide what a frame costs (the same scene drew in 160 ms in one child and in 260 ms in
  // the other). Every child runs with the same fixed threshold, the highest glibc reaches itself.
  setenv("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=67108864", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_growth();
  return 0;
}
