// One large bid (100,000 takeoffs of 8 to 200 coordinates, 2,000 conditions) read by the takeoff
// database reader, against the driver-only read of the same rows in the same run: the same queries
// through unixODBC and our Access driver, every value fetched into a reused buffer and nothing
// converted. The reader's own share (text decoding, values, conversions, position parsing,
// records) is the difference; the goal is at most 50% on top of the driver.
//
// BM_ReaderOverDriver and BM_GetBidData both run the two in turn and report reader_over_driver
// (goal: at most 1.5): the first with a warm heap, as in a running program that reads its bid
// again; the second with the heap handed back to the system before each read, as the first read
// of a process finds it, where the pages of the records are new to the process. BM_GetBidData
// also reports the peak resident memory the read adds.
//
// Run from the build tree (ODBCSYSINI is set to it when not given):
//   build/bin/bench_reader --benchmark_min_time=4

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mdb_writer/mdb_writer.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"

namespace qi = quarvel_visualizer::infrastructure;
using json = nlohmann::ordered_json;

namespace {

constexpr int kTakeoffs = 100000;
constexpr int kConditions = 2000;
constexpr int kPages = 50;
constexpr int kLayers = 20;
const std::string kBid = "1";

// A coordinate text of 8 to 200 numbers, as the takeoff application writes them.
std::string position_of(int takeoff) {
  const int count = 8 + (takeoff * 37) % 193;
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ';';
    const int value = (takeoff * 7919 + i * 104729) % 1000000;
    text += std::to_string(value / 1000) + "." + std::to_string(value % 1000);
  }
  return text;
}

json columns(std::initializer_list<std::pair<const char*, const char*>> list) {
  json out = json::array();
  for (const auto& [name, type] : list) out.push_back({{"name", name}, {"type", type}});
  return out;
}

// Rows numbered 0 .. count-1 from `make`.
template <class Make>
mdb_writer::RowSource numbered_rows(int count, Make make) {
  return [count, make, next = 0](json& row) mutable {
    if (next == count) return false;
    row = make(next++);
    return true;
  };
}

std::filesystem::path write_big_bid(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "big bid.mdb";
  std::vector<mdb_writer::TableSource> tables;
  tables.push_back({{{"name", "BidLayers"},
                     {"columns", columns({{"UID", "long"}, {"BidUID", "long"}, {"Show", "integer"}})}},
                    numbered_rows(kLayers, [](int i) {
                      return json{i, 1, i % 3 == 0 ? 0 : -1};
                    })});
  tables.push_back(
      {{{"name", "BidPages"}, {"columns", columns({{"UID", "long"}, {"BidUID", "long"}, {"Name", "text"}})}},
       numbered_rows(kPages, [](int i) {
         return json{i, 1, "Sheet A-" + std::to_string(i) + ".pdf"};
       })});
  tables.push_back({{{"name", "BidConditions"},
                     {"columns", columns({{"UID", "long"},
                                          {"BidUID", "long"},
                                          {"Name", "text"},
                                          {"Type", "integer"},
                                          {"Thickness", "double"},
                                          {"Height", "double"},
                                          {"Width", "double"},
                                          {"Depth", "double"},
                                          {"Rise", "double"},
                                          {"Run", "double"},
                                          {"Shape", "integer"},
                                          {"ColorFill", "long"},
                                          {"ColorLine", "long"},
                                          {"CdnTypeUID", "long"},
                                          {"Pattern", "integer"},
                                          {"BidLayerUID", "long"}})}},
                    numbered_rows(kConditions, [](int i) {
                      const std::string name =
                          i % 2 ? "Wall " + std::to_string(i) + " @ " + std::to_string(i % 40) + "' 6\""
                                : "Slab " + std::to_string(i) + " @ " + std::to_string(i % 9) + ".5 m";
                      return json{i,   1,   name,   i % 3,    8.0, 96.0,   6.0, 0.0,
                                  0.0, 0.0, i % 16, 0x336699, 0,   i % 25, 1,   i % kLayers};
                    })});
  tables.push_back({{{"name", "BidTakeoffs"},
                     {"columns", columns({{"UID", "long"},
                                          {"BidUID", "long"},
                                          {"BidConditionUID", "long"},
                                          {"BidPageUID", "long"},
                                          {"Position", "memo"},
                                          {"Rotation", "double"},
                                          {"Curve", "integer"},
                                          {"ParentUID", "long"}})}},
                    numbered_rows(kTakeoffs, [](int i) {
                      return json{i, 1, i % kConditions, i % kPages, position_of(i), 0.0, -1, 0};
                    })});
  tables.push_back({{{"name", "CdnTypes"}, {"columns", columns({{"UID", "long"}, {"Name", "text"}})}},
                    numbered_rows(25, [](int i) {
                      return json{i, "Type " + std::to_string(i)};
                    })});
  mdb_writer::write_database(tables, path);
  return path;
}

// A folder of its own under the temporary folder, removed with the database at exit.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::filesystem::path& big_bid() {
  static const ScratchDir dir;
  static const std::filesystem::path path = write_big_bid(dir.path);
  return path;
}

std::string connection_string() {
  return qi::mdb_connection_string(big_bid().string());
}

std::u16string wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

void check(SQLRETURN rc, const char* what) {
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) throw std::runtime_error(what);
}

// Every value of every row into a reused buffer, text as UTF-16, nothing kept.
std::size_t fetch_all_raw(SQLHDBC dbc, const std::string& sql, bool with_parameter) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "SQLAllocHandle");
  std::u16string parameter = wide(kBid);
  SQLLEN parameter_length = static_cast<SQLLEN>(parameter.size() * 2);
  if (with_parameter)
    check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, parameter.size(), 0,
                           parameter.data(), parameter_length, &parameter_length),
          "SQLBindParameter");
  std::u16string text = wide(sql);
  check(SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())),
        "SQLExecDirectW");
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt, &count);
  std::vector<SQLSMALLINT> types(count);
  for (SQLUSMALLINT i = 1; i <= count; ++i) {
    SQLWCHAR name[128];
    SQLSMALLINT length = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLDescribeColW(stmt, i, name, 128, &length, &types[i - 1], &size, &digits, &nullable);
  }
  std::vector<char16_t> buffer(4096);
  std::size_t rows = 0;
  while (SQLFetch(stmt) == SQL_SUCCESS) {
    ++rows;
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
      SQLLEN indicator = 0;
      switch (types[i - 1]) {
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT: {
          std::int64_t v = 0;
          SQLGetData(stmt, i, SQL_C_SBIGINT, &v, sizeof v, &indicator);
          benchmark::DoNotOptimize(v);
          break;
        }
        case SQL_DOUBLE:
        case SQL_REAL:
        case SQL_FLOAT: {
          double v = 0;
          SQLGetData(stmt, i, SQL_C_DOUBLE, &v, sizeof v, &indicator);
          benchmark::DoNotOptimize(v);
          break;
        }
        default:
          while (true) {
            const SQLLEN capacity = static_cast<SQLLEN>(buffer.size() * 2);
            const SQLRETURN rc = SQLGetData(stmt, i, SQL_C_WCHAR, buffer.data(), capacity, &indicator);
            benchmark::DoNotOptimize(buffer.data());
            if (rc != SQL_SUCCESS_WITH_INFO || indicator == SQL_NULL_DATA) break;
            if (indicator != SQL_NO_TOTAL) buffer.resize(static_cast<std::size_t>(indicator) / 2 + 1);
          }
      }
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  return rows;
}

// The reader's five queries, in its order, on one connection.
std::size_t driver_only_read() {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::u16string connect = wide(connection_string());
  check(SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(connect.data()),
                          static_cast<SQLSMALLINT>(connect.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
        "SQLDriverConnectW");
  std::size_t rows = 0;
  rows += fetch_all_raw(dbc, "SELECT UID, Show FROM BidLayers WHERE BidUID = ?", true);
  rows += fetch_all_raw(dbc, "SELECT UID, Name FROM BidPages WHERE BidUID = ?", true);
  rows +=
      fetch_all_raw(dbc,
                    "SELECT UID, Name, Type, Thickness, Height, Width, Depth, Rise, Run, Shape, ColorFill, "
                    "ColorLine, CdnTypeUID, Pattern, BidLayerUID FROM BidConditions WHERE BidUID = ?",
                    true);
  rows += fetch_all_raw(dbc, "SELECT UID, Name FROM CdnTypes", false);
  rows += fetch_all_raw(dbc,
                        "SELECT UID, BidConditionUID, BidPageUID, Position, Rotation, Curve, ParentUID FROM "
                        "BidTakeoffs WHERE BidUID = ?",
                        true);
  rows += fetch_all_raw(dbc, "SELECT UID, Name FROM CdnTypes", false);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows;
}

// A memory figure of /proc/self/status ("VmRSS:" now, "VmHWM:" the peak since the last reset), in MiB.
double resident_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  return 0.0;
}

void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_DriverOnlyRead(benchmark::State& state) {
  big_bid();
  std::size_t rows = 0;
  for (auto _ : state) rows = driver_only_read();
  state.counters["rows"] = static_cast<double>(rows);
}

// Both reads in turn in every iteration, each with the heap handed back to the system first, as
// the first read of a process finds it: the previous result dropped and malloc_trim. The time
// shown is the reader's; the peak is taken above the resident memory at the start of the read.
void BM_GetBidData(benchmark::State& state) {
  big_bid();
  const qi::MdbParser parser;
  using clock = std::chrono::steady_clock;
  std::optional<qi::BidData> data;
  double peak = 0.0, driver = 0.0, reader = 0.0;
  for (auto _ : state) {
    data.reset();
    malloc_trim(0);
    const auto t0 = clock::now();
    driver_only_read();
    const auto t1 = clock::now();
    malloc_trim(0);
    reset_peak_rss();
    const double before = resident_mib("VmRSS:");
    const auto t2 = clock::now();
    data = parser.get_bid_data(big_bid().string(), kBid);
    const auto t3 = clock::now();
    peak = std::max(peak, resident_mib("VmHWM:") - before);
    driver += std::chrono::duration<double>(t1 - t0).count();
    reader += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
  }
  state.counters["takeoffs"] = static_cast<double>(data->bid_takeoffs.size());
  state.counters["peak_MiB"] = peak;
  state.counters["driver_ms"] = driver * 1000.0 / static_cast<double>(state.iterations());
  state.counters["reader_over_driver"] = reader / driver;
}

// Both reads in turn in every iteration, so that the ratio compares like with like; the time
// shown is the reader's.
void BM_ReaderOverDriver(benchmark::State& state) {
  big_bid();
  const qi::MdbParser parser;
  using clock = std::chrono::steady_clock;
  double driver = 0.0, reader = 0.0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    driver_only_read();
    const auto t1 = clock::now();
    const qi::BidData data = parser.get_bid_data(big_bid().string(), kBid);
    const auto t2 = clock::now();
    benchmark::DoNotOptimize(data.bid_takeoffs.data());
    driver += std::chrono::duration<double>(t1 - t0).count();
    reader += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["driver_ms"] = driver * 1000.0 / static_cast<double>(state.iterations());
  state.counters["reader_over_driver"] = reader / driver;
}

// The build tree registers our driver (build/odbcinst.ini); the program sits in build/bin.
std::string build_dir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}

}  // namespace

BENCHMARK(BM_DriverOnlyRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetBidData)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReaderOverDriver)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
  setenv("ODBCSYSINI", build_dir().c_str(), 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
