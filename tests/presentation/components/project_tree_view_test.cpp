// The "Bids" tree over real takeoff databases and over hand-built hierarchies, and driven by the
// mouse in a window on the virtual display.
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"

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
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;
using qp::ItemInfo;
using qp::ProjectView;
using qv_panels_test::click;
using qv_panels_test::rows_in_order;
using qv_panels_test::text_of;
using Lines = std::vector<std::string>;

namespace {

// The cells below that hold no value are given as this JSON null, which keeps them apart from an
// empty text: bid 21 has notes of "" where bid 20 has null.
const json null = nullptr;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// 80 characters in 120 bytes, and 81 with one more in front.
const std::string NOTES_80 = repeat("Ölé ", 20);
// The strings are initialised from top to bottom, so this one has to stay below NOTES_80, which it
// copies.
const std::string NOTES_81 = "ß" + NOTES_80;
// What the Notes column shows of the 81 characters: 1 + 19 * 4 = 77 of them and three dots, 80 in
// all. NOTES_80 has to come through whole, although its 120 bytes would be too long for a limit
// counted in bytes.
const std::string NOTES_81_SHOWN = "ß" + repeat("Ölé ", 19) + "...";
const std::string ESTIMATOR = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";

// One project with two bids and one bid without project.
qv_test::TakeoffTables north_job() {
  // Bids 10 and 11 belong to project 1. Bid 12 names no project and lacks nearly everything else,
  // so it has to appear directly under the file with blank cells. Project 3 has no bids and is
  // expected to give no row at all.
  qv_test::TakeoffTables t;
  t.projects = {{1, "Alpha Mall", "North and south"}, {3, "Empty", null}};
  // The cells are uid, project uid, name, job number, bid number, date, notes, status uid and
  // estimator. A job number of "0" is text and is shown, while the bid number 0 of the third row
  // leaves its cell blank.
  t.bids = {{10, 1, "Mall North", "J-10", 10, "2024-03-05 14:30:00", NOTES_80, 1, ESTIMATOR},
            {11, 1, "Mall South", "0", 9, null, NOTES_81, 2, null},
            {12, null, "Kiosk", null, 0, null, null, null, null}};
  t.statuses = {{1, "Open"}, {2, "Won"}};
  return t;
}

// A second file whose names look like markup, to show that the tree does not interpret them.
// Status 7 of bid 22 has no entry among the statuses, so its Status cell is expected to be blank,
// and so is the cell of its empty job number.
qv_test::TakeoffTables south_job() {
  qv_test::TakeoffTables t;
  t.projects = {{2, "<b>x</b>", null}};
  t.bids = {{20, 2, "Tower", "J-20", null, null, null, 1, null},
            {21, 2, "<i>Annex</i>", "J-21", 10, null, "", 1, null},
            {22, null, "Loose", "", 9, null, null, 7, null}};
  t.statuses = {{1, "Open"}};
  return t;
}

// A missing value prints as None and an empty string as nothing, so a failed comparison tells the
// two apart: a file row holding three empty strings reads "(file_root, , , )".
std::string describe(const ItemInfo& info) {
  return "(" + info.kind.value_or("None") + ", " + info.uid.value_or("None") + ", " +
         info.file_path.value_or("None") + ", " + info.file_type.value_or("None") + ")";
}

// One row as a line: its depth, texts, alignments (R right, L left, - none; all vertically
// centred), identity, expansion and whether it can be picked.
std::string describe_row(const ProjectView& view, const QTreeWidgetItem* row) {
  std::string texts, alignments;
  for (int column = 0; column < row->treeWidget()->columnCount(); ++column) {
    if (column) texts += "|";
    texts += text_of(row, column);
    // A cell without any alignment of its own gives "-". File, project and placeholder rows
    // therefore read as seven dashes, and bid rows as RLLLLLL.
    const QVariant alignment = row->data(column, Qt::TextAlignmentRole);
    if (!alignment.isValid()) {
      alignments += "-";
    } else {
      // Both directions are packed into one number, so each is masked out before it is compared.
      // Comparing the whole value would mix the vertical part into the horizontal answer.
      const int flags = alignment.toInt();
      EXPECT_EQ(flags & Qt::AlignVertical_Mask, Qt::AlignVCenter) << texts;
      alignments += (flags & Qt::AlignHorizontal_Mask) == Qt::AlignRight  ? "R"
                    : (flags & Qt::AlignHorizontal_Mask) == Qt::AlignLeft ? "L"
                                                                          : "?";
    }
  }
  // A check state, even an unchecked one, would make the row draw a box, so the role must hold no
  // value at all.
  EXPECT_FALSE(row->data(0, Qt::CheckStateRole).isValid()) << texts;
  const Qt::ItemFlags flags = row->flags();
  // "fixed" needs all flags to be gone, as on the placeholder rows. "pickable" needs both named
  // flags and accepts further ones beside them.
  const std::string pick = flags == Qt::NoItemFlags                                    ? "fixed"
                           : flags.testFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled) ? "pickable"
                                                                                       : "other flags";
  // Two blanks per level: a bid in a project has depth 2 and is indented by four.
  return std::string(static_cast<std::size_t>(2 * qv_panels_test::depth_of(row)), ' ') + texts + " " +
         alignments + " " + describe(view._get_item_info(row)) + " " + (row->isExpanded() ? "open" : "shut") +
         " " + pick;
}

// Sorting moves the items themselves, so the walk gives the rows in the order the user sees, and
// comparing the lines checks the sorting too.
Lines describe_tree(ProjectView& view) {
  Lines out;
  for (QTreeWidgetItem* row : rows_in_order(*view.top_tree)) out.push_back(describe_row(view, row));
  return out;
}

// Gives the first match from the top. Bid rows have their number in column 0 and are looked up by
// name in column 1; files and projects have their name in column 0.
QTreeWidgetItem* row_named(ProjectView& view, const std::string& text, int column = 0) {
  for (QTreeWidgetItem* row : rows_in_order(*view.top_tree))
    if (text_of(row, column) == text) return row;
  ADD_FAILURE() << "no row " << text;
  return nullptr;
}

// What the tree told: bid callback calls, page callback calls and FILE_SELECTED events, in order.
struct Reports {
  Lines lines;
  void bid(const std::string& uid, const std::optional<std::string>& path,
           const std::optional<std::string>& type) {
    lines.push_back("bid(" + uid + ", " + path.value_or("None") + ", " + type.value_or("None") + ")");
  }
  // An empty list still leaves a line, "pages[]", so a call with nothing in it can be told from no
  // call.
  void pages(const std::vector<std::string>& uids) {
    std::string joined;
    for (const std::string& uid : uids) joined += (joined.empty() ? "" : ", ") + uid;
    lines.push_back("pages[" + joined + "]");
  }
  void file_selected(const qi::FileSelectedEvent& e) {
    lines.push_back("FILE_SELECTED(" + e.file_path.value_or("None") + ", " + e.project_uid.value_or("None") +
                    ", " + (e.is_database_root ? "root" : "not root") + ")");
  }
  // Hands out the lines and empties the list in one step, so each check sees just what was
  // reported since the one before.
  Lines take() { return std::exchange(lines, {}); }
};

// A view in a window of its own with every report recorded, on a real event bus.
struct Panel {
  // Members are destroyed from the last to the first. The bus and the reports stand above the
  // window so that they outlive it and the view inside it, which refers to both.
  qi::EventBus bus;
  Reports reports;
  QWidget window;
  // The window is the parent and deletes the view, so this pointer owns nothing. It is declared
  // after the window because it is created with the window's address.
  ProjectView* view;

  Panel()
      : view(new ProjectView(
            &window, bus,
            [this](const auto& uid, const auto& path, const auto& type) { reports.bid(uid, path, type); },
            [this](const auto& uids) { reports.pages(uids); },
            [this](const auto& uids) {
              // No test expects this line. If the double-click callback were ever called, the line
              // would turn up among the reports and fail the comparison.
              reports.lines.push_back("double-click " + std::to_string(uids.size()));
            })) {
    // File and project picks arrive over the bus, not through a callback. Recording them in the
    // same list also checks their order against the callback calls.
    bus.subscribe<qi::AppEvents::FILE_SELECTED>(
        [this](const qi::FileSelectedEvent& e) { reports.file_selected(e); });
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(view);
  }
};

TEST(ProjectView, StartsAsAnEmptySevenColumnTreeSortedAscendingOnTheBidNumber) {
  qi::EventBus bus;
  QWidget parent;
  ProjectView view(&parent, bus);
  EXPECT_EQ(view.parentWidget(), &parent);
  EXPECT_EQ(view.event_bus, &bus);
  // The constructor was given no callbacks, so both stay empty functions.
  EXPECT_FALSE(view.on_bid_selection);
  EXPECT_FALSE(view.on_page_selection);
  QTreeWidget& tree = *view.top_tree;
  EXPECT_EQ(tree.parentWidget(), &view);
  EXPECT_EQ(tree.topLevelItemCount(), 0);

  QStringList headers;
  std::vector<int> widths;
  for (int column = 0; column < tree.columnCount(); ++column) {
    headers << tree.headerItem()->text(column);
    widths.push_back(tree.header()->sectionSize(column));
    EXPECT_EQ(tree.header()->sectionResizeMode(column), QHeaderView::Interactive);
  }
  EXPECT_EQ(headers,
            (QStringList{"Bid No.", "Project Name", "Status", "Bid Date", "Job No.", "Estimator", "Notes"}));
  EXPECT_EQ(widths, (std::vector<int>{160, 160, 100, 160, 100, 160, 100}));
  EXPECT_TRUE(tree.header()->sectionsClickable());
  // A stretched last column would take its width from the window, and Notes would not keep its
  // 100.
  EXPECT_FALSE(tree.header()->stretchLastSection());
  EXPECT_FALSE(tree.header()->font().bold());
  EXPECT_EQ(tree.header()->defaultAlignment(), Qt::AlignCenter);
  EXPECT_EQ(tree.selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_TRUE(tree.isSortingEnabled());
  EXPECT_EQ(tree.header()->sortIndicatorSection(), 0);
  EXPECT_EQ(tree.header()->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_TRUE(tree.uniformRowHeights());
  EXPECT_EQ(view.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(view.layout()->spacing(), 0);
  EXPECT_EQ(view.layout()->count(), 1);
}

TEST(ProjectView, ItemInfoReadsBackAsStoredAndAsFourNonesWithout) {
  qi::EventBus bus;
  ProjectView view(nullptr, bus);
  // This row belongs to no tree, as the identity is stored in the item itself.
  QTreeWidgetItem row;
  EXPECT_EQ(view._get_item_info(&row), ItemInfo{});
  view._set_item_info(&row, "project", "7", "/jobs/a.mdb");
  EXPECT_EQ(view._get_item_info(&row), (ItemInfo{"project", "7", "/jobs/a.mdb", std::nullopt}));
  // The second write replaces all four values, so nothing of project 7 may remain. The empty file
  // type has to come back as an empty string and not as a missing one.
  view._set_item_info(&row, "bid", std::nullopt, std::nullopt, "");
  EXPECT_EQ(view._get_item_info(&row), (ItemInfo{"bid", std::nullopt, std::nullopt, ""}));
}

TEST(ProjectView, ShowsTwoRealDatabasesSortedAsTextWithEveryColumn) {
  qv_panels_test::LoadedProject project;
  const std::string north = project.add_database(north_job(), "North Job.mdb");
  const std::string south = project.add_database(south_job(), "South Job.mdb");
  Panel panel;
  // The text passed as file type must turn up in no row: all the rows expected below show mdb.
  panel.view->build_complete_structure(project.model.hierarchy_manager.data(), "ignored");

  // Under a file, projects and bids without project sort together; "10" comes before "9", a bid
  // number of 0 or none shows nothing; markup in names is shown as it stands.
  const std::string notes80 = NOTES_80, notes81 = NOTES_81_SHOWN;
  // One letter per column: the bid number stands to the right, the six others to the left.
  const std::string bid = "RLLLLLL", none = "-------";
  // The end of each line that the rows of one file share: path, type, expansion and pick. A file
  // row has its path as uid too, so the path stands there twice.
  const std::string n = ", " + north + ", mdb) open pickable", s = ", " + south + ", mdb) open pickable";
  EXPECT_EQ(
      describe_tree(*panel.view),
      (Lines{
          "North Job|||||| " + none + " (file_root, " + north + n,
          "  |Kiosk||||| " + bid + " (bid, 12" + n,
          "  Alpha Mall|||||| " + none + " (project, 1" + n,
          "    10|Mall North|Open|2024-03-05|J-10|" + ESTIMATOR + "|" + notes80 + " " + bid + " (bid, 10" + n,
          "    9|Mall South|Won||0||" + notes81 + " " + bid + " (bid, 11" + n,
          "South Job|||||| " + none + " (file_root, " + south + s,
          "  9|Loose||||| " + bid + " (bid, 22" + s,
          "  <b>x</b>|||||| " + none + " (project, 2" + s,
          "    |Tower|Open||J-20|| " + bid + " (bid, 20" + s,
          "    10|<i>Annex</i>|Open||J-21|| " + bid + " (bid, 21" + s,
      }));
  // Filling the tree must neither pick a row nor report one.
  EXPECT_TRUE(panel.view->top_tree->selectedItems().isEmpty());
  EXPECT_TRUE(panel.reports.take().empty());
}

// Takes the number as any database value, so a test can pass a real number or a text. No file is
// set here; the path that a pick reports comes from the file entry.
qd::BidSummaryPtr bid_record(const std::string& uid, qs::DbValue bid_no, const std::string& name) {
  auto bid = std::make_shared<qd::BidSummary>();
  bid->uid = uid;
  bid->name = name;
  bid->bid_no = std::move(bid_no);
  return bid;
}

// Without `orphans` the entry keeps its default for that container, which is a different case from
// a list with no bids in it. The type is accdb so that it differs from the mdb the tests pass to
// the view.
qd::LoadedFileEntry file_entry(const std::string& path, const std::string& name, qd::ProjectMap projects,
                               std::optional<qd::BidList> orphans) {
  qd::LoadedFileEntry entry;
  entry.file_path = path;
  entry.file_type = "accdb";
  entry.display_name = name;
  entry.bid_projects = std::make_shared<qd::ProjectMap>(std::move(projects));
  if (orphans) entry.orphan_bids = std::make_shared<qd::BidList>(std::move(*orphans));
  return entry;
}

// No list of files and an empty list are kept apart, because the tree answers them with different
// texts: "No projects available" and "No files loaded".
qd::MergedHierarchyPtr merged(std::optional<std::vector<qd::LoadedFileEntry>> files) {
  auto out = std::make_shared<qd::MergedHierarchy>();
  out->loaded_files = std::move(files);
  return out;
}

TEST(ProjectView, BuildsWhatTheReaderNeverDelivers) {
  auto empty_project = std::make_shared<qd::ProjectEntry>();
  empty_project->name = "No bids yet";
  // The project is left without a name. Its blank text has to sort before "No bids yet".
  auto unnamed = std::make_shared<qd::ProjectEntry>();
  // The bids are given out of order and must come out as blank, "0", "12.0". The text "0" is
  // shown, unlike the number 0, and the real number keeps its decimal.
  unnamed->bids = {bid_record("5", 12.0, "Real number"), bid_record("6", "", "Empty text"),
                   bid_record("7", "0", "Zero text")};
  // Shared by the rows under file A. They are expected to say mdb although the entry says accdb,
  // which shows on the file row alone.
  const std::string tail = ", /j/a.accdb, mdb) open pickable";
  const struct {
    const char* name;
    qd::MergedHierarchyPtr hierarchy;
    Lines rows;
  } cases[] = {
      {"no tree", nullptr, {"No projects available|||||| ------- (None, None, None, None) shut fixed"}},
      {"nothing loaded",
       merged(std::nullopt),
       {"No projects available|||||| ------- (None, None, None, None) shut fixed"}},
      {"an empty file list",
       merged(std::vector<qd::LoadedFileEntry>{}),
       {"No files loaded|||||| ------- (None, None, None, None) shut fixed"}},
      {"a project without bids, an entry without containers, numbers of other kinds",
       merged(std::vector<qd::LoadedFileEntry>{
           file_entry("/j/a.accdb", "A", qd::ProjectMap{{"p1", empty_project}, {"p2", unnamed}},
                      std::nullopt),
           [] {
             // An entry with nothing but a name must still get its row, with empty strings for
             // uid, path and type.
             qd::LoadedFileEntry bare;
             bare.display_name = "Bare";
             return bare;
           }()}),
       {"A|||||| ------- (file_root, /j/a.accdb, /j/a.accdb, accdb) open pickable",
        "  |||||| ------- (project, p2" + tail, "    |Empty text||||| RLLLLLL (bid, 6" + tail,
        "    0|Zero text||||| RLLLLLL (bid, 7" + tail, "    12.0|Real number||||| RLLLLLL (bid, 5" + tail,
        "  No bids yet|||||| ------- (project, p1, /j/a.accdb, mdb) open pickable",
        "Bare|||||| ------- (file_root, , , ) open pickable"}},
  };
  qi::EventBus bus;
  // One view serves all cases in turn, so each build also has to clear away the rows of the case
  // before it.
  ProjectView view(nullptr, bus);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.build_complete_structure(c.hierarchy, "mdb");
    EXPECT_EQ(describe_tree(view), c.rows);
  }
}

TEST(ProjectView, ReportsPicksOfBidsFilesAndProjectsMadeWithTheMouse) {
  qv_panels_test::LoadedProject project;
  const std::string north = project.add_database(north_job(), "North Job.mdb");
  Panel panel;
  panel.view->build_complete_structure(project.model.hierarchy_manager.data(), "mdb");
  // The clicks go to positions of rows on the screen, so the window has to be shown and laid out
  // first.
  qv_panels_test::show_panel(panel.window);
  QTreeWidget& tree = *panel.view->top_tree;

  click(tree, row_named(*panel.view, "Mall North", 1));
  // A bid calls the bid callback alone; no list of pages and no event go with it.
  EXPECT_EQ(panel.reports.take(), (Lines{"bid(10, " + north + ", mdb)"}));
  click(tree, row_named(*panel.view, "North Job"));
  EXPECT_EQ(panel.reports.take(), (Lines{"FILE_SELECTED(" + north + ", None, root)"}));
  click(tree, row_named(*panel.view, "Alpha Mall"));
  // A project is told by its uid without a path, a file by its path without a project uid.
  EXPECT_EQ(panel.reports.take(), (Lines{"FILE_SELECTED(None, 1, not root)"}));
  // Clicking the selected row again selects nothing new.
  click(tree, row_named(*panel.view, "Alpha Mall"));
  EXPECT_TRUE(panel.reports.take().empty());
  click(tree, row_named(*panel.view, "Alpha Mall"), Qt::ControlModifier);
  // Ctrl and a click take the selected row out of the selection. An empty selection is told to
  // both callbacks, with an empty uid and an empty list.
  EXPECT_EQ(panel.reports.take(), (Lines{"bid(, None, None)", "pages[]"}));
  // A double-click expands or collapses; the double-click callback is never called.
  click(tree, row_named(*panel.view, "Kiosk", 1));
  qv_panels_test::double_click(tree, row_named(*panel.view, "Kiosk", 1));
  // One line for three clicks and a double-click on the same row: just the first click changes the
  // selection.
  EXPECT_EQ(panel.reports.take(), (Lines{"bid(12, " + north + ", mdb)"}));

  // A click on the "Bid No." header sorts descending, then ascending again.
  const auto project_rows = [&] {
    // Keeps the rows right under a file: they have a parent but no grandparent. A project has its
    // name in column 0 and Kiosk, without a number, in column 1, so joining both cells gives the
    // name in either case.
    Lines out;
    for (QTreeWidgetItem* row : rows_in_order(tree))
      if (row->parent() && !row->parent()->parent()) out.push_back(text_of(row) + text_of(row, 1));
    return out;
  };
  const QHeaderView& header = *tree.header();
  // The middle of the first section, away from its edges, where a press would begin resizing the
  // column.
  const QPoint bid_no_header(header.sectionViewportPosition(0) + header.sectionSize(0) / 2,
                             header.height() / 2);
  QTest::mouseClick(tree.header()->viewport(), Qt::LeftButton, Qt::NoModifier, bid_no_header);
  // The sorting starts out ascending, so the first click turns it round. Kiosk sorts by its blank
  // bid number and therefore moves from first to last.
  EXPECT_EQ(project_rows(), (Lines{"Alpha Mall", "Kiosk"}));
  QTest::mouseClick(tree.header()->viewport(), Qt::LeftButton, Qt::NoModifier, bid_no_header);
  EXPECT_EQ(project_rows(), (Lines{"Kiosk", "Alpha Mall"}));
  EXPECT_TRUE(panel.reports.take().empty());
}

TEST(ProjectView, ReportsASelectionThatCodeEmptiesAsAnEmptyOne) {
  // Each call builds a fresh hierarchy. The project and its second bid have an empty uid, for the
  // checks after the loop.
  const auto bids = [] {
    auto p = std::make_shared<qd::ProjectEntry>();
    p->name = "P";
    p->bids = {bid_record("1", 3, "B1"), bid_record("", 4, "Bid without uid")};
    return merged(std::vector<qd::LoadedFileEntry>{
        file_entry("/j/a.mdb", "A", qd::ProjectMap{{"", p}}, qd::BidList{})});
  };
  qs::LogCapture log;
  Panel panel;
  ProjectView& view = *panel.view;
  const struct {
    const char* name;
    std::function<void()> empty_it;
  } cases[] = {
      {"clear_selection", [&] { view.clear_selection(); }},
      {"rebuild", [&] { view.build_complete_structure(bids(), "mdb"); }},
      {"reset", [&] { view.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Building anew gives each case the same start, whatever the one before left behind.
    view.build_complete_structure(bids(), "mdb");
    // Selecting from code has to report just as a click does.
    row_named(view, "B1", 1)->setSelected(true);
    EXPECT_EQ(panel.reports.take(), (Lines{"bid(1, /j/a.mdb, mdb)"}));
    c.empty_it();
    EXPECT_EQ(panel.reports.take(), (Lines{"bid(, None, None)", "pages[]"}));
    // Run again with nothing selected, the same step must stay silent: what is reported is the
    // change to empty, not the call.
    c.empty_it();
    EXPECT_TRUE(panel.reports.take().empty());
  }
  // This holds because reset is the last of the cases; the others leave the rows in place.
  EXPECT_EQ(view.top_tree->topLevelItemCount(), 0);
  EXPECT_THAT(log.lines(), testing::Contains("DEBUG " + std::string(ProjectView::LOGGER_NAME) +
                                             ": ProjectView reset complete"));

  // Rows whose uid is empty, and rows without identity, do nothing; a file row publishes anyway.
  view.build_complete_structure(bids(), "mdb");
  // In a tree with single selection, making a row current selects it too.
  view.top_tree->setCurrentItem(row_named(view, "Bid without uid", 1));
  view.top_tree->setCurrentItem(row_named(view, "P"));
  EXPECT_EQ(panel.reports.take(), Lines{});
  // Overwrites the identity of the file row with one that has no path, so the event has to go out
  // with None in its place.
  view._set_item_info(row_named(view, "A"), "file_root", "");
  view.top_tree->setCurrentItem(row_named(view, "A"));
  EXPECT_EQ(panel.reports.take(), (Lines{"FILE_SELECTED(None, None, root)"}));
  // The file row is still selected here, so replacing the tree with the placeholder empties a
  // selection and is reported.
  view.build_complete_structure(nullptr, "mdb");
  EXPECT_EQ(panel.reports.take(), (Lines{"bid(, None, None)", "pages[]"}));
}

TEST(ProjectView, WithoutCallbacksSelectionsDoNothing) {
  qi::EventBus bus;
  ProjectView view(nullptr, bus);
  view.build_complete_structure(merged(std::vector<qd::LoadedFileEntry>{
                                    file_entry("/j/a.mdb", "A", {}, qd::BidList{bid_record("1", 1, "B")})}),
                                "mdb");
  row_named(view, "B", 1)->setSelected(true);
  view.clear_selection();
  EXPECT_TRUE(view.top_tree->selectedItems().isEmpty());
}

TEST(ProjectView, CleanupReleasesWithoutReportingAndCanRunTwice) {
  qv_panels_test::LoadedProject project;
  project.add_database(north_job(), "North Job.mdb");
  // Capturing starts after the database is loaded, as the check at the end compares the whole log
  // and not one line of it.
  qs::LogCapture log;
  Panel panel;
  panel.view->build_complete_structure(project.model.hierarchy_manager.data(), "mdb");
  row_named(*panel.view, "Mall North", 1)->setSelected(true);
  // Drops the report of the selection just made, so that whatever comes later stems from the
  // cleanup.
  panel.reports.take();

  panel.view->cleanup();
  panel.view->cleanup();
  // A row was selected when the cleanup emptied the tree. Elsewhere that is reported, here it must
  // not be.
  EXPECT_TRUE(panel.reports.take().empty());
  EXPECT_EQ(panel.view->top_tree->topLevelItemCount(), 0);
  EXPECT_FALSE(panel.view->on_bid_selection);
  EXPECT_FALSE(panel.view->on_page_selection);
  EXPECT_EQ(panel.view->event_bus, nullptr);
  const std::string line =
      "DEBUG " + std::string(ProjectView::LOGGER_NAME) + ": ProjectView cleanup complete";
  // The second run has nothing left to release but still writes its line.
  EXPECT_EQ(log.lines(), (Lines{line, line}));
}

TEST(ProjectView, AFailingCallbackIsReportedAndTheTreeAnswersTheNextClick) {
  qv_panels_test::LoadedProject project;
  const std::string north = project.add_database(north_job(), "North Job.mdb");
  Panel panel;
  // A copy of the recording callback, taken before it is replaced, so the new one can still record
  // before it throws.
  const qp::BidSelectionCallback record = panel.view->on_bid_selection;
  panel.view->on_bid_selection = [&](const auto& uid, const auto& path, const auto& type) {
    record(uid, path, type);
    // Throws for bid 10 alone, so the later click on bid 11 shows whether the view still works
    // after a failure.
    if (uid == "10") throw std::runtime_error("Bid <10> could not be read");
  };
  panel.view->build_complete_structure(project.model.hierarchy_manager.data(), "mdb");
  qv_panels_test::show_panel(panel.window);
  qs::LogCapture log;
  // Has to be in place before the click, because the error box opens while the click is being
  // handled.
  qv_test::ModalBoxes boxes;

  click(*panel.view->top_tree, row_named(*panel.view, "Mall North", 1));
  ASSERT_EQ(boxes.shown().size(), 1u);
  // The box belongs to the top-level window, not to the view inside it.
  EXPECT_EQ(boxes.shown()[0].parent, &panel.window);
  EXPECT_EQ(boxes.shown()[0].title, "Unexpected Error");
  EXPECT_EQ(boxes.shown()[0].text, "An unexpected error occurred:\nBid <10> could not be read");
  // As plain text the "<10>" of the message stays readable instead of being taken for markup.
  EXPECT_EQ(boxes.shown()[0].text_format, Qt::PlainText);
  EXPECT_EQ(log.messages(qs::LogLevel::ERROR),
            Lines{"Unexpected error in ProjectView._on_top_selection_change: Bid <10> could not be read"});

  click(*panel.view->top_tree, row_named(*panel.view, "Mall South", 1));
  // Both picks were recorded, the first before its callback threw, and the box count below stays
  // at one.
  EXPECT_EQ(panel.reports.take(), (Lines{"bid(10, " + north + ", mdb)", "bid(11, " + north + ", mdb)"}));
  EXPECT_EQ(boxes.shown().size(), 1u);
}

}  // namespace
