// The reader on real Access files, written with mdb_writer and read through unixODBC and our
// Access driver.

#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
namespace odbc = quarvel_visualizer::infrastructure::odbc;
using qv_test::json;
using Strings = std::vector<std::string>;

namespace {

// Runs the Access reader on generated databases and compares its results, log lines and open file
// descriptors with values worked out from the written rows. Two routes are covered: parse_file
// builds projects, bids and folder trees for a whole file, and get_bid_data reads the conditions,
// takeoffs, pages and layers of one bid. Most tests share the data of job_tables(), where bid 10
// carries the bulk of the special cases; tests that need other data write further files into the
// same temporary directory. Helpers flatten trees and lists into strings, so one comparison covers
// content and order together.
const json null = nullptr;
const std::string kEstimator = "{0A1B2C3D-0000-1111-2222-333344445555}";

// A long position: 1000 numbers, more text than one read of the driver's buffer takes.
std::string long_position() {
  // The numbers run from 1.25 to 1000.25 and the text is 6896 characters long. The closing "0;0"
  // is not among the 1000 values the takeoff test expects.
  std::string text;
  for (int i = 1; i <= 1000; ++i) text += std::to_string(i) + ".25;";
  return text + "0;0";
}

// Returned by value, so a test can change its copy before writing it. Rows are positional, and
// many expectations below count them, so an added row also changes the statistics and log checks.
qv_test::TakeoffTables job_tables() {
  qv_test::TakeoffTables t;
  t.projects = {{2, "Zeta Tower", "Tower desc"},
                {1, "Alpha Mall", null},
                {3, "Empty Project", "no bids"},
                {4, "Bäckerei ✓", "Süß"}};
  // Bids 13, 14 and 15 lack a project in three ways: null, zero and a uid that no project has. Bid
  // 16 is null almost throughout, and 10 and 11 stand against the order of their numbers.
  t.bids = {
      {10, 1, "Mall North", "J-10", 2, "2024-03-05 14:30:00", "North wing", 1, kEstimator},
      {11, 1, "Mall South", "J-11", 1, "2024-01-02 08:00:00", "", 2, null},
      {12, 2, "Tower", "J-12", 5, null, null, 99, null},
      {13, null, "Loose null", "J-13", 1, null, null, null, null},
      {14, 0, "Loose zero", "J-14", 2, null, null, 1, null},
      {15, 77, "Loose missing", "J-15", 3, null, null, 1, null},
      {16, 4, null, null, null, null, null, 2, null},
  };
  t.statuses = {{1, "Open"}, {2, "Won"}};
  // 103 is its own parent, 108 and 109 are each other's, 104 names a missing folder and 112 one of
  // bid 11. 105 has parent 0, which counts as none. 110 and 111 nest but hold no page.
  t.folders = {
      {100, 10, "Level 1/Plans: A.pdf", "main", null},
      {101, 10, "Sub", null, 100},
      {102, 10, "Empty", null, null},
      {103, 10, "Self", null, 103},
      {104, 10, "Lost parent", null, 999},
      {105, 10, "Chain top", null, 0},
      {106, 10, "Chain mid", null, 105},
      {107, 10, "Chain end", null, 106},
      {108, 10, "Ring A", null, 109},
      {109, 10, "Ring B", null, 108},
      {110, 10, "Hollow", null, null},
      {111, 10, "Hollow child", null, 110},
      {112, 10, "Cross bid", null, 120},
      {120, 11, "Other bid", null, null},
  };
  // Pages 202, 203, 204 and 211 have no usable folder of bid 10: null, zero, a missing one and one
  // of bid 11. Pages 205, 206 and 208 do name a folder of the bid, but one that never joins the
  // tree. 209 and 210 share a sequence number, with their names in reverse.
  t.pages = {
      {200, 10, "Plan.pdf", 100, "A-1", 1},
      {201, 10, "A/B:C.pdf", 101, "A-2", 2},
      {202, 10, "Loose.tar.gz", null, "S-1", 3},
      {203, 10, "Zero folder.png", 0, null, 4},
      {204, 10, "Missing folder", 555, "S-3", 5},
      {205, 10, "Self page", 103, null, 6},
      {206, 10, "Lost page", 104, null, 6},
      {207, 10, "Chain page", 107, "C-1", 6},
      {208, 10, "Ring page", 108, null, 6},
      {209, 10, "Same seq B", null, null, 7},
      {210, 10, "Same seq A 🏗.pdf", null, null, 7},
      {211, 10, "Cross page", 120, null, 8},
      {212, 11, "Other bid page", 120, null, 1},
  };
  t.layers = {{300, 10, -1}, {301, 10, 0}, {302, 10, 1}, {303, 10, 2}, {304, 10, null}, {305, 11, 1}};
  t.cdn_types = {{7, "Concrete"}, {8, null}, {9, "Steel"}, {7, "Concrete C30"}};
  // UID 400 occurs twice with different values. Bid 30 has no row in the bids table, so its null
  // Thickness stays out of the way of the tests that walk the bids.
  t.conditions = {
      {400, 10, "Footing @ 10' 6\"", 1, 12.5, 0, 2.5, 1.25, 0, 0, 1, 0x00336699, 0, "7", 1, 300},
      {401, 10, "Deck @ 2,5m – Süd", 2.7, 4, 96, 0.1, 0, 1, 12, 3, 255, 16777215, "8", 2, 301},
      {402, 10, null, -2.7, 0, 0, 0, 0, 0, 0, 13, 0, 0, null, 1, 302},
      {403, 10, "Slab", 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, "", 1, 303},
      {404, 10, "Pad @ 6 1/2\"", 2, 0, 0, 0, 0, 0, 0, 14, 0, 0, "42", 1, 304},
      {405, 10, "Post", 2, 0, 0, 0, 0, 0, 0, 15, 0, 0, "9", 1, null},
      {406, 10, "Beam @ 12'", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "9", 1, 999},
      {400, 10, "Footing @ 10' 6\" (revised)", 1, 14, 0, 2.5, 1.25, 0, 0, 1, 0x00336699, 0, "7", 1, 300},
      {450, 11, "Other bid", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, "7", 1, 305},
      {460, 30, "Broken", 1, null, 0, 0, 0, 0, 0, 1, 0, 0, null, 1, null},
  };
  // 500 and 502 have equal position texts, and UID 500 is used twice. The null position belongs to
  // bid 31, which has no bid row either.
  t.takeoffs = {
      {500, 10, 400, "200", "&#xA;1.5;2;3;0&#10;", 0, -1, 0},
      {501, 10, 401, null, "10; 20 ;;30;0;0", 0.5, 0, null},
      {502, 10, 400, "", "&#xA;1.5;2;3;0&#10;", 1.5707963267948966, 3, 500},
      {500, 10, 402, "204", "0;0", 0, -1, 0},
      {503, 10, 403, "210", long_position(), -0.25, -1, 0},
      {550, 11, 450, "212", "1;1", 0, -1, 0},
      {560, 31, 460, "200", null, 0, -1, 0},
  };
  return t;
}

class MdbParserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qv_test::TempDir>();
    qv_test::write(job_tables(), job());
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string job() { return (dir_->path() / "Tower Job.mdb").string(); }
  static std::string path_in_dir(const std::string& name) { return (dir_->path() / name).string(); }

  // Must stay above parser: members are initialised in declaration order, and the parser is given
  // this logger's address. A new fixture object per test also means that capture starts afresh.
  qs::Logger& log = qs::get_logger("test.MdbParser");
  qi::MdbParser parser{&log};
  qs::LogCapture capture;
  static std::unique_ptr<qv_test::TempDir> dir_;
};

std::unique_ptr<qv_test::TempDir> MdbParserTest::dir_;

// Keeps the list's order, so comparing the result checks the sorting as well as the members.
Strings bid_uids(const qd::BidList& bids) {
  Strings uids;
  for (const auto& bid : bids) uids.push_back(bid->uid);
  return uids;
}

Strings page_line(const qd::PageList& pages) {
  Strings lines;
  for (const auto& page : pages) lines.push_back(page->uid + " " + page->name);
  return lines;
}

// The folder tree as indented lines: "key name [parent] (page uids)".
void describe(const qd::FolderMap& folders, const std::string& indent, Strings& out) {
  for (const auto& [key, folder] : folders) {
    // A folder without a parent prints as [null]. Folder 105, written with parent 0, prints that
    // way too, which shows that zero is read as no parent.
    std::string line = indent + key + " " + folder->name + " [" + folder->parent_uid.value_or("null") + "]";
    for (const auto& page : folder->pages) line += " " + page->uid;
    out.push_back(line);
    describe(folder->subfolders, indent + "  ", out);
  }
}

TEST_F(MdbParserTest, ParseFileReadsProjectsBidsAndOrphansInTheDatabaseOrder) {
  const auto [hierarchy, cdn_types] = parser.parse_file(job());
  // The name is the file's name without its directory and extension.
  EXPECT_EQ(hierarchy->database_name, "Tower Job");

  EXPECT_EQ(hierarchy->bid_projects->keys(),
            (Strings{"1", "4", "2"}));  // by name; the empty project left out
  const qd::ProjectEntry& alpha = *hierarchy->bid_projects->at("1");
  EXPECT_EQ(alpha.name, "Alpha Mall");
  EXPECT_EQ(alpha.description, "");
  EXPECT_EQ(bid_uids(alpha.bids), (Strings{"11", "10"}));  // by BidNo
  EXPECT_EQ(hierarchy->bid_projects->at("4")->name, "Bäckerei ✓");
  EXPECT_EQ(hierarchy->bid_projects->at("4")->description, "Süß");
  EXPECT_EQ(bid_uids(hierarchy->bid_projects->at("2")->bids), (Strings{"12"}));
  // No project, project 0 and a project the database lacks, in the order of the bids query.
  EXPECT_EQ(bid_uids(*hierarchy->orphan_bids), (Strings{"13", "14", "15"}));

  const qd::BidSummary& north = *alpha.bids[1];
  EXPECT_EQ(north.name, "Mall North");
  EXPECT_EQ(north.job_id, "J-10");
  EXPECT_EQ(north.bid_no, qs::DbValue(2));
  EXPECT_EQ(north.bid_date, qs::DbValue(qs::DateTime{2024, 3, 5, 14, 30, 0}));
  EXPECT_EQ(north.notes, "North wing");
  EXPECT_EQ(north.status, "Open");
  EXPECT_EQ(north.estimator, kEstimator);
  EXPECT_EQ(alpha.bids[0]->status, "Won");
  EXPECT_EQ(hierarchy->bid_projects->at("2")->bids[0]->status, "");  // status 99 is not listed
  EXPECT_EQ(hierarchy->orphan_bids->at(0)->status, "");              // null status

  // Null texts turn into empty strings, while number and date stay null, so callers can still tell
  // a missing number from zero.
  const qd::BidSummary& unnamed = *hierarchy->bid_projects->at("4")->bids[0];
  EXPECT_EQ(unnamed.name, "");
  EXPECT_EQ(unnamed.job_id, "");
  EXPECT_TRUE(unnamed.bid_no.is_null());
  EXPECT_TRUE(unnamed.bid_date.is_null());
  EXPECT_EQ(unnamed.notes, "");
  EXPECT_EQ(unnamed.estimator, "");

  EXPECT_EQ(cdn_types.keys(), (Strings{"7", "8", "9"}));
  EXPECT_EQ(cdn_types.at("7"), "Concrete C30");  // the later row, at the first row's place
  EXPECT_EQ(cdn_types.at("8"), "");

  // Three projects have bids. The seven bids are the four in projects and the three orphans.
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO), (Strings{"Parsed MDB " + job() + ": projects=3, bids=7"}));
  const Strings debug = capture.messages(qs::LogLevel::DEBUG);
  // One line for the connection, then one for each of the seven bids in query order, which makes
  // Mall North the fourth bid and index 4.
  ASSERT_EQ(debug.size(), 8u);
  EXPECT_EQ(debug[1], "Found orphan bid Loose null");
  EXPECT_EQ(debug[4], "Found bid Mall North in project Alpha Mall");
  EXPECT_EQ(debug[7], "Found orphan bid Loose missing");
}

TEST_F(MdbParserTest, ParseFileBuildsEachBidsFolderTreeAndPagesWithoutFolder) {
  const auto [hierarchy, cdn_types] = parser.parse_file(job());
  const qd::BidSummary& north = *hierarchy->bid_projects->at("1")->bids[1];
  ASSERT_EQ(north.uid, "10");

  // Siblings come by name and not by uid: "Chain top" (105) stands before "Level 1/Plans: A.pdf"
  // (100).
  Strings tree;
  describe(north.folders, "", tree);
  // Self-parented, ring and lost folders are gone with their pages; empty folders are pruned;
  // a chain of otherwise empty folders ending in a page stays whole. Folder names keep
  // their slashes, colons and extensions.
  EXPECT_EQ(tree, (Strings{
                      "105 Chain top [null]",
                      "  106 Chain mid [105]",
                      "    107 Chain end [106] 207",
                      "100 Level 1/Plans: A.pdf [null] 200",
                      "  101 Sub [100] 201",
                  }));
  const qd::PageFolder& level = *north.folders.at("100");
  EXPECT_EQ(level.description, "main");
  EXPECT_EQ(page_line(level.pages), (Strings{"200 Plan"}));
  EXPECT_EQ(level.pages[0]->sheet_no, qs::DbValue("A-1"));
  // Page names, unlike folder names, lose their last extension and get underscores for slashes and
  // colons: "A/B:C.pdf" gives "A_B_C", and "Loose.tar.gz" keeps its ".tar".
  EXPECT_EQ(page_line(level.subfolders.at("101")->pages), (Strings{"201 A_B_C"}));
  // Ordered by sequence number and then by name, so 210 "Same seq A" precedes 209 "Same seq B"
  // though its uid is higher.
  EXPECT_EQ(page_line(north.pages_without_folder),
            (Strings{"202 Loose.tar", "203 Zero folder", "204 Missing folder", "210 Same seq A 🏗",
                     "209 Same seq B", "211 Cross page"}));
  EXPECT_TRUE(north.pages_without_folder[1]->sheet_no.is_null());

  const qd::BidSummary& south = *hierarchy->bid_projects->at("1")->bids[0];
  Strings south_tree;
  describe(south.folders, "", south_tree);
  // Folder 120 belongs to this bid, yet page 211 is not in it: that page is bid 10's, and a folder
  // takes in pages of its own bid only.
  EXPECT_EQ(south_tree, (Strings{"120 Other bid [null] 212"}));
  EXPECT_TRUE(south.pages_without_folder.empty());
}

// Repeats the parser's warning word for word, so the two texts must change together. The depth is
// that of the deepest folder, given beside the cap.
std::string too_deep(const std::string& bid_uid, int depth) {
  return fmt::format(
      "Page folders of bid {} nest {} levels deep; the folders below level {} are listed under their "
      "folder at that level",
      bid_uid, depth, qi::MdbParser::MAX_FOLDER_DEPTH);
}

// A hostile file may chain folders deeper than the stack goes, and long chains used to be linked
// by walking each folder's whole chain again.
TEST_F(MdbParserTest, LongFolderChainsAreLinkedAndPrunedAsShortOnesAre) {
  constexpr int kCap = qi::MdbParser::MAX_FOLDER_DEPTH;
  constexpr int kHollowDepth = 200000;  // holds no page: pruned away whole
  constexpr int kRingLength = 50000;    // linked nowhere, as its pages
  constexpr int kLostLength = 50000;    // ends in a missing folder: linked nowhere
  constexpr int kKeptDepth = 1000;      // ends in a page: its bottom folder kept
  qv_test::TakeoffTables t;
  t.bids = {{10, null, "Deep", "J-1", 1, null, null, null, null}};
  // Each folder's parent is the one before it, and only the first takes top_parent. The six-digit
  // padding makes names sort as the chain runs, since "H10" would otherwise sort before "H9".
  const auto add_chain = [&](int first_uid, int length, const std::string& prefix, json top_parent) {
    for (int i = 0; i < length; ++i) {
      t.folders.push_back({first_uid + i, 10, fmt::format("{}{:06}", prefix, i), null,
                           i == 0 ? top_parent : json(first_uid + i - 1)});
    }
  };
  // The uid ranges start a million apart, well above the longest chain, so no two chains share a
  // folder.
  add_chain(1000000, kHollowDepth, "H", null);
  // The first folder's parent is the last one, 2049999, which closes the ring.
  add_chain(2000000, kRingLength, "R", 2000000 + kRingLength - 1);
  add_chain(3000000, kLostLength, "L", 999);
  add_chain(4000000, kKeptDepth, "K", 0);
  t.pages = {{1, 10, "Bottom", 4000000 + kKeptDepth - 1, null, 1},
             {2, 10, "In the ring", 2000000 + kRingLength / 2, null, 2},
             {3, 10, "Below the lost", 3000000 + kLostLength - 1, null, 3}};
  const std::string path = path_in_dir("deep folders.mdb");
  qv_test::write(t, path);

  const auto [hierarchy, cdn_types] = parser.parse_file(path);
  const qd::BidSummary& bid = *hierarchy->orphan_bids->at(0);
  // Pages in the ring and below the missing folder are dropped with their folders; they do not
  // turn up here as pages without one.
  EXPECT_TRUE(bid.pages_without_folder.empty());
  // The kept chain down to the depth cap, and its bottom folder hung under the folder there.
  const qd::FolderMap* level = &bid.folders;
  const qd::PageFolder* deepest = nullptr;
  int depth = 0;
  // Goes down in a loop with one folder per level. Depth counts from 0 here, so the folder at the
  // cap has depth kCap - 1.
  for (; !level->empty(); ++depth) {
    ASSERT_EQ(level->size(), 1u) << "at depth " << depth;
    const auto& [key, folder] = *level->begin();
    // Down to the cap the uids run on from 4000000; the next and last level holds the chain's
    // bottom folder, 4000999. This needs a cap below kKeptDepth.
    ASSERT_EQ(key, std::to_string(4000000 + (depth < kCap ? depth : kKeptDepth - 1)));
    deepest = folder.get();
    level = &folder->subfolders;
  }
  EXPECT_EQ(depth, kCap + 1);
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(page_line(deepest->pages), (Strings{"1 Bottom"}));
  // The depth is that of the hollow chain, although nothing of it is left in the tree: nesting is
  // measured before page-less folders are pruned. The other 1000-level chain of the bid adds no
  // second warning.
  EXPECT_EQ(capture.messages(qs::LogLevel::WARNING), (Strings{too_deep("10", kHollowDepth)}));
}

// The folder tree as lines "depth uid page-uids", each folder before its subfolders.
void outline(const qd::FolderMap& folders, int depth, Strings& out) {
  for (const auto& [key, folder] : folders) {
    // The recursion stays shallow, because the parser's trees end one level below the cap.
    std::string line = std::to_string(depth) + " " + key;
    for (const auto& page : folder->pages) line += " " + page->uid;
    out.push_back(line);
    outline(folder->subfolders, depth + 1, out);
  }
}

// Has to give the same format as outline(): outline_line(2, 100002) is "2 100002", and page uids
// follow after a space.
std::string outline_line(int depth, int uid, const std::string& pages = "") {
  return std::to_string(depth) + " " + std::to_string(uid) + (pages.empty() ? "" : " " + pages);
}

// The lines of a chain of page-less folders from the root down: uids first, first + 1, ...
Strings chain_outline(int first, int length) {
  // The root is level 1, so chain_outline(100001, 2) gives "1 100001" and "2 100002". A length of
  // 0 gives no lines.
  Strings lines;
  for (int depth = 1; depth <= length; ++depth) lines.push_back(outline_line(depth, first + depth - 1));
  return lines;
}

Strings operator+(Strings lines, const Strings& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Folder rows (bid left 0) of a chain below `top_parent`: uids first, first + 1, ..., named so
// that they sort as the chain runs, or against it.
json chain_rows(int first, int length, const json& top_parent, bool names_against_the_chain = false) {
  json rows = json::array();
  for (int i = 0; i < length; ++i) {
    // Against the chain, the first folder is C999999 and the next C999998, so each folder sorts
    // before its own parent.
    const std::string name = fmt::format("C{:06}", names_against_the_chain ? 999999 - i : i);
    rows.push_back({first + i, 0, name, null, i == 0 ? top_parent : json(first + i - 1)});
  }
  return rows;
}

json joined(json rows, const json& more) {
  for (const json& row : more) rows.push_back(row);
  return rows;
}

// A page row (bid left 0) in the given folder; its uid is the folder's and 9 before it.
json page_in(int folder) { return {folder * 10 + 9, 0, "Sheet", folder, null, 1}; }
// Must follow the formula of page_in(): folder 100003 holds page 1000039 in both.
std::string page_of(int folder) { return std::to_string(folder * 10 + 9); }

TEST_F(MdbParserTest, FoldersBelowTheDepthCapHangUnderTheFolderAtTheCapInTheOrderOfTheTree) {
  constexpr int kCap = qi::MdbParser::MAX_FOLDER_DEPTH;
  struct Case {
    const char* name;
    json folders;
    json pages;
    Strings tree;
    int warned_depth;  // 0: no warning
  };
  // Each case is one bid; the uids of case i start at (i + 1) * 100000.
  const auto cases = [] {
    std::vector<Case> all;
    // Derived from the number of cases so far, so it has to be called before the case is pushed:
    // the first gets 100000, the second 200000.
    const auto base = [&all] { return static_cast<int>(all.size() + 1) * 100000; };
    int b = base();
    // With its page in the last folder, the whole chain survives pruning. A depth equal to the cap
    // is still allowed and gives no warning.
    all.push_back({"a chain down to the cap stays as it is", chain_rows(b + 1, kCap, null),
                   json::array({page_in(b + kCap)}),
                   chain_outline(b + 1, kCap - 1) + Strings{outline_line(kCap, b + kCap, page_of(b + kCap))}, 0});
    b = base();
    // The tree looks as it would without a cap, since a folder one level too deep already hangs
    // under the folder at the cap. The warning comes all the same.
    all.push_back({"a folder one level below the cap stays where it is", chain_rows(b + 1, kCap + 1, null),
                   json::array({page_in(b + kCap + 1)}),
                   chain_outline(b + 1, kCap) + Strings{outline_line(kCap + 1, b + kCap + 1, page_of(b + kCap + 1))},
                   kCap + 1});
    b = base();
    {
      json pages = json::array();
      Strings below_the_cap;
      // Every folder from the cap down gets a page, so none is pruned. Their listed depths are
      // kCap and then three times kCap + 1.
      for (int depth = kCap; depth <= kCap + 3; ++depth) {
        pages.push_back(page_in(b + depth));
        below_the_cap.push_back(outline_line(std::min(depth, kCap + 1), b + depth, page_of(b + depth)));
      }
      all.push_back({"a chain below the cap keeps its order, though its names sort against it",
                     chain_rows(b + 1, kCap + 3, null, true), pages, chain_outline(b + 1, kCap - 1) + below_the_cap,
                     kCap + 3});
    }
    b = base();
    {
      // Below the folder at the cap: M holding Z holding Y, and N beside M.
      const int cap_folder = b + kCap, m = b + 501, z = b + 502, n = b + 503, y = b + 504;
      const json branches = {{m, 0, "M", null, cap_folder}, {z, 0, "Z", null, m},
                             {n, 0, "N", null, cap_folder}, {y, 0, "Y", null, z}};
      Strings below_the_cap;
      // M, Z, Y, N is the order in which the tree is walked, each folder before its children.
      // Sorting the flattened folders by name would give M, N, Y, Z instead.
      for (int folder : {m, z, y, n}) below_the_cap.push_back(outline_line(kCap + 1, folder, page_of(folder)));
      all.push_back({"branches below the cap are listed as a walk of the tree meets them",
                     joined(chain_rows(b + 1, kCap, null), branches),
                     json::array({page_in(m), page_in(z), page_in(n), page_in(y)}),
                     chain_outline(b + 1, kCap) + below_the_cap, kCap + 3});
    }
    b = base();
    // Of the 1000 folders below the cap only the two with pages remain, as siblings, though one
    // was an ancestor of the other. The warning still gives the full depth.
    all.push_back({"folders below the cap that hold no page are left out, those that do are kept",
                   chain_rows(b + 1, kCap + 1000, null),
                   json::array({page_in(b + kCap + 500), page_in(b + kCap + 1000)}),
                   chain_outline(b + 1, kCap) + Strings{outline_line(kCap + 1, b + kCap + 500, page_of(b + kCap + 500)),
                                                        outline_line(kCap + 1, b + kCap + 1000, page_of(b + kCap + 1000))},
                   kCap + 1000});
    b = base();
    {
      // Far enough from b that the two chains of this bid cannot share uids.
      const int second = b + 50001;
      const json second_chain = [&] {
        json rows = chain_rows(second, kCap + 5, null);
        for (json& row : rows) {
          std::string name = row[2].get<std::string>();
          // Both chains would otherwise have the same names, and the order of the two roots would
          // not be settled by name.
          name.front() = 'D';  // after the first chain
          row[2] = name;
        }
        return rows;
      }();
      all.push_back({"two chains below the cap in one bid give one warning, with the deeper",
                     joined(chain_rows(b + 1, kCap + 2, null), second_chain),
                     json::array({page_in(b + kCap + 2), page_in(second + kCap + 4)}),
                     chain_outline(b + 1, kCap) + Strings{outline_line(kCap + 1, b + kCap + 2, page_of(b + kCap + 2))} +
                         chain_outline(second, kCap) +
                         Strings{outline_line(kCap + 1, second + kCap + 4, page_of(second + kCap + 4))},
                   kCap + 5});
    }
    return all;
  }();

  qv_test::TakeoffTables t;
  Strings warnings;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Also written as the bid's number, which keeps the orphan bids in the order of the cases, so
    // that index i below means case i.
    const int bid = static_cast<int>(i) + 1;
    t.bids.push_back({bid, null, cases[i].name, null, bid, null, null, null, null});
    for (const auto& [rows, into] : {std::pair(&cases[i].folders, &t.folders), std::pair(&cases[i].pages, &t.pages)}) {
      // Takes a copy, because the cases are const; the bid 0 in each row is replaced by the real
      // one before the row is stored.
      for (json row : *rows) {
        row[1] = bid;
        into->push_back(row);
      }
    }
    // Collected in bid order, which is also the order in which the parser must give its warnings.
    if (cases[i].warned_depth) warnings.push_back(too_deep(std::to_string(bid), cases[i].warned_depth));
  }
  const std::string path = path_in_dir("folders past the depth cap.mdb");
  qv_test::write(t, path);

  const auto [hierarchy, cdn_types] = parser.parse_file(path);
  // Stops the test on a wrong count, before the loop indexes the bids by case number.
  ASSERT_EQ(hierarchy->orphan_bids->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const qd::BidSummary& bid = *hierarchy->orphan_bids->at(i);
    Strings tree;
    // Starts at 1, so that the printed depths count levels as the cap does.
    outline(bid.folders, 1, tree);
    EXPECT_EQ(tree, cases[i].tree);
    EXPECT_TRUE(bid.pages_without_folder.empty());
  }
  EXPECT_EQ(capture.messages(qs::LogLevel::WARNING), warnings);
}

TEST_F(MdbParserTest, GetBidDataReadsConditionsWithElevationsTypesAndLayers) {
  const qi::BidData data = parser.get_bid_data(job(), "10");

  EXPECT_EQ(data.bid_layers.keys(), (Strings{"300", "301", "302", "303", "304"}));
  // Only -1 and 1 count as shown; another non-zero number such as 2 does not, nor does null.
  const bool visible[] = {true, false, true, false, false};  // Show -1, 0, 1, 2, null
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(data.bid_layers.at("30" + std::to_string(i)), visible[i]) << i;

  // 400 is listed once, at its first row's place, and 450 and 460 are absent because they belong
  // to other bids.
  EXPECT_EQ(data.bid_conditions.keys(), (Strings{"400", "401", "402", "403", "404", "405", "406"}));
  // The record is compared whole, so a field that a later change adds to it must be set here too
  // unless its default is right.
  qd::ConditionRecord footing;
  footing.Type = 1;
  footing.Thickness = 14.0;  // the later row with this UID
  footing.Height = 0.0;
  footing.Width = 2.5;
  footing.Depth = 1.25;
  footing.Rise = 0.0;
  footing.Run = 0.0;
  footing.Name = "Footing @ 10' 6\" (revised)";
  // Taken from the name and given in inches: 10' 6" is 10 * 12 + 6.
  footing.ZValue = 126.0;
  footing.CdnTypeUID = "7";
  footing.CdnTypeName = "Concrete C30";
  footing.Shape = 1;
  footing.ColorFill = 0x00336699;
  footing.ColorLine = 0;
  footing.Pattern = 1;
  footing.BidLayerUID = "300";
  footing.LayerVisible = true;
  EXPECT_EQ(data.bid_conditions.at("400"), footing);

  const qd::ConditionRecord& deck = data.bid_conditions.at("401");
  EXPECT_EQ(deck.Type, 2);  // 2.7 truncated
  // The column holds single precision, so 0.1 returns as the nearest float widened to double,
  // about 0.100000001, and does not equal the literal 0.1.
  EXPECT_EQ(deck.Width, static_cast<double>(0.1f));
  EXPECT_EQ(deck.Rise, 1.0);
  EXPECT_EQ(deck.Run, 12.0);
  EXPECT_EQ(deck.Name, "Deck @ 2,5m – Süd");
  // "2,5m" in the name is read with a decimal comma and converted from metres: 2.5 / 0.0254
  // inches.
  EXPECT_EQ(deck.ZValue, 98.4251968503937);
  EXPECT_EQ(deck.CdnTypeName, "");  // a condition type without a name
  EXPECT_EQ(deck.ColorLine, 16777215);
  EXPECT_EQ(deck.Pattern, 2);
  EXPECT_EQ(deck.LayerVisible, false);

  const qd::ConditionRecord& unnamed = data.bid_conditions.at("402");
  // -2.7 is cut towards zero; rounding down would give -3.
  EXPECT_EQ(unnamed.Type, -2);
  EXPECT_EQ(unnamed.Name, "");
  EXPECT_EQ(unnamed.ZValue, 0.0);
  // A null type uid stays absent, whereas the empty text of condition 403 stays an empty text.
  // Both end up with the type name "Unknown", unlike a listed type whose name is null.
  EXPECT_FALSE(unnamed.CdnTypeUID);
  EXPECT_EQ(unnamed.CdnTypeName, "Unknown");
  EXPECT_EQ(unnamed.LayerVisible, true);

  EXPECT_EQ(data.bid_conditions.at("403").CdnTypeUID, "");
  EXPECT_EQ(data.bid_conditions.at("403").CdnTypeName, "Unknown");
  EXPECT_EQ(data.bid_conditions.at("403").LayerVisible, false);
  // The fraction is added to the whole inches: 6 1/2" is 6 + 0.5.
  EXPECT_EQ(data.bid_conditions.at("404").ZValue, 6.5);
  EXPECT_EQ(data.bid_conditions.at("404").CdnTypeName, "Unknown");  // "42" is no condition type
  EXPECT_EQ(data.bid_conditions.at("404").LayerVisible, false);
  // A null layer becomes the text "None" and the condition is visible. That differs from condition
  // 404, whose layer exists but has a null Show and so hides it.
  EXPECT_EQ(data.bid_conditions.at("405").BidLayerUID, "None");
  EXPECT_EQ(data.bid_conditions.at("405").LayerVisible, true);
  EXPECT_EQ(data.bid_conditions.at("405").CdnTypeName, "Steel");
  EXPECT_EQ(data.bid_conditions.at("406").LayerVisible, true);  // layer 999 is not the bid's
  EXPECT_EQ(data.bid_conditions.at("406").ZValue, 144.0);

  EXPECT_EQ(data.cdn_types.keys(), (Strings{"7", "8", "9"}));
}

TEST_F(MdbParserTest, GetBidDataReadsTakeoffsAndPageNames) {
  const qi::BidData data = parser.get_bid_data(job(), "10");

  // Rows 550 and 560 belong to other bids.
  ASSERT_EQ(data.bid_takeoffs.size(), 5u);
  const qd::TakeoffRecord& first = *data.bid_takeoffs[0];
  EXPECT_EQ(first.UID, "500");
  EXPECT_EQ(first.BidConditionUID, "400");
  EXPECT_EQ(first.BidPageUID, "200");
  // The encoded line breaks at both ends add no numbers, not even the 10 inside "&#10;".
  EXPECT_EQ(*first.Position, (std::vector<double>{1.5, 2, 3, 0}));
  EXPECT_EQ(first.Rotation, 0.0);
  EXPECT_EQ(first.Curve, -1);
  // Zero is kept as the text "0", while a null parent becomes "None", as the next takeoff shows.
  EXPECT_EQ(first.ParentUID, "0");

  const qd::TakeoffRecord& loose = *data.bid_takeoffs[1];
  EXPECT_EQ(loose.BidPageUID, "None");
  // Blanks around a number and the empty field between two semicolons are skipped. The text has
  // five numbers, but the last zero is not in the result.
  EXPECT_EQ(*loose.Position, (std::vector<double>{10, 20, 30, 0}));
  EXPECT_EQ(loose.Rotation, 0.5);
  EXPECT_EQ(loose.Curve, 0);
  EXPECT_EQ(loose.ParentUID, "None");

  const qd::TakeoffRecord& hole = *data.bid_takeoffs[2];
  EXPECT_EQ(hole.BidPageUID, "");
  // Compares addresses, not contents. Since the list is shared, changing it through one takeoff
  // would change the other too.
  EXPECT_EQ(hole.Position.get(), first.Position.get());  // equal texts share the cached list
  EXPECT_EQ(hole.ParentUID, "500");
  EXPECT_EQ(hole.Curve, 3);

  EXPECT_EQ(data.bid_takeoffs[3]->UID, "500");  // rows with equal UIDs are all kept
  // A text of just "0;0" gives an empty list, not a point at the origin.
  EXPECT_TRUE(data.bid_takeoffs[3]->Position->empty());
  const std::vector<double>& long_one = *data.bid_takeoffs[4]->Position;
  ASSERT_EQ(long_one.size(), 1000u);
  EXPECT_EQ(long_one.back(), 1000.25);

  // All of the bid's pages are here, also 205, 206 and 208, which parse_file drops with their
  // folders. 209 stands before 210, so pages of equal sequence are not sorted by name as they are
  // there.
  EXPECT_EQ(data.bid_pages.keys(),
            (Strings{"200", "201", "202", "203", "204", "205", "206", "207", "208", "209", "210", "211"}));
  EXPECT_EQ(data.bid_pages.at("201"), "A_B_C");
  EXPECT_EQ(data.bid_pages.at("202"), "Loose.tar");
  EXPECT_EQ(data.bid_pages.at("210"), "Same seq A 🏗");

  EXPECT_EQ(capture.messages(qs::LogLevel::INFO), (Strings{"Loading bid data for 10 from " + job()}));
  const Strings debug = capture.messages(qs::LogLevel::DEBUG);
  ASSERT_EQ(debug.size(), 13u);  // the connection line and one per page
  EXPECT_EQ(debug[2], "Found bid page A_B_C (UID: 201)");
}

TEST_F(MdbParserTest, AnUnknownBidReadsEmptyWithTheFullConditionTypes) {
  // A bid that the file lacks is no error. Condition types belong to the file and not to a bid, so
  // they are read all the same.
  const qi::BidData data = parser.get_bid_data(job(), "999");
  EXPECT_TRUE(data.bid_conditions.empty());
  EXPECT_TRUE(data.bid_takeoffs.empty());
  EXPECT_TRUE(data.bid_pages.empty());
  EXPECT_TRUE(data.bid_layers.empty());
  EXPECT_EQ(data.cdn_types.size(), 3u);
}

TEST_F(MdbParserTest, AValueThatFailsItsConversionFailsTheWholeBidAndClosesTheConnection) {
  // Bid 30's condition has a null Thickness; bid 31's takeoff a null Position ("None").
  EXPECT_THROW(parser.get_bid_data(job(), "30"), qs::ConversionError);
  // The exception leaves get_bid_data while its connection is open; no descriptor left on the file
  // shows that unwinding closed it.
  EXPECT_EQ(qv_test::open_descriptors_on(job()), 0);
  try {
    parser.get_bid_data(job(), "31");
    ADD_FAILURE() << "a null position must fail";
  } catch (const qs::ConversionError& error) {
    // A null position reaches the number conversion as the text "None", so that is the word in the
    // message.
    EXPECT_STREQ(error.what(), "could not convert string to float: 'None'");
  }
  EXPECT_EQ(qv_test::open_descriptors_on(job()), 0);
}

TEST_F(MdbParserTest, StatisticsCountTheWholeFile) {
  const qd::DatabaseStatistics stats = parser.get_database_statistics(job());
  EXPECT_EQ(stats.keys(), (Strings{"projects", "bids", "takeoffs", "conditions", "pages", "materials"}));
  EXPECT_EQ(stats.at("projects"), 4);  // the project without bids counts too
  EXPECT_EQ(stats.at("bids"), 7);
  EXPECT_EQ(stats.at("takeoffs"), 7);
  // Counts rows, not distinct UIDs: 400 counts twice, and the conditions of bids 11 and 30 are
  // included.
  EXPECT_EQ(stats.at("conditions"), 10);
  EXPECT_EQ(stats.at("pages"), 13);
  EXPECT_EQ(stats.at("materials"), 5);  // "7", "8", "", "42", "9": each once, nulls not at all
  EXPECT_EQ(qv_test::open_descriptors_on(job()), 0);
  EXPECT_TRUE(capture.messages(qs::LogLevel::INFO).empty());
}

TEST_F(MdbParserTest, AnEmptyDatabaseReadsAsEmpty) {
  const std::string empty = path_in_dir("empty.accdb.mdb");
  qv_test::write({}, empty);
  const auto [hierarchy, cdn_types] = parser.parse_file(empty);
  // Only the last extension is removed.
  EXPECT_EQ(hierarchy->database_name, "empty.accdb");
  EXPECT_TRUE(hierarchy->bid_projects->empty());
  EXPECT_TRUE(hierarchy->orphan_bids->empty());
  EXPECT_TRUE(cdn_types.empty());
  const qd::DatabaseStatistics stats = parser.get_database_statistics(empty);
  // Each count must be present and zero; a key left out would fail the size check below.
  for (const auto& [key, count] : stats) EXPECT_EQ(count, 0) << key;
  EXPECT_EQ(stats.size(), 6u);
}

TEST_F(MdbParserTest, AllBidsAreOrphansWithoutProjects) {
  qv_test::TakeoffTables tables = job_tables();
  tables.projects = json::array();
  const std::string path = path_in_dir("no projects.mdb");
  qv_test::write(tables, path);
  const auto [hierarchy, cdn_types] = parser.parse_file(path);
  EXPECT_TRUE(hierarchy->bid_projects->empty());
  // Sorted by project uid first, with null leading, and by bid number within a project: 11 before
  // 10 in project 1, and 15 last with project 77.
  EXPECT_EQ(bid_uids(*hierarchy->orphan_bids), (Strings{"13", "14", "11", "10", "12", "16", "15"}));
}

TEST_F(MdbParserTest, MissingTablesAndFilesFailTheRead) {
  qv_test::TakeoffTables tables = job_tables();
  // Assigned anew for each file, so each lacks exactly one table.
  tables.leave_out = {"CdnTypes"};
  const std::string no_types = path_in_dir("no types.mdb");
  qv_test::write(tables, no_types);
  EXPECT_THROW(parser.parse_file(no_types), odbc::OdbcError);
  EXPECT_EQ(qv_test::open_descriptors_on(no_types), 0);
  // The summary line is written only once the whole read has succeeded.
  EXPECT_TRUE(capture.messages(qs::LogLevel::INFO).empty());  // no "Parsed MDB" line

  tables.leave_out = {"BidProjects"};
  const std::string no_projects = path_in_dir("no projects table.mdb");
  qv_test::write(tables, no_projects);
  EXPECT_THROW(parser.get_database_statistics(no_projects), odbc::OdbcError);
  EXPECT_EQ(qv_test::open_descriptors_on(no_projects), 0);

  tables.leave_out = {"JobStatuses"};
  const std::string no_statuses = path_in_dir("no statuses.mdb");
  qv_test::write(tables, no_statuses);
  EXPECT_THROW(parser.parse_file(no_statuses), odbc::OdbcError);

  // Drops the lines of the reads above, so that the checks below see those of the missing file
  // alone.
  capture.clear();
  const std::string missing = path_in_dir("missing.mdb");
  try {
    parser.parse_file(missing);
    ADD_FAILURE() << "a missing file must fail";
  } catch (const odbc::OdbcError& error) {
    EXPECT_FALSE(error.sqlstate().empty());
    EXPECT_FALSE(error.driver_message().empty());
  }
  // The line is logged before the attempt to open, so a failed open still leaves the path in the
  // log.
  EXPECT_EQ(capture.messages(qs::LogLevel::DEBUG), (Strings{"Opening MDB connection to " + missing}));
  EXPECT_TRUE(capture.messages(qs::LogLevel::INFO).empty());
}

TEST_F(MdbParserTest, PathsWithSemicolonsAndBracesOpenTheRightFile) {
  qv_test::TakeoffTables decoy;
  decoy.projects = {{1, "Decoy", null}};
  decoy.bids = {{1, 1, "Decoy bid", null, null, null, null, null, null}};
  // "a" is where the path "a;b.mdb" would end if its semicolon closed the DBQ value. The decoy
  // would then open without an error, and only its contents would give it away.
  qv_test::write(decoy, path_in_dir("a"));
  // The names try a plain semicolon, a second DBQ entry, braces round the name and a closing brace
  // ahead of an opening one.
  for (const std::string name : {"a;b.mdb", "a;DBQ=x.mdb", "{a}}.mdb", "a}b{c.mdb"}) {
    const std::string path = path_in_dir(name);
    std::filesystem::copy_file(job(), path);
    const auto [hierarchy, cdn_types] = parser.parse_file(path);
    // The copied job has 3 projects with bids and 7 bids, the decoy one of each.
    EXPECT_EQ(hierarchy->bid_projects->size(), 3u) << name;
    EXPECT_EQ(parser.get_database_statistics(path).at("bids"), 7) << name;
    EXPECT_EQ(qv_test::open_descriptors_on(path), 0) << name;
  }
}

TEST_F(MdbParserTest, ConnectsWithTheAbsoluteNormalisedPath) {
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is changed just for the connect and
  // put back before the checks.
  std::filesystem::current_path(dir_->path());
  const std::string relative = "./sub/../Tower Job.mdb";
  // Makes the path resolvable step by step too, not merely by cancelling "sub" against "..".
  std::filesystem::create_directory(dir_->path() / "sub");
  odbc::Connection connection = parser.connect_to_mdb(relative);
  std::filesystem::current_path(previous);

  EXPECT_EQ(connection.connection_string(),
            "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + job() + ";");
  EXPECT_EQ(capture.messages(qs::LogLevel::DEBUG), (Strings{"Opening MDB connection to " + job()}));
  // One descriptor while the connection is open shows that the helper does see this file, which
  // gives the zero counts elsewhere their meaning.
  EXPECT_EQ(qv_test::open_descriptors_on(job()), 1);
  connection.close();
  EXPECT_EQ(qv_test::open_descriptors_on(job()), 0);
  connection.close();  // closing twice is harmless
}

TEST(MdbParser, LogsOnItsModuleLoggerUnlessGivenOne) {
  EXPECT_EQ(qi::MdbParser().logger().name(), "quarvel_visualizer.infrastructure.parsers.mdb_parser");
  qs::Logger& mine = qs::get_logger("test.Mine");
  // Compares addresses: the parser must use the very logger it was given.
  EXPECT_EQ(&qi::MdbParser(&mine).logger(), &mine);
}

TEST(MdbParser, DecodeValueGivesTextForEveryKind) {
  // In the mixed bytes, 0xC3 0xA4 is a valid "ä" and stays, while the lone 0xFF is no UTF-8 and is
  // dropped. A whole double keeps its ".0", unlike an integer, and null gives an empty text, not
  // "None".
  const std::pair<qs::DbValue, std::string> cases[] = {
      {qs::DbValue(), ""},
      {qs::DbValue(qs::Bytes{}), ""},
      {qs::DbValue(qs::Bytes{'a', 0xC3, 0xA4, 0xFF, 'b'}), "aäb"},
      {qs::DbValue("Süd ✓"), "Süd ✓"},
      {qs::DbValue(42), "42"},
      {qs::DbValue(12.0), "12.0"},
      {qs::DbValue(qs::Guid{kEstimator}), kEstimator},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(qi::MdbParser::_decode_value(value), text) << text;
}

}  // namespace
