// Writing a takeoff table of 200,000 rows with mdb_writer: rows streamed from a source, and the
// same rows given in a description. peak_rss_mib shows that streaming memory stays flat as the row
// count grows.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "mdb_writer/mdb_writer.hpp"

namespace {

using json = nlohmann::ordered_json;

// Rows are plain arrays without column names, so the seven values of takeoff_row must keep this
// order.
const json takeoff_table = {{"name", "Takeoffs"},
                            {"columns",
                             {{{"name", "UID"}, {"type", "long"}},
                              {{"name", "Name"}, {"type", "text"}, {"size", 80}},
                              {{"name", "Position"}, {"type", "memo"}},
                              {{"name", "Rotation"}, {"type", "double"}},
                              {{"name", "Curve"}, {"type", "long"}},
                              {{"name", "Show"}, {"type", "boolean"}},
                              {{"name", "BidDate"}, {"type", "datetime"}}}}};

// The values depend only on i, so both benchmarks write the same rows. For i = 501 the position is
// "[[1, 12.5], [3, 4]]", the rotation 141.0, the curve 0 and Show false.
json takeoff_row(std::int64_t i) {
  return json::array({i, "Takeoff " + std::to_string(i), "[[" + std::to_string(i % 500) + ", 12.5], [3, 4]]",
                      static_cast<double>(i % 360), i % 3, i % 2 == 0, "2024-03-05 14:30:00"});
}

// The database each run writes, replaced run after run and removed at the end.
class OutputFile {
 public:
  // The process id keeps the files of benchmark processes running side by side apart.
  OutputFile()
      : path_(std::filesystem::temp_directory_path() /
              ("mdb_writer_bench_" + std::to_string(getpid()) + ".mdb")) {}
  ~OutputFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

double peak_rss_mib() {
  rusage usage{};
  // Linux gives ru_maxrss in KiB, as the highest value of the process so far; it never falls, so
  // each figure also covers the benchmarks run before it.
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void report(benchmark::State& state, std::int64_t rows) {
  // kIsRate divides the total over all iterations by the measured time: 3 iterations of 200,000
  // rows count as 600,000.
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(rows * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_mib"] = peak_rss_mib();
}

void BM_WriteStreamedRows(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  const OutputFile out;
  for (auto _ : state) {
    // The count restarts in each iteration; carried over, it would end the next table before its
    // first row.
    std::int64_t next = 0;
    const mdb_writer::RowSource source = [&](json& row) {
      if (next == rows) return false;
      row = takeoff_row(++next);
      return true;
    };
    mdb_writer::write_database({{takeoff_table, source}}, out.path());
  }
  report(state, rows);
}
// Registered ahead of the description benchmark, whose rows held in memory would otherwise raise
// this peak.
BENCHMARK(BM_WriteStreamedRows)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_WriteRowsOfADescription(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  json table = takeoff_table;
  // Built before the timed loop, so only the writing is timed, though the rows still count towards
  // the peak. The first push_back turns the missing "rows" entry into an array.
  for (std::int64_t i = 1; i <= rows; ++i) table["rows"].push_back(takeoff_row(i));
  const json description = {{"tables", {table}}};
  const OutputFile out;
  for (auto _ : state) mdb_writer::write_database(description, out.path());
  report(state, rows);
}
BENCHMARK(BM_WriteRowsOfADescription)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
