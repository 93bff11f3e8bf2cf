/*
 * Runs a table of paths through one FileTypeDetector and compares each answer: "mdb" for .mdb and
 * .accdb names alike, whatever their letter case, and no value for the rest.
 */
#include "quarvel_visualizer/infrastructure/persistence/file_type_detector.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qi = quarvel_visualizer::infrastructure;

namespace {

TEST(FileTypeDetector, KnowsTakeoffDatabasesByTheirLastExtension) {
  // Trailing slashes of either kind drop off before the last name is taken. A dot that opens a
  // name starts no extension, so ".mdb" has none while "..mdb" does.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/jobs/tower.mdb", "mdb"},
      {"C:\\Jobs\\Tower A.MDB", "mdb"},
      {"tower.AccDb", "mdb"},
      {"C:tower.accdb", "mdb"},
      {"/jobs/site.bak.mdb", "mdb"},
      {"C:\\Jobs/mixed\\tower.mdb", "mdb"},
      {"C:\\Jobs\\tower.mdb\\", "mdb"},
      {"/jobs/tower.mdb//", "mdb"},
      {"..mdb", "mdb"},
      {"/jobs/tower.mdb.bak", std::nullopt},
      {"/jobs/tower.mdb.accdb.txt", std::nullopt},
      {"/jobs/.mdb", std::nullopt},
      {"C:\\Jobs\\.accdb", std::nullopt},
      {"/jobs/tower.", std::nullopt},
      {"/jobs/tower", std::nullopt},
      {"/jobs.mdb/tower", std::nullopt},
      {"/jobs/tower.mdb ", std::nullopt},
      {"", std::nullopt},
      {"C:", std::nullopt},
  };
  const qi::FileTypeDetector detector;
  for (const auto& [path, type] : cases) EXPECT_EQ(detector.detect(path), type) << path;
}

}  // namespace
