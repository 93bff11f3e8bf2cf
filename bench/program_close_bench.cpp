// The program's end when its window is closed right after a pick of a bid of 100,000 takeoffs,
// while the change monitor waits on the companion service (the update check's built-in address
// has failed at once, without reaching the web proxy in the environment): the time from the read
// of the bid ("Bid loaded: " in app.log) to the end of the program, which finishes the pick, then
// stops every worker. Each round starts the program anew through tests/program/drive_program.sh
// on a display of its own. It plays the companion service on the system's own event names, so run
// it sealed:
//   tests/run-sealed build/bin/bench_program_close
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "common/test_env.hpp"
#include "program/program_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qv_test::program;

constexpr int TAKEOFFS = 100'000;
constexpr const char* DATABASE = "Tower Block.mdb";

void BM_CloseRightAfterPickingAHugeBid(benchmark::State& state) {
  const qv_test::TempDir written;
  write_large_bid(written / DATABASE, TAKEOFFS);
  const CompanionService service;
  for (auto _ : state) {
    const Home home(DATABASE);
    fs::copy_file(written / DATABASE, home.database);
    const SilentProxy proxy;
    const qv_test::CommandResult run = close_right_after_picking_a_large_bid(home, proxy);
    const std::size_t at = run.output.find("read_to_exit_ms ");
    if (at == std::string::npos || run.output.find("exit 0\n") == std::string::npos ||
        run.output.find("gave up waiting for") != std::string::npos) {
      state.SkipWithError(("the road did not end well: " + run.output).c_str());
      break;
    }
    state.SetIterationTime(std::stod(run.output.substr(at + 16)) / 1000.0);
  }
  state.counters["takeoffs"] = TAKEOFFS;
}
BENCHMARK(BM_CloseRightAfterPickingAHugeBid)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
