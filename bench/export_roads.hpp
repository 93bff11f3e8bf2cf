#pragma once

// What the export benchmarks share. Each road (an export, or its floor) runs once in a process of
// its own, this program started again with "--road NAME FILE", so that every road finds a fresh
// heap and its peak memory is its own: the peak is the child's ru_maxrss from wait4, counted from
// the end of the road's preparing, and "added" is that peak less the child's resident memory just
// before the road. The roads of a round take
// turns; the figures are medians of the rounds.
//
// The floor of an export is what it cannot avoid: generating the same meshes, then writing the
// file's bytes (read in first, outside the time) to a new file in 1 MiB pieces through the
// program's own file class, its sync and rename included.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_stats.hpp"
#include "child_road.hpp"
#include "quarvel_visualizer/support/file_writer.hpp"

namespace qv_bench {

namespace fs = std::filesystem;

// The process's resident memory now, in bytes.
inline double resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024.0;
  }
  return 0.0;
}

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The floor's writing: `bytes` to `target` in 1 MiB pieces, committed.
inline void write_in_pieces(const fs::path& target, std::string_view bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  quarvel_visualizer::support::ReplacingFile file(target);
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) file.write(bytes.substr(at, kPiece));
  file.commit();
}

// A road as its child runs it on the export's file path: `prepare` (outside the time and the
// memory: building the bid, reading the file in), then `run`, timed. A floor writes beside the
// file. The child prints "seconds resident_bytes_before".
struct Road {
  std::string name;
  std::function<void(const fs::path&)> prepare;
  std::function<bool(const fs::path&)> run;
};

inline fs::path floor_path(const fs::path& file) {
  return file.string() + ".floor";
}

inline int run_road_here(const std::vector<Road>& roads, const std::string& name, const fs::path& file) {
  for (const Road& road : roads) {
    if (road.name != name) continue;
    road.prepare(file);
    // The peak so far is the preparing's (a large bid's text and records on their way in): the
    // kernel starts the process's peak again from what it holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = resident_bytes();
    const auto start = std::chrono::steady_clock::now();
    if (!road.run(file)) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f %.0f\n", seconds, before);
    return 0;
  }
  return 2;
}

struct RoadFigures {
  double seconds = 0.0;
  double added_bytes = 0.0;
};

// Runs this program again on one road and waits for it.
inline RoadFigures run_road_in_child(const std::string& name, const fs::path& file) {
  const qv_bench::ChildRun child = qv_bench::run_self_in_child({"--road", name, file.string()});
  if (!child.succeeded) throw std::runtime_error("road " + name + " failed");
  double seconds = 0.0, before = 0.0;
  if (std::sscanf(child.output.c_str(), "%lf %lf", &seconds, &before) != 2)
    throw std::runtime_error("road " + name + " gave no figures");
  return {seconds, child.peak_kib * 1024.0 - before};
}

// One export against its floor.
struct Pairing {
  std::string label;
  std::string export_road;
  std::string floor_road;
  fs::path file;
};

// The rounds, each running every export and every floor once, in an order that turns each round;
// then one line per export: its median time, its floor's, the ratio, and the peak memory added.
inline int run_rounds(int argc, char** argv, const std::vector<Road>& roads,
                      const std::vector<Pairing>& pairs, const fs::path& folder) {
  if (argc == 4 && std::string_view(argv[1]) == "--road") return run_road_here(roads, argv[2], argv[3]);
  int rounds = 5;
  if (argc == 3 && std::string_view(argv[1]) == "--rounds") rounds = std::max(1, std::atoi(argv[2]));
  fs::create_directories(folder);
  std::vector<std::string> order;
  for (const Pairing& pair : pairs) {
    // The file the floor writes again comes from the export, made once before the rounds.
    run_road_in_child(pair.export_road, folder / pair.file);
    order.push_back(pair.export_road);
    order.push_back(pair.floor_road);
  }
  std::map<std::string, std::vector<double>> seconds, added;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::string& name = order[(k + static_cast<std::size_t>(round)) % order.size()];
      const Pairing& pair = *std::find_if(pairs.begin(), pairs.end(), [&](const Pairing& p) {
        return p.export_road == name || p.floor_road == name;
      });
      const RoadFigures figures = run_road_in_child(name, folder / pair.file);
      seconds[name].push_back(figures.seconds);
      added[name].push_back(figures.added_bytes);
    }
  }
  constexpr double kMiB = 1024.0 * 1024.0;
  for (const Pairing& pair : pairs) {
    const double export_s = median(seconds[pair.export_road]);
    const double floor_s = median(seconds[pair.floor_road]);
    const double file_bytes = static_cast<double>(fs::file_size(folder / pair.file));
    std::printf(
        "%s: export %.0f ms, floor %.0f ms: %.2f x the floor; peak memory added %.0f MiB (floor %.0f MiB) "
        "for a "
        "file of %.0f MiB (medians of %d)\n",
        pair.label.c_str(), 1e3 * export_s, 1e3 * floor_s, export_s / floor_s,
        median(added[pair.export_road]) / kMiB, median(added[pair.floor_road]) / kMiB, file_bytes / kMiB,
        rounds);
  }
  fs::remove_all(folder);
  return 0;
}

}  // namespace qv_bench
