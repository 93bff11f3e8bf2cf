// The file parser adapter and the system's repository on real Access files, read through unixODBC
// and our driver.

#include <gtest/gtest.h>

#include <memory>

#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using qv_test::json;
using Strings = std::vector<std::string>;

namespace {

// Stands for an empty database cell in the rows below.
const json null = nullptr;

// Two projects of three and one bids, two orphan bids, and one bid with pages and takeoffs.
qv_test::TakeoffTables site_tables() {
  // Bid 30 names no project and bid 31 names project 9, which has no row, so both count as
  // orphans. Project 3 has no bids and should be missing from the parsed hierarchy.
  qv_test::TakeoffTables t;
  t.projects = {{1, "North", null}, {2, "South", null}, {3, "Idle", null}};
  t.bids = {{10, 1, "N1", null, 1, null, null, null, null},
            {11, 1, "N2", null, 2, null, null, null, null},
            {12, 1, "N3", null, 3, null, null, null, null},
            {20, 2, "S1", null, 1, null, null, null, null},
            {30, null, "Loose A", null, 1, null, null, null, null},
            {31, 9, "Loose B", null, 2, null, null, null, null}};
  t.pages = {{100, 10, "Ground.pdf", null, null, 1},
             {101, 10, "Roof.pdf", null, null, 2},
             {102, 11, "Empty sheet", null, null, 1}};
  t.cdn_types = {{7, "Concrete"}};
  t.conditions = {{400, 10, "Slab @ 1'", 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, "7", 1, null}};
  // The three takeoffs differ in their page: 100 has a row in the pages, the second has none at
  // all, and 777 names a page that has no row.
  t.takeoffs = {{500, 10, 400, "100", "0;0;10;0;10;10", 0, -1, 0},
                {501, 10, 400, null, "1;1;2;2", 0, -1, 0},
                {502, 10, 400, "777", "3;3;4;4", 0, -1, 0}};
  return t;
}

class MdbFileParserTest : public ::testing::Test {
 protected:
  // The database is written once for the whole suite. The tests share it, so none of them may
  // change the file.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qv_test::TempDir>();
    qv_test::write(site_tables(), site());
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string site() { return (dir_->path() / "Site Works.accdb").string(); }

  // adapter takes the address of log in its initializer, so log has to be declared first.
  qs::Logger& log = qs::get_logger("test.MdbFileParser");
  qi::MdbFileParser adapter{&log};
  qs::LogCapture capture;
  static std::unique_ptr<qv_test::TempDir> dir_;
};

// A static member that is not inline needs this definition outside the class. It stays null until
// SetUpTestSuite runs, so site() may not be called earlier.
std::unique_ptr<qv_test::TempDir> MdbFileParserTest::dir_;

TEST_F(MdbFileParserTest, ParsePacksTheHierarchyAndConditionTypes) {
  const qd::FileLoadDto result = adapter.parse(site());
  EXPECT_TRUE(result.success);
  EXPECT_EQ(result.file_type, "mdb");
  EXPECT_FALSE(result.error_message);
  // std::get throws if the variant holds the other form, so this also checks that the adapter
  // hands over a parsed hierarchy and not a merged one.
  const auto& hierarchy = std::get<qd::ParsedHierarchyPtr>(result.hierarchy);
  EXPECT_EQ(hierarchy->database_name, "Site Works");
  // Project 3 is left out for want of bids. The six bids in the log lines are the four of projects
  // 1 and 2 plus the two orphans.
  EXPECT_EQ(hierarchy->bid_projects->keys(), (Strings{"1", "2"}));
  EXPECT_EQ(result.cdn_types->at("7"), "Concrete");
  EXPECT_TRUE(result.additional_data->empty());
  // Pages are present but empty at this stage; they are filled when a single bid is loaded.
  EXPECT_TRUE(result.pages->empty());
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO),
            (Strings{"Parsed MDB " + site() + ": projects=2, bids=6",
                     "MDB file parsed: " + site() + " (projects=2, bids=6)"}));
}

TEST_F(MdbFileParserTest, LoadBidDataBuildsPagesOverTheSameTakeoffs) {
  const qd::BidLoadDto bid = adapter.load_bid_data(site(), "10");
  EXPECT_EQ(bid.bid_conditions->keys(), (Strings{"400"}));
  ASSERT_EQ(bid.bid_takeoffs->size(), 3u);
  // These are the stored pages of bid 10 alone. The wider pages map below also gains an entry for
  // each page uid that only a takeoff names.
  EXPECT_EQ(bid.bid_pages.keys(), (Strings{"100", "101"}));
  ASSERT_TRUE(bid.bid_info);
  EXPECT_EQ(bid.bid_info->at("7"), "Concrete");  // the condition types, not a bid summary

  // "None" is a page uid like any other: only a missing or empty one means no page.
  EXPECT_EQ(bid.pages.keys(), (Strings{"100", "101", "None", "777"}));
  // The name loses its ".pdf" on the way from the table.
  EXPECT_EQ(bid.pages.at("100")->name, "Ground");
  ASSERT_EQ(bid.pages.at("100")->takeoffs.size(), 1u);
  EXPECT_EQ(bid.pages.at("100")->takeoffs[0], bid.bid_takeoffs->at(0));  // shared, not copied
  EXPECT_TRUE(bid.pages.at("101")->takeoffs.empty());
  // With no row to take a name from, the page is called after its uid.
  EXPECT_EQ(bid.pages.at("777")->name, "Page 777");
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO).back(),
            "Bid data loaded for " + site() + " (bid_uid=10, takeoffs=3, conditions=1)");

  // A bid with a page but no takeoffs or conditions still gives usable empty containers, and its
  // one page is kept.
  const qd::BidLoadDto empty = adapter.load_bid_data(site(), "11");
  EXPECT_TRUE(empty.bid_takeoffs->empty());
  EXPECT_EQ(empty.pages.keys(), (Strings{"102"}));
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO).back(),
            "Bid data loaded for " + site() + " (bid_uid=11, takeoffs=0, conditions=0)");
}

TEST_F(MdbFileParserTest, ErrorsOfTheReaderPassThroughWithoutALogLine) {
  EXPECT_THROW(adapter.parse((dir_->path() / "gone.mdb").string()),
               quarvel_visualizer::infrastructure::odbc::OdbcError);
  // Only the INFO level is checked, because the reader logs at DEBUG when it opens a connection.
  EXPECT_TRUE(capture.messages(qs::LogLevel::INFO).empty());
}

TEST_F(MdbFileParserTest, ParsersAreOwnedOrGiven) {
  const qi::MdbFileParser first, second;
  // Without a parser given, each adapter makes its own, and that parser writes to the adapter's
  // logger.
  EXPECT_NE(first.parser(), second.parser());
  EXPECT_EQ(&first.parser()->logger(), &first.logger());

  // A logger of its own for the reader, so that the lines below show which of the two wrote what.
  qs::Logger& reader_log = qs::get_logger("test.Reader");
  auto shared = std::make_shared<qi::MdbParser>(&reader_log);
  qi::MdbFileParser given(&log, shared);
  EXPECT_EQ(given.parser(), shared);
  given.parse(site());
  // The bids appear by project uid, with the missing one first: none, 1, 1, 1, 2, 9. That is why
  // the two orphans stand at opposite ends. The adapter adds its summary only after the reader has
  // finished.
  EXPECT_EQ(
      capture.lines(),
      (Strings{
          "DEBUG test.Reader: Opening MDB connection to " + site(),
          "DEBUG test.Reader: Found orphan bid Loose A", "DEBUG test.Reader: Found bid N1 in project North",
          "DEBUG test.Reader: Found bid N2 in project North",
          "DEBUG test.Reader: Found bid N3 in project North",
          "DEBUG test.Reader: Found bid S1 in project South", "DEBUG test.Reader: Found orphan bid Loose B",
          "INFO test.Reader: Parsed MDB " + site() + ": projects=2, bids=6",
          "INFO test.MdbFileParser: MDB file parsed: " + site() + " (projects=2, bids=6)"}));
}

TEST_F(MdbFileParserTest, TheSystemsRepositoryLoadsReadsRefreshesAndUnloadsARealFile) {
  const auto repository = qi::create_default_project_repository(&log);
  const qd::FileLoadDto loaded = repository->load_file(site());
  ASSERT_TRUE(loaded.success);
  // Loading through the repository gives the merged form of the hierarchy, where the adapter alone
  // gives the parsed one.
  const auto& merged = std::get<qd::MergedHierarchyPtr>(loaded.hierarchy);
  ASSERT_EQ(merged->loaded_files->size(), 1u);
  EXPECT_EQ(merged->loaded_files->front().display_name, "Site Works");
  EXPECT_EQ(merged->loaded_files->front().orphan_bids->size(), 2u);

  // The bid is looked up by its uid together with the file, and the three takeoffs are those of
  // bid 10.
  EXPECT_EQ(repository->load_bid("10", site()).bid_takeoffs->size(), 3u);
  const qd::FileLoadDto refreshed = repository->refresh_database(site());
  EXPECT_TRUE(refreshed.success);
  // Read anew from the repository, not through merged, which belongs to the first load's result.
  EXPECT_EQ(repository->current_hierarchy().data()->loaded_files->front().bid_projects->size(), 2u);
  EXPECT_TRUE(repository->unload_file(site()));
  // The refresh replaced the load's condition types; the unload empties those it holds now.
  EXPECT_TRUE(refreshed.cdn_types->empty());
  EXPECT_EQ(loaded.cdn_types->size(), 1u);
}

}  // namespace
