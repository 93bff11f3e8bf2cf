/*
 * Pins down how a Config is read from JSON, written back, and how its list of file entries is
 * edited. Reading is lenient: the odd shapes tried here give a converted value or a default, not
 * an exception, and an unknown colour mode passes through because the aggregate is what validates
 * it. Writing produces a fixed set of members, so reading and writing again drops whatever else
 * was in the document. File entries keep their order and are matched by the exact text of their
 * path.
 */
#include "quarvel_visualizer/domain/entities/config.hpp"

#include <gtest/gtest.h>

namespace qd = quarvel_visualizer::domain;
using nlohmann::ordered_json;

namespace {

// Non-empty values such as [1, 2] and 12 are included to show that being an object is what counts,
// not being non-empty.
TEST(ConfigFromDict, EmptyAndNonObjectContentGiveTheDefaults) {
  for (const char* text : {"{}", "[]", "null", "false", "0", "[1, 2]", "\"text\"", "12"}) {
    EXPECT_EQ(qd::Config::from_dict(ordered_json::parse(text)), qd::Config()) << text;
  }
  const qd::Config defaults;
  EXPECT_TRUE(defaults.show_outlines);
  EXPECT_EQ(defaults.color_mode, "Solid Grayscale");
  EXPECT_TRUE(defaults.file_entries.empty());
}

// Null, zero, empty text and empty containers are false, everything else here is true. The text
// "false" is therefore true, as it is not empty, and so is [0], whatever its element.
TEST(ConfigFromDict, FlagsTakeTheTruthValueOfAnyJsonValue) {
  const std::pair<const char*, bool> cases[] = {
      {"true", true}, {"false", false}, {"0", false},        {"0.0", false}, {"null", false}, {"\"\"", false},
      {"[]", false},  {"{}", false},    {"\"false\"", true}, {"1", true},    {"-2.5", true},  {"[0]", true},
  };
  // The same value goes into the outline flag and an entry's checked flag, so both must follow one
  // rule.
  for (const auto& [value, want] : cases) {
    const auto data =
        ordered_json::parse(std::string(R"({"show_outlines": )") + value +
                            R"(, "file_entries": [{"file_path": "a", "is_checked": )" + value + "}]}");
    const qd::Config config = qd::Config::from_dict(data);
    EXPECT_EQ(config.show_outlines, want) << value;
    ASSERT_EQ(config.file_entries.size(), 1u);
    EXPECT_EQ(config.file_entries[0].is_checked, want) << value;
  }
}

TEST(ConfigFromDict, TextIsTakenAsReadAndOtherValuesByTheirJsonText) {
  EXPECT_EQ(qd::Config::from_dict(ordered_json::parse(R"({"color_mode": "solid"})")).color_mode, "solid");
  EXPECT_EQ(qd::Config::from_dict(ordered_json::parse(R"({"color_mode": 12})")).color_mode, "12");
  EXPECT_EQ(qd::Config::from_dict(ordered_json::parse(R"({"color_mode": ["Solid"]})")).color_mode,
            R"(["Solid"])");
}

// Entries of unexpected shape are kept, not skipped: a missing path becomes empty text, a missing
// flag means checked, and the number 7 becomes the path "7".
TEST(ConfigFromDict, FileEntriesReadObjectsPlainPathsAndIgnoreOtherShapes) {
  const auto data = ordered_json::parse(R"({
    "file_entries": [
      {"file_path": "C:\\jobs\\a.mdb", "is_checked": false, "extra": 1},
      "D:/b.accdb",
      {"is_checked": false},
      {"file_path": "c.mdb"},
      7
    ],
    "unknown": true
  })");
  const qd::Config config = qd::Config::from_dict(data);
  EXPECT_EQ(config.file_entries, (std::vector<qd::FileEntry>{
                                     {.file_path = "C:\\jobs\\a.mdb", .is_checked = false},
                                     {.file_path = "D:/b.accdb", .is_checked = true},
                                     {.file_path = "", .is_checked = false},
                                     {.file_path = "c.mdb", .is_checked = true},
                                     {.file_path = "7", .is_checked = true},
                                 }));

  // A member that is not an array gives no entries, even when it is a single object or path that
  // would be valid inside one.
  for (const char* entries : {R"({"file_entries": {"file_path": "a"}})", R"({"file_entries": "a.mdb"})",
                              R"({"file_entries": 3})"}) {
    EXPECT_TRUE(qd::Config::from_dict(ordered_json::parse(entries)).file_entries.empty()) << entries;
  }
}

TEST(ConfigToDict, WritesExactlyTheThreeMembersInOrderAndRoundTrips) {
  EXPECT_EQ(qd::Config().to_dict().dump(),
            R"({"show_outlines":true,"color_mode":"Solid Grayscale","file_entries":[]})");

  const qd::Config config{
      .show_outlines = false,
      .color_mode = "QUARVEL",
      .file_entries = {{.file_path = "b.mdb", .is_checked = false}, {.file_path = "a.mdb"}}};
  // Entries are written in list order, b before a, without sorting; the flag left out above is
  // written as its default, true.
  EXPECT_EQ(config.to_dict().dump(),
            R"({"show_outlines":false,"color_mode":"QUARVEL","file_entries":[)"
            R"({"file_path":"b.mdb","is_checked":false},{"file_path":"a.mdb","is_checked":true}]})");
  EXPECT_EQ(qd::Config::from_dict(config.to_dict()), config);

  // Unknown members are added at both levels, the document and an entry, and both must be gone
  // after the round trip.
  auto with_extras = config.to_dict();
  with_extras["theme"] = "dark";
  with_extras["file_entries"][0]["size"] = 10;
  EXPECT_EQ(qd::Config::from_dict(with_extras).to_dict(), config.to_dict());
}

TEST(ConfigFileEntries, AddKeepsTheFirstEntryOfAPathAndUpdateChangesOnlyTheFirst) {
  qd::Config config;
  config.add_file_entry("C:/a.mdb");
  config.add_file_entry("C:/a.mdb", false);  // known path: keeps its flag
  config.add_file_entry("c:/A.mdb", false);  // another text is another path
  config.add_file_entry("C:\\a.mdb");
  // Four calls give three entries. Case and slash direction count as differences, because paths
  // are compared as text and not normalised.
  EXPECT_EQ(config.file_entries, (std::vector<qd::FileEntry>{
                                     {.file_path = "C:/a.mdb", .is_checked = true},
                                     {.file_path = "c:/A.mdb", .is_checked = false},
                                     {.file_path = "C:\\a.mdb", .is_checked = true},
                                 }));

  // Pushing directly bypasses the duplicate check of add_file_entry, giving the same path at
  // indexes 0 and 3. The update then stops at index 0.
  config.file_entries.push_back({.file_path = "C:/a.mdb", .is_checked = true});
  config.update_file_checked_state("C:/a.mdb", false);
  EXPECT_FALSE(config.file_entries[0].is_checked);
  EXPECT_TRUE(config.file_entries[3].is_checked);

  const qd::Config before = config;
  // Updating an unknown path does nothing; in particular it does not add an entry.
  config.update_file_checked_state("nowhere.mdb", false);
  EXPECT_EQ(config, before);
}

}  // namespace
