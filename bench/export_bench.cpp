// The OBJ, FBX and DXF exports of the large bid against what they cannot avoid: generating every
// mesh through the export pipeline (a format step that only generates and drops each mesh), and
// writing the file's bytes (one fwrite of the bytes, read in first). Each export should take at
// most 3 x the sum of the two, and add less memory at its peak than half its file's size. The
// closing lines give both, from the fastest round of each side. The files are deleted after.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>

#include "large_bid.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace fs = std::filesystem;
namespace qd = quarvel_visualizer::domain;

namespace {

using EntryFunction = bool (*)(const qd::BidConditions&, const qd::BidTakeoffs&, const std::string&,
                               const qvv::MeshExportOptions&);

struct Format {
  const char* name;
  EntryFunction entry;
  const char* file;
};
const Format FORMATS[] = {{"OBJ", qvv::export_as_obj, "bench.obj"},
                          {"FBX", qvv::export_as_fbx, "bench.fbx"},
                          {"DXF", qvv::export_as_dxf, "bench.dxf"}};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
std::map<std::string, double> fastest;  // side name to its fastest round, seconds
std::map<std::string, double> peak_added_bytes;
std::map<std::string, double> file_bytes;

const fs::path& output_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "qvbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void keep_fastest(const std::string& side, double seconds) {
  auto [it, inserted] = fastest.try_emplace(side, kInfinity);
  it->second = std::min(it->second, seconds);
}

// The process's resident memory now and at its peak since the peak was last reset, in bytes.
std::size_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoull(line.substr(std::string(field).size())) * 1024;
  }
  return 0;
}
// Freed memory goes back to the system first, so that an export cannot reuse what an earlier
// round left in the heap and the peak counts all it needs.
void reset_peak_memory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The pipeline with a format step that only generates each mesh and drops it.
class GenerateOnlyExporter : public qvv::BaseExporter {
 protected:
  void _write_output(const std::string&, qvv::TakeoffsByGroup& takeoffs_by_group, qvv::MaterialsInfo&,
                     const qd::BidConditions&, std::string_view) override {
    for (const auto& [key, pairs] : takeoffs_by_group) {
      for (const auto& [takeoff, condition] : pairs)
        benchmark::DoNotOptimize(_generate_mesh_for_takeoff(*takeoff, *condition));
    }
  }
};

void BM_GenerateMeshesOnly(benchmark::State& state) {
  const auto& bid = qv_bench::large_bid();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    GenerateOnlyExporter exporter;
    if (!exporter.export_(bid.conditions, bid.takeoffs, "unused", "Solid"))
      state.SkipWithError("export failed");
    keep_fastest("generate", seconds_since(start));
  }
}
BENCHMARK(BM_GenerateMeshesOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Export(benchmark::State& state) {
  const Format& format = FORMATS[state.range(0)];
  const auto& bid = qv_bench::large_bid();
  const std::string path = (output_folder() / format.file).string();
  for (auto _ : state) {
    reset_peak_memory();
    const std::size_t before = status_bytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    if (!format.entry(bid.conditions, bid.takeoffs, path, {"Solid"})) state.SkipWithError("export failed");
    keep_fastest(format.name, seconds_since(start));
    const double added = static_cast<double>(status_bytes("VmHWM:")) - static_cast<double>(before);
    auto [it, inserted] = peak_added_bytes.try_emplace(format.name, added);
    it->second = std::max(it->second, added);
  }
  file_bytes[format.name] = static_cast<double>(fs::file_size(path));
  state.SetLabel(format.name);
  state.counters["file_MiB"] = file_bytes[format.name] / (1024.0 * 1024.0);
  state.counters["peak_added_MiB"] = peak_added_bytes[format.name] / (1024.0 * 1024.0);
}
BENCHMARK(BM_Export)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The bytes of the file the export wrote, written again with one fwrite.
void BM_FwriteFileBytes(benchmark::State& state) {
  const Format& format = FORMATS[state.range(0)];
  const fs::path source = output_folder() / format.file;
  std::string bytes(fs::file_size(source), '\0');
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size())
    state.SkipWithError("cannot read");
  if (in) std::fclose(in);
  const fs::path copy = output_folder() / (std::string("copy-") + format.file);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
      state.SkipWithError("cannot write");
    keep_fastest(std::string("fwrite ") + format.name, seconds_since(start));
  }
  fs::remove(copy);
  state.SetLabel(format.name);
}
BENCHMARK(BM_FwriteFileBytes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Format& format : FORMATS) {
    const auto export_time = fastest.find(format.name);
    const auto generate = fastest.find("generate");
    const auto write = fastest.find(std::string("fwrite ") + format.name);
    if (export_time == fastest.end() || generate == fastest.end() || write == fastest.end()) continue;
    const double baseline = generate->second + write->second;
    std::printf(
        "%s: export %.0f ms, baseline %.0f ms (generate %.0f + fwrite %.0f): %.2f x (goal at most 3); peak "
        "memory added %.0f MiB for a file of %.0f MiB: %.2f of its size (goal below 0.5)\n",
        format.name, 1e3 * export_time->second, 1e3 * baseline, 1e3 * generate->second, 1e3 * write->second,
        export_time->second / baseline, peak_added_bytes[format.name] / (1024.0 * 1024.0),
        file_bytes[format.name] / (1024.0 * 1024.0), peak_added_bytes[format.name] / file_bytes[format.name]);
  }
  fs::remove_all(output_folder());
  return 0;
}
