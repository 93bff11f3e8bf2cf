// Reading a 200,000-row BidTakeoffs-shaped table (7 columns, a 200-character memo Position) through
// unixODBC and our driver, against mdb-export of the same table in the same run. Both sit on libmdb,
// which is the floor; the goal is at most 1.2 times mdb-export's time. Prints the ratio and the peak
// memory of each side.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "mdb_writer/mdb_writer.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr int row_count = 200000;
// The order of the columns here fixes the numbers read_through_odbc asks for: 4 is the memo
// Position, 5 the double Rotation, the rest integers.
constexpr const char* query =
    "SELECT UID, BidConditionUID, BidPageUID, Position, Rotation, Curve, ParentUID FROM BidTakeoffs";

// The file is written on the first call and later calls only return its path, so both benchmarks
// read the same table. The process id in the name keeps concurrent runs apart.
const fs::path& database() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / ("access_odbc_bench_" + std::to_string(getpid()) + ".mdb");
    mdb_writer::TableSource table;
    table.table = json::parse(R"({"name": "BidTakeoffs", "columns": [
        {"name": "UID", "type": "long"}, {"name": "BidConditionUID", "type": "long"},
        {"name": "BidPageUID", "type": "long"}, {"name": "Position", "type": "memo"},
        {"name": "Rotation", "type": "double"}, {"name": "Curve", "type": "long"},
        {"name": "ParentUID", "type": "long"}]})");
    int row = 0;
    // Hands over one row per call and returns false once row_count rows are out. It holds `row` by
    // reference, so write_database must finish before this scope ends.
    table.rows = [&row](json& out) {
      if (row == row_count) return false;
      std::string position;
      // Row 1 gives "7.25,8.25,9.25," and so on, then the cut to exactly 200 characters, which may
      // fall inside a number.
      for (int k = 0; position.size() < 200; ++k) position += std::to_string(row * 7 + k) + ".25,";
      position.resize(200);
      // Row 10 becomes 10, 10, 10, the text, 5.0, 0 and a null ParentUID; row 11 has 10 as its
      // ParentUID.
      out = json::array({row, row % 500, row % 80, position, (row % 360) * 0.5, row % 3 - 1,
                         row % 10 == 0 ? json(nullptr) : json(row - 1)});
      ++row;
      return true;
    };
    mdb_writer::write_database({table}, p);
    return p;
  }();
  return path;
}

// SQL_SUCCESS_WITH_INFO passes too, and so does SQL_NO_DATA.
void check(SQLRETURN rc, const char* call) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw std::runtime_error(std::string(call) + " failed");
}

// Reads every row as the database reader does: integers and reals by their C types, the memo as
// UTF-16 text. Returns the number of rows.
long read_through_odbc() {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "SQLAllocHandle");
  // ODBC wants the version declared before a connection handle is allocated from the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "SQLAllocHandle");
  std::string text = "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + database().string() + ";";
  check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                         SQL_DRIVER_NOPROMPT),
        "SQLDriverConnect");
  check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "SQLAllocHandle");
  check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query)), SQL_NTS), "SQLExecDirect");
  long rows = 0;
  SQLWCHAR position[4096];
  // Any result but SQL_SUCCESS ends the loop, an error included, so a read that breaks off shows
  // as a count short of row_count, which the benchmark checks.
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    SQLBIGINT integer = 0;
    double real = 0;
    SQLLEN indicator = 0;
    // Columns 6 and 7 are read before 4 and 5, which relies on the driver allowing SQLGetData in
    // any order. The indicator is needed because ParentUID is null in every tenth row, and ODBC
    // reports an error for a null with nowhere to note it.
    for (SQLUSMALLINT column : {1, 2, 3, 6, 7}) {
      check(SQLGetData(stmt, column, SQL_C_SBIGINT, &integer, 0, &indicator), "SQLGetData");
    }
    // The buffer length is in bytes, not characters, hence sizeof; 200 characters and the
    // terminator fit in one call.
    check(SQLGetData(stmt, 4, SQL_C_WCHAR, position, sizeof position, &indicator), "SQLGetData");
    check(SQLGetData(stmt, 5, SQL_C_DOUBLE, &real, 0, &indicator), "SQLGetData");
    benchmark::DoNotOptimize(position[0]);
    ++rows;
  }
  // Handles go in the reverse order of their making: ODBC frees a connection only after it is
  // disconnected.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows;
}

// mdb-export of the table to /dev/null; returns its peak memory in KiB.
long run_mdb_export() {
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execlp("mdb-export", "mdb-export", database().c_str(), "BidTakeoffs", static_cast<char*>(nullptr));
    // Reached only if execlp fails. The status 127 makes the parent throw, and _exit leaves the
    // exit handlers inherited from the parent unrun.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage would give the largest of all
  // children waited for.
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("mdb-export failed");
  return usage.ru_maxrss;
}

long peak_memory_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmHWM:   51200 kB": substr(6) drops the label, and stol skips the
    // blanks and stops before the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void reset_peak_memory() {
  // On Linux, writing 5 here lowers the recorded peak to the memory resident now. The temporary
  // stream is flushed as it is destroyed, at the end of the statement.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Filled by the two benchmarks and read by main after they end; seconds are summed over the
// iterations, then divided into a mean. Zero means that side has not run.
double odbc_seconds = 0, export_seconds = 0;
long odbc_peak_kib = 0, export_peak_kib = 0;

void BM_ReadAllRowsThroughOdbc(benchmark::State& state) {
  // Builds the table before the peak is reset and the clock starts, so that writing it counts in
  // neither figure.
  database();
  reset_peak_memory();
  const long base = peak_memory_kib();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (read_through_odbc() != row_count) state.SkipWithError("wrong row count");
    odbc_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  odbc_seconds /= static_cast<double>(state.iterations());
  odbc_peak_kib = peak_memory_kib() - base;
  state.counters["rows"] = row_count;
  state.counters["peak_rss_increase_MiB"] = static_cast<double>(odbc_peak_kib) / 1024.0;
}
// A fixed iteration count spares the trial runs the library would otherwise make, whose seconds
// would also land in odbc_seconds.
BENCHMARK(BM_ReadAllRowsThroughOdbc)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MdbExportOfTheSameTable(benchmark::State& state) {
  database();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Each pass overwrites the peak, so the last run's is reported, while the time is a mean that
    // includes starting the process.
    export_peak_kib = run_mdb_export();
    export_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  export_seconds /= static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = static_cast<double>(export_peak_kib) / 1024.0;
}
BENCHMARK(BM_MdbExportOfTheSameTable)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // The driver is found through the build tree's registration, as the tests find it.
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  // Must precede the first connection, when unixODBC looks up the driver. The final 0 keeps a
  // value already set in the environment.
  setenv("ODBCSYSINI", build.c_str(), 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A benchmark filter can leave one side at zero, and then there is no ratio to print. With means
  // of 3.0 s and 2.5 s the line shows 1.200.
  if (odbc_seconds > 0 && export_seconds > 0) {
    std::printf(
        "ODBC read / mdb-export time: %.3f (goal at most 1.2); peak memory: ODBC read +%.1f MiB, "
        "mdb-export %.1f MiB\n",
        odbc_seconds / export_seconds, odbc_peak_kib / 1024.0, export_peak_kib / 1024.0);
  }
  // With an error_code, a failed removal does not throw out of main.
  std::error_code ec;
  fs::remove(database(), ec);
  return 0;
}
