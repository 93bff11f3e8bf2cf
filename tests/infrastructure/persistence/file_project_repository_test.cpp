/*
 * Takes the project repository from loading to unloading, mostly with a fake parser and settings
 * held in memory, so that no database is opened. A load picks a parser by extension, keeps its
 * result under the path text, rebuilds the merged hierarchy, makes the file active and saves the
 * settings; an unload reverses this but leaves an unchecked settings entry. Results, records and
 * merged trees share maps and lists, so many checks compare pointers, not contents. A second
 * fixture uses a real settings file to make saves fail, and the closing tests check the default
 * wiring.
 */
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/child_process.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using Strings = std::vector<std::string>;

namespace {

// The settings store in memory; counts what is saved.
class MemoryConfigRepository : public qd::IConfigRepository {
 public:
  qd::Config stored;
  int saves = 0;

  qd::Config load() override { return stored; }
  // Each call counts, even one that changes nothing, so a test can tell a needless write from
  // none.
  void save(const qd::Config& config) override {
    stored = config;
    ++saves;
  }
  // Resetting goes through save and therefore counts as a save.
  qd::Config reset() override {
    save(qd::Config{});
    return stored;
  }
  std::filesystem::path config_path() const override { return "/home/ann/.quarvel_visualizer/config.json"; }
};

// A parser whose database is the file name: the hierarchy names it, with one orphan bid.
class FakeParser : public qd::IFileParser {
 public:
  // A call is noted before before_read runs, so it is listed even when that hook throws.
  Strings calls;
  std::function<void(const std::string&)> before_read;  // runs as each read starts
  std::optional<qd::FileLoadDto> answer;                // replaces the parsed result
  int generation = 0;                                   // told apart in refreshed hierarchies

  std::string file_type() const override { return "mdb"; }
  // The steps have a fixed order: note the call, run the hook, hand out answer if one is set, and
  // only then build a tree. Each tree gets new maps and lists, so in the tests equal pointers
  // prove sharing and different ones prove a fresh read.
  qd::FileLoadDto parse(const std::string& file_path) override {
    calls.push_back("parse " + file_path);
    if (before_read) before_read(file_path);
    if (answer) return *answer;
    auto hierarchy = std::make_shared<qd::ParsedHierarchy>();
    // The counter moves only when a tree is built here, not when answer is used: the first such
    // parse of /jobs/a.mdb is named "1:/jobs/a.mdb", the next one starts with "2:".
    hierarchy->database_name = qs::text_form(qs::DbValue(++generation)) + ":" + file_path;
    hierarchy->bid_projects = std::make_shared<qd::ProjectMap>();
    hierarchy->orphan_bids = std::make_shared<qd::BidList>();
    hierarchy->orphan_bids->push_back(std::make_shared<qd::BidSummary>());
    auto cdn_types = std::make_shared<qd::CdnTypes>();
    cdn_types->insert_or_assign("7", "Concrete");
    return {.success = true, .file_type = "mdb", .hierarchy = hierarchy, .cdn_types = cdn_types};
  }
  qd::BidLoadDto load_bid_data(const std::string& file_path, const std::string& bid_uid) override {
    calls.push_back("load_bid_data " + file_path + " " + bid_uid);
    if (before_read) before_read(file_path);
    qd::BidLoadDto result;
    result.bid_pages.insert_or_assign("p1", "Plan");
    return result;
  }
};

// Members are built in the order they are written, and repository takes parser, log and config, so
// these must stay above it. The fixture keeps its own pointers to the two fakes to steer them and
// look into them while the repository uses them.
struct RepositoryTest : ::testing::Test {
  qv_test::TempDir dir;
  std::shared_ptr<FakeParser> parser = std::make_shared<FakeParser>();
  std::shared_ptr<MemoryConfigRepository> config = std::make_shared<MemoryConfigRepository>();
  qs::Logger& log = qs::get_logger("test.Repository");
  qi::FileProjectRepository repository{{{"mdb", parser}}, qi::FileTypeDetector(), &log, config};
  qs::LogCapture capture;

  // A database file of its own, created now.
  std::string make_file(const std::string& name) {
    const std::string path = (dir / name).string();
    qv_test::write_file(path, "");
    return path;
  }

  // A database file created after `earlier`: made again until the file system's clock, whose
  // tick two quick files may share, has moved on.
  std::string make_file_after(const std::string& name, const std::string& earlier) {
    const auto times_of = [](const std::string& path) {
      struct statx info {};
      // A failed call has to stop the test, or the zeroed struct would be taken for real times.
      if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) {
        throw std::runtime_error("cannot stat " + path);
      }
      // Seconds and nanoseconds are joined into one count so that two times compare in a single
      // step: 2 s and 5 ns become 2000000005.
      const auto nanoseconds = [](const struct statx_timestamp& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
      };
      return std::pair{info.stx_mask & STATX_BTIME ? nanoseconds(info.stx_btime) : 0,
                       nanoseconds(info.stx_mtime)};
    };
    const auto before = times_of(earlier);
    while (true) {
      const std::string path = make_file(name);
      const auto made = times_of(path);
      // Both times must be strictly later, since an equal time would leave the order to the tie
      // rule. A file that came too early is removed before the next try, because writing to an
      // existing file again would keep its birth time.
      if (made.first > before.first && made.second > before.second) return path;
      std::filesystem::remove(path);
    }
  }

  // With no file loaded the merged tree has no list at all, only a null pointer; that gives an
  // empty result here.
  Strings merged_paths() const {
    Strings paths;
    const auto& files = repository.current_hierarchy().data()->loaded_files;
    if (files)
      for (const auto& entry : *files) paths.push_back(entry.file_path);
    return paths;
  }

  // The field can also hold a parser's own tree. std::get throws in that case, so a test stops
  // here and does not compare the wrong object.
  static qd::MergedHierarchyPtr merged_of(const qd::FileLoadDto& result) {
    return std::get<qd::MergedHierarchyPtr>(result.hierarchy);
  }
};

// The last extension decides, so a name ending in ".mdb.txt" is refused. A null parser under a
// type counts as no parser. All three repositories write to the same logger, so the capture holds
// their failures in call order.
TEST_F(RepositoryTest, RefusesUnsupportedExtensionsAndTypesWithoutAParser) {
  const qd::FileLoadDto unsupported = repository.load_file("/jobs/notes.mdb.txt");
  EXPECT_FALSE(unsupported.success);
  EXPECT_EQ(unsupported.error_message, "Unsupported file extension");

  qi::FileProjectRepository without_parsers({}, qi::FileTypeDetector(), &log, config);
  const qd::FileLoadDto no_parser = without_parsers.load_file("/jobs/a.mdb");
  EXPECT_FALSE(no_parser.success);
  EXPECT_EQ(no_parser.error_message, "No parser registered for type 'mdb'");
  qi::FileProjectRepository null_parser({{"mdb", nullptr}}, qi::FileTypeDetector(), &log, config);
  EXPECT_EQ(null_parser.load_file("/jobs/a.mdb").error_message, "No parser registered for type 'mdb'");

  EXPECT_EQ(capture.messages(qs::LogLevel::ERROR),
            (Strings{"Load failed for /jobs/notes.mdb.txt: Unsupported file extension",
                     "Load failed for /jobs/a.mdb: No parser registered for type 'mdb'",
                     "Load failed for /jobs/a.mdb: No parser registered for type 'mdb'"}));
  EXPECT_TRUE(parser->calls.empty());
  EXPECT_TRUE(repository.loaded_files().empty());
  EXPECT_EQ(config->saves, 0);
}

TEST_F(RepositoryTest, LoadKeepsTheParsedMapsAndHandsBackTheMergedHierarchy) {
  const std::string path = make_file("Tower A.mdb");
  const qd::FileLoadDto result = repository.load_file(path);
  ASSERT_TRUE(result.success);
  EXPECT_EQ(result.file_type, "mdb");

  const qd::LoadedFileRecord& record = repository.loaded_files().at(path);
  EXPECT_EQ(record.file_path, path);
  EXPECT_EQ(record.file_type, "mdb");
  EXPECT_EQ(record.cdn_types, result.cdn_types);  // the same map, not a copy
  EXPECT_EQ(record.additional_data, result.additional_data);
  EXPECT_EQ(record.pages, result.pages);
  // The creation time is kept as a double of seconds since the epoch; a minute of slack covers the
  // gap between making the file and reading the clock here.
  const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(record.created_at, now, 60.0);

  const qd::MergedHierarchyPtr merged = merged_of(result);
  // The caller gets the repository's current tree itself, so both pointers must be equal.
  EXPECT_EQ(merged, repository.current_hierarchy().data());
  ASSERT_EQ(merged->loaded_files->size(), 1u);
  const qd::LoadedFileEntry& entry = merged->loaded_files->front();
  EXPECT_EQ(entry.file_path, path);
  EXPECT_EQ(entry.file_type, "mdb");
  EXPECT_EQ(entry.created_at, record.created_at);
  // This is the first tree the fake builds, hence the 1. The database name also serves as the
  // display name when there is one.
  EXPECT_EQ(entry.database_name, "1:" + path);
  EXPECT_EQ(entry.display_name, "1:" + path);
  EXPECT_EQ(entry.bid_projects, record.hierarchy->bid_projects);  // shared with the parser's tree
  EXPECT_EQ(entry.orphan_bids, record.hierarchy->orphan_bids);

  EXPECT_EQ(repository.active_file_path(), path);
  EXPECT_EQ(repository.active_file_type(), "mdb");
  // A path that is new to the settings is added as checked, and the whole load costs one save.
  EXPECT_EQ(config->stored.file_entries, (std::vector<qd::FileEntry>{{path, true}}));
  EXPECT_EQ(config->saves, 1);
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO), (Strings{"Merged hierarchy rebuilt with 1 files"}));
}

// The load order differs from the creation order on purpose, so the two can be told apart: record
// keys keep the first, the merged list follows the second, and load order settles the tie between
// the two spellings of newer.mdb. The missing file still loads, because FakeParser never touches
// the disk, and comes after the existing ones. Its .accdb extension is served by the "mdb" parser.
TEST_F(RepositoryTest, MergedFilesAreOrderedByCreationTimeThenLoadOrder) {
  const std::string older = make_file("older.mdb");
  const std::string newer = make_file_after("newer.mdb", older);
  // The same file under a second path text is a second entry with the same creation time.
  const std::string newer_again = (dir.path() / "." / "newer.mdb").string();
  const std::string missing = (dir / "not there.accdb").string();

  for (const auto& path : {newer, newer_again, missing, older})
    ASSERT_TRUE(repository.load_file(path).success);
  EXPECT_EQ(repository.loaded_files().keys(), (Strings{newer, newer_again, missing, older}));
  EXPECT_EQ(merged_paths(), (Strings{older, newer, newer_again, missing}));
  EXPECT_EQ(repository.loaded_files().at(newer).created_at,
            repository.loaded_files().at(newer_again).created_at);
  // Settings entries go by path text as well, so each spelling has its own.
  EXPECT_EQ(config->stored.file_entries.size(), 4u);
}

// Backslashes and a drive prefix both end the directory part, so "D:Site.accdb" is shown as
// "Site.accdb". An empty database name is still a name: it is shown as "" and not replaced by
// "empty.mdb".
TEST_F(RepositoryTest, DisplayNameFallsBackToTheLastPathComponentOnlyWithoutADatabaseName) {
  // A failing ASSERT_TRUE in here leaves only the lambda; the calls that follow still run.
  auto load_with_name = [&](const std::string& path, std::optional<std::string> database_name) {
    auto hierarchy = std::make_shared<qd::ParsedHierarchy>();
    hierarchy->database_name = std::move(database_name);
    parser->answer = qd::FileLoadDto{.success = true, .file_type = "mdb", .hierarchy = hierarchy};
    ASSERT_TRUE(repository.load_file(path).success);
  };
  load_with_name("C:\\Jobs\\Tower.mdb", std::nullopt);
  load_with_name("D:Site.accdb", std::nullopt);
  load_with_name("/jobs/empty.mdb", "");

  Strings names;
  for (const auto& entry : *repository.current_hierarchy().data()->loaded_files)
    names.push_back(entry.display_name);
  EXPECT_EQ(names, (Strings{"Tower.mdb", "Site.accdb", ""}));
}

// Only the first load of each path parses and saves. The repeated load answers from the record,
// sharing its maps, and logs no rebuild of the merged tree.
TEST_F(RepositoryTest, LoadingALoadedPathAgainParsesNothingAndMakesItActive) {
  const std::string a = make_file("a.mdb"), b = make_file("b.mdb");
  const qd::FileLoadDto first = repository.load_file(a);
  ASSERT_TRUE(repository.load_file(b).success);
  // Messages of the set-up are dropped so that the last check sees the repeated load alone.
  capture.clear();

  const qd::FileLoadDto again = repository.load_file(a);
  EXPECT_TRUE(again.success);
  EXPECT_EQ(again.file_type, "mdb");
  EXPECT_EQ(merged_of(again), repository.current_hierarchy().data());
  EXPECT_EQ(again.cdn_types, first.cdn_types);
  EXPECT_EQ(again.pages, first.pages);
  EXPECT_EQ(repository.active_file_path(), a);
  EXPECT_EQ(parser->calls, (Strings{"parse " + a, "parse " + b}));
  EXPECT_EQ(config->saves, 2);
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO), (Strings{"File already loaded: " + a}));
}

// The entry is found by its path and keeps both its place and its unchecked state, while the file
// itself is loaded all the same. The load still saves once.
TEST_F(RepositoryTest, LoadingKeepsAnExistingSettingsEntryAsItIs) {
  const std::string a = make_file("a.mdb");
  config->stored.file_entries = {{"/elsewhere/x.mdb", true}, {a, false}};
  ASSERT_TRUE(repository.load_file(a).success);
  EXPECT_EQ(config->stored.file_entries,
            (std::vector<qd::FileEntry>{{"/elsewhere/x.mdb", true}, {a, false}}));
  EXPECT_EQ(config->saves, 1);
}

// Records, active file and settings may change only after a parse has succeeded. A reported
// failure comes back with the parser's message, an exception passes through to the caller, and the
// repository logs neither.
TEST_F(RepositoryTest, FailedOrThrowingParsesLeaveNoTrace) {
  parser->answer = qd::FileLoadDto{.success = false, .error_message = "locked"};
  const qd::FileLoadDto failed = repository.load_file("/jobs/a.mdb");
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.error_message, "locked");

  parser->answer.reset();
  parser->before_read = [](const std::string&) { throw std::runtime_error("driver gone"); };
  EXPECT_THROW(repository.load_file("/jobs/a.mdb"), std::runtime_error);

  EXPECT_TRUE(repository.loaded_files().empty());
  EXPECT_FALSE(repository.active_file_path());
  EXPECT_EQ(config->saves, 0);
  EXPECT_TRUE(capture.lines().empty());
}

// The three files cover the three cases in turn: c is the active file, b is not active, and a is
// the last one left.
TEST_F(RepositoryTest, UnloadEmptiesTheRecordInPlaceAndMovesTheActiveFile) {
  const std::string a = make_file("a.mdb"), b = make_file("b.mdb"), c = make_file("c.mdb");
  // These results share their maps with the records, which is how the emptying can be seen from
  // outside.
  const qd::FileLoadDto load_a = repository.load_file(a);
  ASSERT_TRUE(repository.load_file(b).success);
  const qd::FileLoadDto load_c = repository.load_file(c);
  const qd::ParsedHierarchyPtr tree_c = repository.loaded_files().at(c).hierarchy;
  // The list needs a pointer of its own here, because the unload clears the one in the tree.
  const std::shared_ptr<qd::BidList> orphans_c = tree_c->orphan_bids;
  capture.clear();

  // c is active: unloading it makes the earliest loaded remaining file active.
  EXPECT_TRUE(repository.unload_file());
  EXPECT_EQ(repository.active_file_path(), a);
  EXPECT_EQ(repository.active_file_type(), "mdb");
  // The map is cleared in place, so whoever still holds it from the load sees it empty too. The
  // tree's own fields are reset in the same way.
  EXPECT_TRUE(load_c.cdn_types->empty());
  EXPECT_FALSE(tree_c->database_name);
  EXPECT_FALSE(tree_c->orphan_bids);
  EXPECT_EQ(orphans_c->size(), 1u);  // the tree's lists themselves stay whole for their holders
  EXPECT_EQ(merged_paths(), (Strings{a, b}));
  // The entry of c stays in the settings and is only unchecked.
  EXPECT_EQ(config->stored.file_entries, (std::vector<qd::FileEntry>{{a, true}, {b, true}, {c, false}}));
  EXPECT_EQ(capture.messages(qs::LogLevel::DEBUG), (Strings{"Unloading file " + c}));

  // Unloading a file that is not active leaves the active file alone.
  EXPECT_TRUE(repository.unload_file(b));
  EXPECT_EQ(repository.active_file_path(), a);
  EXPECT_FALSE(load_a.cdn_types->empty());

  const int saves = config->saves;
  // A path that is no longer loaded, or never was, gives false and must not cause a save.
  EXPECT_FALSE(repository.unload_file(b));
  EXPECT_FALSE(repository.unload_file("/jobs/never.mdb"));
  EXPECT_EQ(config->saves, saves);

  // The last unload leaves no active file and a new, empty hierarchy; the former tree stays whole.
  const qd::MergedHierarchyPtr former = repository.current_hierarchy().data();
  // An empty path stands for the active file, just as a missing argument does.
  EXPECT_TRUE(repository.unload_file(""));
  EXPECT_FALSE(repository.active_file_path());
  EXPECT_FALSE(repository.active_file_type());
  EXPECT_FALSE(repository.current_hierarchy().data()->loaded_files);
  EXPECT_EQ(former->loaded_files->size(), 1u);
  EXPECT_TRUE(load_a.cdn_types->empty());
  // Without an active file there is nothing to choose, so the call gives false.
  EXPECT_FALSE(repository.unload_file());
}

// The record keys show the new load order, b before a, while the merged list still sorts a first
// by creation time. This needs b to be strictly newer, hence make_file_after; with equal times
// load order would put b first.
TEST_F(RepositoryTest, ReloadingAnUnloadedPathStartsAfreshAndComesLast) {
  const std::string a = make_file("a.mdb");
  const std::string b = make_file_after("b.mdb", a);
  ASSERT_TRUE(repository.load_file(a).success);
  ASSERT_TRUE(repository.load_file(b).success);
  ASSERT_TRUE(repository.unload_file(a));
  ASSERT_TRUE(repository.load_file(a).success);
  EXPECT_EQ(repository.loaded_files().keys(), (Strings{b, a}));
  EXPECT_EQ(merged_paths(), (Strings{a, b}));
  // The settings entry was unchecked by the unload and stays so.
  EXPECT_EQ(config->stored.file_entries, (std::vector<qd::FileEntry>{{a, false}, {b, true}}));
  // The unload dropped the record of a, so its second load has to parse again: a, b, a.
  EXPECT_EQ(parser->calls.size(), 3u);
}

// A missing or empty path is logged as an error, a path that is not loaded only as a warning. All
// three give an empty result and leave b active, since the switch to another file comes only once
// the path is known to be loaded.
TEST_F(RepositoryTest, LoadBidReadsOnlyLoadedFilesAndMakesThemActiveFirst) {
  const std::string a = make_file("a.mdb"), b = make_file("b.mdb");
  ASSERT_TRUE(repository.load_file(a).success);
  ASSERT_TRUE(repository.load_file(b).success);
  capture.clear();

  for (const std::optional<std::string>& path : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("/jobs/other.mdb")}) {
    const qd::BidLoadDto none = repository.load_bid("B1", path);
    // The lists are dereferenced, so a refused request must still return empty ones and not null
    // pointers.
    EXPECT_TRUE(none.bid_conditions->empty());
    EXPECT_TRUE(none.bid_takeoffs->empty());
    EXPECT_TRUE(none.bid_pages.empty());
    EXPECT_FALSE(none.bid_info);
  }
  EXPECT_EQ(capture.messages(qs::LogLevel::ERROR),
            (Strings{"file_path is required for load_bid (bid_uid=B1)",
                     "file_path is required for load_bid (bid_uid=B1)"}));
  EXPECT_EQ(capture.messages(qs::LogLevel::WARNING),
            (Strings{"File not loaded: /jobs/other.mdb (bid_uid=B1)"}));
  EXPECT_EQ(repository.active_file_path(), b);

  std::optional<std::string> active_while_reading;
  // The hook looks at the repository in the middle of the read. A check after load_bid returns
  // could not tell whether a became active before or after it.
  parser->before_read = [&](const std::string&) { active_while_reading = repository.active_file_path(); };
  const qd::BidLoadDto read = repository.load_bid("B1", a);
  EXPECT_EQ(read.bid_pages.at("p1"), "Plan");
  EXPECT_EQ(active_while_reading, a);
  EXPECT_EQ(parser->calls.back(), "load_bid_data " + a + " B1");
}

// A text holding a NUL character: the system's calls would see only the existing file before it.
TEST_F(RepositoryTest, APathHoldingANulCharacterIsRefusedAsNotFound) {
  const std::string existing = make_file("a.mdb");
  // Count and character put a real NUL into the text, whereas the literal "\0" would be read as an
  // empty string. The text still ends in .mdb, so the extension is not what gets it refused.
  const std::string path = existing + std::string(1, '\0') + ".mdb";
  const qd::FileLoadDto refused = repository.load_file(path);
  EXPECT_FALSE(refused.success);
  EXPECT_EQ(refused.error_message, "File not found");
  EXPECT_EQ(capture.messages(qs::LogLevel::ERROR), (Strings{"Load failed for " + path + ": File not found"}));
  EXPECT_TRUE(parser->calls.empty());
  EXPECT_TRUE(repository.loaded_files().empty());
  EXPECT_FALSE(repository.active_file_path());
  EXPECT_EQ(config->saves, 0);
}

// The real settings store, whose file cannot be replaced while no file can grow, as on a full
// disk (which stops root as well).
struct RepositoryOverSettingsFileTest : ::testing::Test {
  // Each member builds on earlier ones, from dir to settings_path to settings to repository, so
  // their order must be kept.
  qv_test::TempDir dir;
  std::shared_ptr<FakeParser> parser = std::make_shared<FakeParser>();
  std::filesystem::path settings_path = dir / "config.json";
  std::shared_ptr<qi::JsonConfigRepository> settings = std::make_shared<qi::JsonConfigRepository>(settings_path);
  qi::FileProjectRepository repository{{{"mdb", parser}}, qi::FileTypeDetector(), &qs::get_logger("test.Repository"),
                                       settings};
  std::string a = (dir / "a.mdb").string();
  std::string b = (dir / "b.mdb").string();

  // As at start-up, where the settings aggregate writes the defaults.
  RepositoryOverSettingsFileTest() { settings->save(qd::Config{}); }
  // Files cannot grow while this holds a value. It is destroyed with the fixture, so the limit
  // ends even when a test stops early.
  std::optional<qv_test::FilesCannotGrow> full_disk;
  void make_settings_unwritable() { full_disk.emplace(); }
  void make_settings_writable() { full_disk.reset(); }
};

// The save has to come before any record, map or active path is changed, because after the
// exception all of them must be as they were.
TEST_F(RepositoryOverSettingsFileTest, AnUnloadWhoseSettingsCannotBeWrittenLeavesTheFileLoadedAndWhole) {
  qv_test::write_file(a, "");
  qv_test::write_file(b, "");
  const qd::FileLoadDto load_a = repository.load_file(a);
  ASSERT_TRUE(load_a.success);
  ASSERT_TRUE(repository.load_file(b).success);
  // Taken after both loads, so the text already holds both files as checked.
  const std::string stored = qv_test::read_file(settings_path);
  const qd::MergedHierarchyPtr merged = repository.current_hierarchy().data();
  const qd::ParsedHierarchyPtr tree_a = repository.loaded_files().at(a).hierarchy;

  make_settings_unwritable();
  // The path a names a file that is not active, and no path means the active file b, so both ways
  // of choosing are tried. The second try also starts from what the first failure left behind.
  for (const auto& target : std::vector<std::optional<std::string>>{a, std::nullopt}) {
    SCOPED_TRACE(target.value_or("the active file"));
    EXPECT_THROW(repository.unload_file(target), qd::ConfigIoError);
    EXPECT_EQ(repository.loaded_files().keys(), (Strings{a, b}));
    EXPECT_EQ(repository.active_file_path(), b);
    // An equal pointer shows that the merged tree was not even rebuilt.
    EXPECT_EQ(repository.current_hierarchy().data(), merged);
    EXPECT_EQ(repository.loaded_files().at(a).hierarchy, tree_a);
    EXPECT_TRUE(tree_a->database_name);
    EXPECT_EQ(tree_a->orphan_bids->size(), 1u);
    EXPECT_EQ(load_a.cdn_types->size(), 1u) << "the maps of the load are not emptied";
    // A failed save must leave the old settings text whole, neither cut short nor emptied.
    EXPECT_EQ(qv_test::read_file(settings_path), stored);
  }

  make_settings_writable();
  // The call that failed before now succeeds, so the failed tries left nothing behind that blocks
  // a later one.
  EXPECT_TRUE(repository.unload_file(a));
  EXPECT_EQ(repository.loaded_files().keys(), (Strings{b}));
  EXPECT_TRUE(load_a.cdn_types->empty());
  // Though unloading b was tried too, its entry is still checked, as that try failed.
  EXPECT_EQ(settings->load().file_entries, (std::vector<qd::FileEntry>{{a, false}, {b, true}}));
}

// The refreshed file is not the active one, which shows that a refresh neither switches files nor
// saves the settings, unlike a first load.
TEST_F(RepositoryTest, RefreshReplacesTreeAndConditionTypesAndKeepsTheRest) {
  const std::string a = make_file("a.mdb"), b = make_file("b.mdb");
  const qd::FileLoadDto load_a = repository.load_file(a);
  ASSERT_TRUE(repository.load_file(b).success);
  // This must be a copy: the refresh changes the record in the map, and a reference would show the
  // new values on both sides of the comparisons.
  const qd::LoadedFileRecord before = repository.loaded_files().at(a);
  const int saves = config->saves;
  capture.clear();

  const qd::FileLoadDto refreshed = repository.refresh_database(a);
  ASSERT_TRUE(refreshed.success);
  const qd::LoadedFileRecord& after = repository.loaded_files().at(a);
  EXPECT_NE(after.hierarchy, before.hierarchy);
  // The loads of a and b were parses 1 and 2, so the refreshed tree of a carries number 3.
  EXPECT_EQ(after.hierarchy->database_name, "3:" + a);
  EXPECT_EQ(after.cdn_types, refreshed.cdn_types);
  EXPECT_EQ(load_a.cdn_types->size(), 1u);  // the former map is dropped, not emptied
  EXPECT_EQ(after.created_at, before.created_at);
  EXPECT_EQ(after.additional_data, before.additional_data);
  EXPECT_EQ(after.pages, before.pages);
  EXPECT_EQ(merged_of(refreshed), repository.current_hierarchy().data());
  // The file a stays in front, since it was made no later than b and was loaded first if the times
  // are equal.
  EXPECT_EQ(repository.current_hierarchy().data()->loaded_files->front().database_name, "3:" + a);
  EXPECT_EQ(repository.loaded_files().keys(), (Strings{a, b}));
  EXPECT_EQ(repository.active_file_path(), b);
  EXPECT_EQ(config->saves, saves);

  // From here on the parse fails; the caller gets the parser's own message.
  parser->answer = qd::FileLoadDto{.success = false, .error_message = "locked"};
  EXPECT_EQ(repository.refresh_database(a).error_message, "locked");
  EXPECT_EQ(repository.loaded_files().at(a).hierarchy, after.hierarchy);
}

// Both refusals happen before a parser is asked, which the empty call list at the end confirms.
TEST_F(RepositoryTest, RefreshRefusesMissingAndUnloadedPaths) {
  EXPECT_EQ(repository.refresh_database().error_message, "file_path is required for refresh_database");
  // The "%s" has to appear unchanged in the message and the log: the path is text to insert, not a
  // format to fill in.
  const qd::FileLoadDto unloaded = repository.refresh_database("/jobs/100%s.mdb");
  EXPECT_FALSE(unloaded.success);
  EXPECT_EQ(unloaded.error_message, "File not found in loaded files: /jobs/100%s.mdb");
  EXPECT_EQ(capture.messages(qs::LogLevel::ERROR),
            (Strings{"file_path is required for refresh_database",
                     "File not found in loaded files: /jobs/100%s.mdb"}));
  EXPECT_TRUE(parser->calls.empty());
}

// Repository and parser each log under the given logger's name with their own suffix. Without a
// logger, a fixed dotted prefix takes its place.
TEST(DefaultProjectRepository, WiresTheMdbParserWithChildLoggers) {
  auto config = std::make_shared<MemoryConfigRepository>();
  qs::Logger& app = qs::get_logger("quarvel_visualizer");
  const auto repository = qi::create_default_project_repository(&app, config);
  EXPECT_EQ(repository->logger().name(), "quarvel_visualizer.Repository");
  EXPECT_EQ(repository->config_repository(), config);
  ASSERT_EQ(repository->parsers().size(), 1u);
  // The pointer form of dynamic_cast gives null for any other parser class, and the assertion
  // below stops the test before the pointer is used.
  const auto* parser = dynamic_cast<const qi::MdbFileParser*>(repository->parsers().at("mdb").get());
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->logger().name(), "quarvel_visualizer.MdbFileParser");
  // Addresses are compared, so the inner parser must use the very same logger object and not just
  // one of equal name.
  EXPECT_EQ(&parser->parser()->logger(), &parser->logger());

  const auto plain = qi::create_default_project_repository();
  EXPECT_EQ(plain->logger().name(),
            "quarvel_visualizer.infrastructure.persistence.repositories.file_project_repository.Repository");
  // Without a settings store the repository is still built and holds a null pointer for it.
  EXPECT_FALSE(plain->config_repository());
  const auto* plain_parser = dynamic_cast<const qi::MdbFileParser*>(plain->parsers().at("mdb").get());
  EXPECT_EQ(
      plain_parser->logger().name(),
      "quarvel_visualizer.infrastructure.persistence.repositories.file_project_repository.MdbFileParser");
}

// Passing a null repository makes FileManager build one through the installed factory, which
// receives the manager's logger and settings store. The logger's name and the pointer to the store
// show that both arrived.
TEST(DefaultProjectRepository, IsWhatAFileManagerBuildsOnceInstalled) {
  qi::install_default_project_repository_factory();
  auto config = std::make_shared<MemoryConfigRepository>();
  qs::Logger& log = qs::get_logger("test.Manager");
  const qd::FileManager manager(nullptr, &log, config);
  const auto* repository = dynamic_cast<const qi::FileProjectRepository*>(&manager.project_repository());
  ASSERT_TRUE(repository);
  EXPECT_EQ(repository->logger().name(), "test.Manager.Repository");
  EXPECT_EQ(repository->config_repository(), config);
  // The factory outlives this test, so it is taken out again; otherwise later tests in the same
  // program would build their managers with it.
  qd::set_default_project_repository_factory(nullptr);
}

}  // namespace
