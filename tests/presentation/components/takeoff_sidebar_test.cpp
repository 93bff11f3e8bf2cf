// The pages tree over a real bid (read through unixODBC and our driver, its takeoffs in the model)
// and over hand-built bid records, driven by code and by the mouse and keyboard.
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "presentation/components/panel_helpers.hpp"
#include "presentation/modal_boxes.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;
using qp::PageRowIdentity;
using qp::TakeoffSidebar;
using qv_panels_test::click;
using qv_panels_test::rows_in_order;
using qv_panels_test::text_of;
using Lines = std::vector<std::string>;
using Uids = std::vector<std::string>;

namespace {

const json null = nullptr;

// Bid 10: folder F1 holds subfolder F2 (page P2) and page P1, folder F3 holds P3, P4 has no
// folder. P1 has two takeoffs, P2 one, P3 none, P4 three; bid 11 is another bid of the file.
qv_test::TakeoffTables nested_job() {
  // In the folder rows the last value is the parent folder's uid, 0 at the top level: F2 ends in 1
  // and so lies in F1. In the page rows the fourth value is the folder, null for P4. Takeoffs name
  // their page as text, so the two rows with "101" give P1 its count of 2.
  qv_test::TakeoffTables t;
  t.projects = {{1, "Alpha Mall", null}};
  t.bids = {{10, 1, "Mall North", "J-10", 1, null, null, null, null},
            {11, 1, "Mall South", "J-11", 2, null, null, null, null}};
  t.folders = {
      {1, 10, "F1", null, 0}, {2, 10, "F2", null, 1}, {3, 10, "F3", null, 0}, {4, 11, "G1", null, 0}};
  t.pages = {{102, 10, "P2", 2, null, 1},
             {101, 10, "P1", 1, null, 2},
             {103, 10, "P3", 3, null, 3},
             {104, 10, "P4", null, null, 4},
             {111, 11, "Q1", 4, null, 1}};
  t.conditions = {{400, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "7", 1, null}};
  t.takeoffs = {{500, 10, 400, "101", "0;0;50;0", 0, -1, 0}, {501, 10, 400, "101", "0;0;0;50", 0, -1, 0},
                {502, 10, 400, "102", "0;0;9;9", 0, -1, 0},  {503, 10, 400, "104", "1;1;2;2", 0, -1, 0},
                {504, 10, 400, "104", "2;2;3;3", 0, -1, 0},  {505, 10, 400, "104", "3;3;4;4", 0, -1, 0}};
  t.cdn_types = {{7, "Masonry"}};
  return t;
}

// An empty list gives an empty string, so an emptied selection is recorded as "pages[]"; 101 and
// 104 give "101, 104".
std::string joined(const Uids& uids) {
  std::string out;
  for (const std::string& uid : uids) out += (out.empty() ? "" : ", ") + uid;
  return out;
}

// A sidebar in a window of its own, with every report recorded as "pages[...]" or "double[...]".
struct Panel {
  // The order of these members matters. The window must exist before the sidebar is created as its
  // child, and it deletes the sidebar when it is destroyed. The reports are declared first and so
  // destroyed last, which keeps the list alive for any callback that runs during that teardown.
  Lines reports;
  QWidget window;
  TakeoffSidebar* sidebar;

  Panel()
      : sidebar(new TakeoffSidebar(
            &window, [this](const Uids& uids) { reports.push_back("pages[" + joined(uids) + "]"); },
            [this](const Uids& uids) { reports.push_back("double[" + joined(uids) + "]"); })) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(sidebar);
  }
  // Hands over the reports and leaves the list empty, so each check sees only what happened since
  // the one before.
  Lines take() { return std::exchange(reports, {}); }
  // Finds the first row with this text in tree order. A missing row fails the test without
  // stopping it, and the caller goes on with a null pointer.
  QTreeWidgetItem* row(const std::string& text) {
    for (QTreeWidgetItem* r : rows_in_order(*sidebar->tree))
      if (text_of(r) == text) return r;
    ADD_FAILURE() << "no row " << text;
    return nullptr;
  }
};

// Each row as a line: indented by depth, its text, identity, expansion and whether it can be
// picked; no row may carry a check box.
Lines describe_tree(QTreeWidget& tree) {
  Lines out;
  for (QTreeWidgetItem* row : rows_in_order(tree)) {
    EXPECT_FALSE(row->data(0, Qt::CheckStateRole).isValid()) << text_of(row);
    // The placeholder carries no identity and prints as None. A page whose uid is an empty string
    // prints as "(page, )", which keeps it apart from an identity that has no uid at all.
    const QVariant data = row->data(0, TakeoffSidebar::_ITEM_ROLE);
    const std::string identity = data.isValid() ? "(" + data.value<PageRowIdentity>().kind + ", " +
                                                      data.value<PageRowIdentity>().uid.value_or("None") + ")"
                                                : "None";
    out.push_back(std::string(static_cast<std::size_t>(2 * qv_panels_test::depth_of(row)), ' ') +
                  text_of(row) + " " + identity + (row->isExpanded() ? " open" : "") +
                  (row->flags() == Qt::NoItemFlags ? " fixed" : ""));
  }
  return out;
}

// Expanding every row marks the rows without children too.
const Lines NESTED_ROWS = {"F1 (folder, 1) open",   "  F2 (folder, 2) open", "    P2 (page, 102) open",
                           "  P1 (page, 101) open", "F3 (folder, 3) open",   "  P3 (page, 103) open",
                           "P4 (page, 104) open"};

TEST(TakeoffSidebar, StartsWithThePlaceholderAlone) {
  QWidget parent;
  // Declared after its parent, so it is destroyed first and leaves the parent's list of children;
  // in the other order the parent would delete an object on the stack.
  TakeoffSidebar sidebar(&parent);
  EXPECT_EQ(sidebar.parentWidget(), &parent);
  EXPECT_EQ(describe_tree(*sidebar.tree), Lines{"Select a bid to view pages None fixed"});
  EXPECT_EQ(sidebar.tree->headerItem()->text(0), "Pages");
  EXPECT_EQ(sidebar.tree->columnCount(), 1);
  EXPECT_TRUE(sidebar.tree->header()->stretchLastSection());
  EXPECT_EQ(sidebar.tree->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(sidebar.tree->isSortingEnabled());
  EXPECT_TRUE(sidebar.tree->uniformRowHeights());
  EXPECT_EQ(sidebar.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(sidebar.layout()->spacing(), 6);
  EXPECT_FALSE(sidebar.on_page_selection);
  EXPECT_FALSE(sidebar.on_page_double_click);
  EXPECT_EQ(sidebar.current_bid_uid, std::nullopt);
  EXPECT_EQ(sidebar.file_type, std::nullopt);
  EXPECT_EQ(sidebar._bid_data, nullptr);
  EXPECT_TRUE(sidebar._page_items.empty());
  EXPECT_TRUE(sidebar.selected_page_uids.empty());
  EXPECT_EQ(sidebar.get_first_page_uid(), std::nullopt);
}

// Runs the whole path: a database is written and opened as a bid, its rows are shown, a selection
// is restored, takeoffs are counted, and a second bid takes the first one's place.
TEST(TakeoffSidebar, ShowsARealBidAndWritesItsCountsIntoTheSharedRecord) {
  qv_panels_test::LoadedProject project;
  const std::string path = project.add_database(nested_job(), "Nested Job.mdb");
  const qd::BidSummaryPtr bid = project.open_bid("10", path);
  ASSERT_TRUE(bid);
  Panel panel;
  TakeoffSidebar& sidebar = *panel.sidebar;

  sidebar.load_bid("10", bid, "mdb");
  EXPECT_EQ(describe_tree(*sidebar.tree), NESTED_ROWS);
  EXPECT_EQ(sidebar.current_bid_uid, "10");
  EXPECT_EQ(sidebar.file_type, "mdb");
  EXPECT_EQ(sidebar._bid_data, bid);
  // Only pages are entered here: the tree has seven rows, three of them folders.
  EXPECT_EQ(sidebar._page_items.size(), 4u);
  // The first page follows tree order, not uid or name: F1 lists its subfolder F2 before its own
  // page P1, so P2 comes first.
  EXPECT_EQ(sidebar.get_first_page_uid(), "102");

  // One report for the whole restore: each row once, a repeated uid at its last place, uids
  // without a page row (unknown, a folder's, another bid's) passed over.
  sidebar.restore_selection({"104", "101", "zzz", "1", "104", "111", "102"});
  // Dropping the uids without a row leaves 104, 101, 104, 102; the later 104 counts, which gives
  // 101, 104, 102.
  EXPECT_EQ(panel.take(), Lines{"pages[101, 104, 102]"});
  EXPECT_EQ(sidebar.get_selected_page_uids(), (Uids{"101", "104", "102"}));

  // Counting fills the page entries only: row texts, expansion and selection stay as they were,
  // and no report is made.
  sidebar.update_takeoff_counts(project.model);
  EXPECT_EQ(describe_tree(*sidebar.tree), NESTED_ROWS);
  EXPECT_TRUE(panel.take().empty());
  // The entries written are the hierarchy's own, as every holder of the bid sees them.
  const qd::BidSummaryPtr held = *project.model.hierarchy_manager.find_bid_info("10");
  const qd::PageFolder& f1 = *held->folders.at("1");
  EXPECT_EQ(f1.subfolders.at("2")->pages.at(0)->takeoff_count, 1);
  EXPECT_EQ(f1.pages.at(0)->takeoff_count, 2);
  // P3 has no takeoffs and gets a 0, which is different from the unset count of a page that was
  // never counted.
  EXPECT_EQ(held->folders.at("3")->pages.at(0)->takeoff_count, 0);
  EXPECT_EQ(held->pages_without_folder.at(0)->takeoff_count, 3);
  const qd::BidSummaryPtr other = *project.model.hierarchy_manager.find_bid_info("11");
  // Bid 11 was not the one shown, so its page keeps an unset count.
  EXPECT_EQ(other->folders.at("4")->pages.at(0)->takeoff_count, std::nullopt);

  // Another bid replaces every row, and the selection that goes is reported.
  sidebar.load_bid("11", other, "accdb");
  EXPECT_EQ(panel.take(), Lines{"pages[]"});
  EXPECT_EQ(describe_tree(*sidebar.tree), (Lines{"G1 (folder, 4) open", "  Q1 (page, 111) open"}));
  EXPECT_EQ(sidebar.current_bid_uid, "11");
  EXPECT_EQ(sidebar.file_type, "accdb");
  EXPECT_TRUE(sidebar.selected_page_uids.empty());
}

qd::PageEntryPtr page(const std::string& uid, const std::string& name) {
  auto out = std::make_shared<qd::PageEntry>();
  out->uid = uid;
  out->name = name;
  return out;
}

// The folder gets no uid here; its row takes the uid from the key under which the FolderMap holds
// it.
qd::PageFolderPtr folder(const std::string& name, qd::PageList pages, qd::FolderMap subfolders = {}) {
  auto out = std::make_shared<qd::PageFolder>();
  out->name = name;
  out->pages = std::move(pages);
  out->subfolders = std::move(subfolders);
  return out;
}

// The record's own uid is fixed at 9, while load_bid() takes a uid of its own, so a test can make
// the two differ.
qd::BidSummaryPtr bid_of(qd::FolderMap folders, qd::PageList pages_without_folder) {
  auto out = std::make_shared<qd::BidSummary>();
  out->uid = "9";
  out->folders = std::move(folders);
  out->pages_without_folder = std::move(pages_without_folder);
  return out;
}

// Covers records with gaps and repeats. A page with an empty uid gets a row but no entry in
// _page_items, and get_first_page_uid() skips it. When two pages share uid 7, both get rows and
// the later one holds the entry.
TEST(TakeoffSidebar, ShowsWhatTheReaderNeverDelivers) {
  const struct {
    const char* name;
    qd::BidSummaryPtr bid;
    Lines rows;
    Uids page_items;  // uid and row text of each entry
    std::optional<std::string> first_page;
  } cases[] = {
      {"nothing at all", bid_of({}, {}), {}, {}, std::nullopt},
      {"folders without pages",
       bid_of({{"1", folder("Empty", {}, {{"2", folder("", {})}})}}, {}),
       {"Empty (folder, 1) open", "   (folder, 2) open"},
       {},
       std::nullopt},
      {"empty uids, a repeated uid, markup in a name",
       bid_of({{"1", folder("<b>x</b>", {page("", "no uid"), page("7", "first 7")})}},
              {page("7", "second 7"), page("8", "")}),
       {"<b>x</b> (folder, 1) open", "  no uid (page, ) open", "  first 7 (page, 7) open",
        "second 7 (page, 7) open", " (page, 8) open"},
       {"7 second 7", "8 "},
       "7"},
  };
  // One sidebar serves all cases, so rows or entries left over from the case before would show up
  // in the next.
  TakeoffSidebar sidebar;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sidebar.load_bid("9", c.bid, "mdb");
    EXPECT_EQ(describe_tree(*sidebar.tree), c.rows);
    Uids items;
    for (const auto& [uid, row] : sidebar._page_items) items.push_back(uid + " " + text_of(row));
    // Compared without regard to order, so the test does not depend on how _page_items is
    // iterated.
    EXPECT_THAT(items, testing::UnorderedElementsAreArray(c.page_items));
    EXPECT_EQ(sidebar.get_first_page_uid(), c.first_page);
  }
  // A null bid is refused with an exception; going back to the placeholder is the work of clear().
  EXPECT_THROW(sidebar.load_bid("9", nullptr, "mdb"), std::invalid_argument);
}

TEST(TakeoffSidebar, CountsOnlyPagesWithRowsAndNothingWithoutABid) {
  qd::QuarvelAggregate model(std::make_shared<qd::FileManager>(qi::create_default_project_repository()));
  auto page_4 = std::make_shared<qd::Page>();
  page_4->uid = "4";
  page_4->takeoffs = {std::make_shared<qd::TakeoffRecord>(), std::make_shared<qd::TakeoffRecord>()};
  // The model knows page 4 alone, with two takeoffs. Page 5 is in the bid but not in the model,
  // which separates a count of 0 from no count.
  model.page_selection.set_pages(qd::PageMap{{"4", page_4}});
  const qd::PageEntryPtr known = page("4", "known"), unknown = page("5", "unknown"),
                         no_uid = page("", "none");
  // The known page lies two folders deep, so counting has to descend through subfolders to reach
  // it.
  const qd::BidSummaryPtr bid =
      bid_of({{"1", folder("F", {}, {{"2", folder("G", {known})}})}}, {unknown, no_uid});
  TakeoffSidebar sidebar;

  sidebar.update_takeoff_counts(model);  // the placeholder: no bid
  // The record still says 9, so it is the empty uid given to load_bid() that holds the counting
  // back.
  sidebar.load_bid("", bid, "mdb");
  sidebar.update_takeoff_counts(model);  // a bid without uid
  EXPECT_EQ(known->takeoff_count, std::nullopt);

  sidebar.load_bid("9", bid, "mdb");
  sidebar.update_takeoff_counts(model);
  EXPECT_EQ(known->takeoff_count, 2);
  EXPECT_EQ(unknown->takeoff_count, 0);
  // Without a uid the page cannot be looked up, so its count stays unset instead of becoming 0.
  EXPECT_EQ(no_uid->takeoff_count, std::nullopt);

  // Counts written before stay when the bid goes.
  sidebar.clear();
  sidebar.update_takeoff_counts(model);
  EXPECT_EQ(known->takeoff_count, 2);
  EXPECT_EQ(describe_tree(*sidebar.tree), Lines{"Select a bid to view pages None fixed"});
  EXPECT_EQ(sidebar.current_bid_uid, std::nullopt);
  EXPECT_EQ(sidebar._bid_data, nullptr);
  // The file type outlasts clear(); cleanup() is what resets it.
  EXPECT_EQ(sidebar.file_type, "mdb");
}

// The example bid, hand-built, in a sidebar of a window on the display.
struct ShownPanel : Panel {
  // Loading and showing make no report, so a test starts with an empty list and need not call
  // take() first.
  ShownPanel() {
    sidebar->load_bid(
        "9",
        bid_of({{"1", folder("F1", {page("101", "P1")}, {{"2", folder("F2", {page("102", "P2")})}})},
                {"3", folder("F3", {page("103", "P3")})}},
               {page("104", "P4")}),
        "mdb");
    qv_panels_test::show_panel(window);
  }
};

TEST(TakeoffSidebar, ReportsWhatTheMouseAndKeyboardSelect) {
  ShownPanel panel;
  QTreeWidget& tree = *panel.sidebar->tree;
  // The steps build on each other's selection, so their order matters. A selected folder stands
  // for its pages, subfolders first: F1 gives 102, 101. Nothing is merged, so adding P1 itself
  // gives 102, 101, 101, and taking F1 away leaves 101.
  const struct {
    const char* name;
    std::function<void()> act;
    Lines reports;
  } steps[] = {
      {"click a page", [&] { click(tree, panel.row("P1")); }, {"pages[101]"}},
      {"click a folder", [&] { click(tree, panel.row("F1")); }, {"pages[102, 101]"}},
      {"ctrl-click its page",
       [&] { click(tree, panel.row("P1"), Qt::ControlModifier); },
       {"pages[102, 101, 101]"}},
      {"ctrl-click the folder off",
       [&] { click(tree, panel.row("F1"), Qt::ControlModifier); },
       {"pages[101]"}},
      {"ctrl-click in click order",
       [&] {
         click(tree, panel.row("P4"), Qt::ControlModifier);
         // F2 stands above P4 in the tree, yet its page is reported last: the order is that of
         // selecting, not of the rows.
         click(tree, panel.row("F2"), Qt::ControlModifier);
       },
       {"pages[101, 104]", "pages[101, 104, 102]"}},
      {"shift and down from a page",
       [&] {
         click(tree, panel.row("P2"));
         // P1 is the row right below P2, although it belongs to the folder one level up, so the
         // range crosses from F2 into F1.
         QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier);
       },
       {"pages[102]", "pages[102, 101]"}},
      // Qt selects everything in ranges of neighbouring rows of one parent, the deepest first.
      {"select all",
       [&] { QTest::keyClick(&tree, Qt::Key_A, Qt::ControlModifier); },
       {"pages[102, 102, 101, 103, 102, 101, 103, 104]"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(panel.take(), step.reports);
  }
  // The ranges are P2 (102), then F2 and P1 (102, 101), then P3 (103), then F1, F3 and P4 (102,
  // 101, 103, 104). The getter returns the same list as the last report, repeats included.
  EXPECT_EQ(panel.sidebar->get_selected_page_uids(),
            (Uids{"102", "102", "101", "103", "102", "101", "103", "104"}));

  // The placeholder never takes the selection.
  panel.sidebar->clear();
  EXPECT_EQ(panel.take(), Lines{"pages[]"});
  // The placeholder has no item flags, so the click leaves the selection as it was and nothing is
  // reported.
  click(tree, tree.topLevelItem(0));
  EXPECT_TRUE(panel.take().empty());
  // Selecting all changes the selection model, if to nothing selectable: an empty report.
  QTest::keyClick(&tree, Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(tree.selectedItems().isEmpty());
  EXPECT_EQ(panel.take(), Lines{"pages[]"});
}

TEST(TakeoffSidebar, ADoubleClickedPageIsReportedAfterItsSelection) {
  ShownPanel panel;
  QTreeWidget& tree = *panel.sidebar->tree;
  // The first press of a double click already selects the row, which is why the selection is
  // reported before the double click.
  qv_panels_test::double_click(tree, panel.row("P3"));
  EXPECT_EQ(panel.take(), (Lines{"pages[103]", "double[103]"}));
  // A double-clicked folder reports the pages it selects, but no double click.
  qv_panels_test::double_click(tree, panel.row("F3"));
  EXPECT_EQ(panel.take(), Lines{"pages[103]"});
  panel.sidebar->on_page_double_click = nullptr;
  qv_panels_test::double_click(tree, panel.row("P4"));
  EXPECT_EQ(panel.take(), Lines{"pages[104]"});
}

TEST(TakeoffSidebar, SelectionsThatCodeMakesAreReportedOnce) {
  Panel panel;
  TakeoffSidebar& sidebar = *panel.sidebar;
  const auto example = [] {
    return bid_of({{"1", folder("F1", {page("101", "P1")})}}, {page("104", "P4"), page("105", "P5")});
  };
  sidebar.load_bid("9", example(), "mdb");
  // Run in order on one tree. With nothing selected, an empty list reports nothing, while a list
  // whose uids all lack a page row still reports an empty selection. Restoring the same uids again
  // is reported again, unlike emptying an empty selection.
  const struct {
    const char* name;
    Uids restore;
    Lines reports;
  } restores[] = {
      {"an empty list", {}, {}},
      {"only uids without a page row", {"1", "zzz"}, {"pages[]"}},
      {"a repeat", {"104", "101", "104", "105"}, {"pages[101, 104, 105]"}},
      {"the same again", {"101", "104", "105"}, {"pages[101, 104, 105]"}},
      {"fewer", {"105"}, {"pages[105]"}},
  };
  for (const auto& r : restores) {
    SCOPED_TRACE(r.name);
    sidebar.restore_selection(r.restore);
    EXPECT_EQ(panel.take(), r.reports);
    // A tree left with blocked signals would no longer report what the user selects.
    EXPECT_FALSE(sidebar.tree->signalsBlocked());
  }

  const struct {
    const char* name;
    std::function<void()> empty_it;
  } empties[] = {
      {"clear_selection", [&] { sidebar.clear_selection(); }},
      {"clear", [&] { sidebar.clear(); }},
      {"load_bid", [&] { sidebar.load_bid("9", example(), "mdb"); }},
  };
  for (const auto& e : empties) {
    SCOPED_TRACE(e.name);
    // An earlier pass may have removed the bid or left a row selected. Loading afresh sets both
    // right, and take() drops the report this can cause.
    sidebar.load_bid("9", example(), "mdb");
    panel.take();
    sidebar.restore_selection({"101", "105"});
    EXPECT_EQ(panel.take(), Lines{"pages[101, 105]"});
    e.empty_it();
    EXPECT_EQ(panel.take(), Lines{"pages[]"});
    EXPECT_TRUE(sidebar.selected_page_uids.empty());
    // The second call finds nothing selected and stays silent, so a report is made only when a
    // selection really goes.
    e.empty_it();
    EXPECT_TRUE(panel.take().empty());
  }

  // An empty report that empties the selection again from inside reports nothing more.
  sidebar.load_bid("9", example(), "mdb");
  sidebar.restore_selection({"101"});
  panel.take();
  sidebar.on_page_selection = [&](const Uids& uids) {
    panel.reports.push_back("pages[" + joined(uids) + "]");
    // If the inner call reported too, it would enter this callback again with an empty list, and
    // so on without end.
    if (uids.empty()) sidebar.clear_selection();
  };
  sidebar.clear_selection();
  EXPECT_EQ(panel.take(), Lines{"pages[]"});

  // Without a callback nothing is reported or kept.
  sidebar.restore_selection({"104"});
  sidebar.on_page_selection = nullptr;
  sidebar.restore_selection({"101"});
  // Row 101 was selected in the tree, but the kept list changes only together with a report, so it
  // still holds 104.
  EXPECT_EQ(sidebar.selected_page_uids, Uids{"104"});
  EXPECT_EQ(panel.take(), Lines{"pages[104]"});
}

TEST(TakeoffSidebar, ARestoredSelectionPassesTheErrorOfItsReportToTheCaller) {
  TakeoffSidebar sidebar(nullptr, [](const Uids&) { throw std::runtime_error("scene failed"); });
  // Loading into an empty tree reports nothing; otherwise the callback would throw here already.
  sidebar.load_bid("9", bid_of({}, {page("104", "P4")}), "mdb");
  EXPECT_THROW(sidebar.restore_selection({"104"}), std::runtime_error);
  EXPECT_FALSE(sidebar.tree->signalsBlocked());
  // The row is selected before the report goes out, and the error does not undo that.
  EXPECT_EQ(sidebar.tree->selectedItems().size(), 1);
}

TEST(TakeoffSidebar, CleanupReleasesWithoutReportingAndCanRunTwice) {
  qs::LogCapture log;
  ShownPanel panel;
  TakeoffSidebar& sidebar = *panel.sidebar;
  // Leaves a row selected, so that emptying the tree in cleanup() would show up as a report if it
  // were not held back.
  sidebar.restore_selection({"101"});
  panel.take();

  sidebar.cleanup();
  sidebar.cleanup();
  EXPECT_TRUE(panel.take().empty());
  EXPECT_EQ(sidebar.tree->topLevelItemCount(), 0);
  EXPECT_TRUE(sidebar.tree->updatesEnabled());
  EXPECT_FALSE(sidebar.on_page_selection);
  EXPECT_FALSE(sidebar.on_page_double_click);
  EXPECT_EQ(sidebar.current_bid_uid, std::nullopt);
  EXPECT_EQ(sidebar.file_type, std::nullopt);
  EXPECT_TRUE(sidebar._page_items.empty());
  EXPECT_TRUE(sidebar.selected_page_uids.empty());
  EXPECT_EQ(sidebar._bid_data, nullptr);
  const std::string line =
      "DEBUG " + std::string(TakeoffSidebar::LOGGER_NAME) + ": TakeoffSidebar cleanup complete";
  // The second cleanup() runs on a released sidebar and logs its line again.
  EXPECT_EQ(log.lines(), (Lines{line, line}));
}

TEST(TakeoffSidebar, AFailingCallbackIsReportedAndTheTreeAnswersTheNextClick) {
  ShownPanel panel;
  TakeoffSidebar& sidebar = *panel.sidebar;
  sidebar.on_page_double_click = [](const Uids& uids) {
    throw std::runtime_error("no view for " + uids.at(0));
  };
  const qp::PageUidsCallback record = sidebar.on_page_selection;
  sidebar.on_page_selection = [&](const Uids& uids) {
    // Records before throwing, so the report of page 103 is in the list although its callback
    // fails.
    record(uids);
    if (uids == Uids{"103"}) throw std::runtime_error("page <103> failed");
  };
  qs::LogCapture log;
  qv_test::ModalBoxes boxes;
  QTreeWidget& tree = *sidebar.tree;

  click(tree, panel.row("P3"));
  // Here the selection report succeeds and only the double-click callback throws, so this gesture
  // adds one box, not two.
  qv_panels_test::double_click(tree, panel.row("P4"));
  click(tree, panel.row("P1"));
  EXPECT_EQ(panel.take(), (Lines{"pages[103]", "pages[104]", "pages[101]"}));
  Lines texts;
  for (const qv_test::ShownBox& box : boxes.shown()) {
    // The box belongs to the top-level window, not to the sidebar inside it.
    EXPECT_EQ(box.parent, &panel.window);
    EXPECT_EQ(box.title, "Unexpected Error");
    // As rich text, the "<103>" in the message could be taken for a tag and vanish; plain text
    // shows it as written.
    EXPECT_EQ(box.text_format, Qt::PlainText);
    texts.push_back(box.text.toStdString());
  }
  EXPECT_EQ(texts, (Lines{"An unexpected error occurred:\npage <103> failed",
                          "An unexpected error occurred:\nno view for 104"}));
  // The log names the handler that caught each error, which tells a failed selection from a failed
  // double click.
  EXPECT_EQ(log.messages(qs::LogLevel::ERROR),
            (Lines{"Unexpected error in TakeoffSidebar._notify_page_selection: page <103> failed",
                   "Unexpected error in TakeoffSidebar._on_page_double_click: no view for 104"}));
}

}  // namespace
