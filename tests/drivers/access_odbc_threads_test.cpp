// Statements of one connection used from several threads at once, as ODBC allows: every thread
// reads the same rows as a single thread does.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/test_env.hpp"
#include "odbc_client.hpp"

namespace {

using odbc_test::Connection;
using odbc_test::Rows;
using odbc_test::Statement;

// Enough rows for a few hundred data pages and long values on pages of their own, so that the
// threads' page reads interleave many times.
nlohmann::ordered_json many_rows() {
  auto d = nlohmann::ordered_json::parse(R"({"tables": [{"name": "Points",
    "columns": [{"name": "UID", "type": "long"}, {"name": "Label", "type": "text", "size": 40},
                {"name": "Position", "type": "memo"}], "rows": []}]})");
  auto& rows = d["tables"][0]["rows"];
  for (int i = 0; i < 20000; ++i) {
    std::string position = std::to_string(i) + ",0;";
    if (i % 50 == 0) position.append(300, 'x');  // a long value on a page of long values
    rows.push_back({i, "point " + std::to_string(i * 7), position});
  }
  return d;
}

TEST(Threads, StatementsOfOneConnectionReadTheSameRowsInParallelAsAlone) {
  qv_test::TempDir dir;
  const auto file = dir / "points.mdb";
  odbc_test::write_database(many_rows(), file);
  Connection connection(file);
  const std::vector<std::string> queries = {"SELECT UID, Label, Position FROM Points",
                                            "SELECT Position, UID FROM Points ORDER BY Label DESC",
                                            "SELECT COUNT(*) FROM Points WHERE Label IS NOT NULL"};
  std::vector<Rows> alone;
  for (const std::string& sql : queries) {
    Statement s(connection);
    s.execute(sql);
    alone.push_back(s.fetch_all());
  }
  ASSERT_EQ(alone[0].size(), 20000u);

  constexpr std::size_t threads_per_query = 2;
  std::vector<Rows> together(queries.size() * threads_per_query);
  std::vector<std::string> failures(together.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < together.size(); ++t) {
      threads.emplace_back([&, t] {
        try {
          Statement s(connection);
          s.execute(queries[t % queries.size()]);
          together[t] = s.fetch_all();
        } catch (const std::exception& e) {
          failures[t] = e.what();
        }
      });
    }
  }
  for (std::size_t t = 0; t < together.size(); ++t) {
    EXPECT_EQ(failures[t], "") << queries[t % queries.size()];
    EXPECT_TRUE(together[t] == alone[t % queries.size()]) << queries[t % queries.size()];
  }
}

}  // namespace
