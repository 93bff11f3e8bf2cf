/*
 * Fills a tree widget with file, project and bid rows and turns the selected row into a callback
 * or a bus event. The building methods store an ItemInfo on a row before attaching it, and the
 * selection handler reads it back, so the two sides meet only in that record and its kind texts.
 * Building works downwards from file to project to bid, after the old rows are cleared. The
 * selection signal stays connected throughout, until cleanup cuts it.
 */
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"

#include <QFont>
#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <QVariant>

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"
#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::presentation {

namespace {

using infrastructure::AppEvents;

constexpr int COLUMN_COUNT = 7;
const std::array<QString, COLUMN_COUNT> COLUMN_HEADERS = {
    QStringLiteral("Bid No."),  QStringLiteral("Project Name"), QStringLiteral("Status"),
    QStringLiteral("Bid Date"), QStringLiteral("Job No."),      QStringLiteral("Estimator"),
    QStringLiteral("Notes")};
constexpr int WIDE_COLUMN_WIDTH = 160;
constexpr int NARROW_COLUMN_WIDTH = 100;
// Together with NARROW_COLUMNS this names each index from 0 to 6 once; a new column needs an entry
// in one of the two lists, or it keeps the header's default width.
constexpr std::array<int, 4> WIDE_COLUMNS = {0, 1, 3, 5};
constexpr std::array<int, 3> NARROW_COLUMNS = {2, 4, 6};

// Longer notes are cut to this many characters, the last three of them "...".
constexpr std::size_t MAX_NOTES_LENGTH = 80;
constexpr std::string_view NOTES_ELLIPSIS = "...";

const std::string FILE_ROOT_KIND = "file_root";
const std::string PROJECT_KIND = "project";
const std::string BID_KIND = "bid";
const std::string MDB_FILE_TYPE = "mdb";

constexpr std::string_view LOG_RESET = "ProjectView reset complete";
constexpr std::string_view LOG_CLEANUP = "ProjectView cleanup complete";

// The byte offset at which code point number `count` (from 0) of UTF-8 `text` starts; npos when
// the text has no more than `count` code points.
std::size_t code_point_offset(std::string_view text, std::size_t count) {
  // Only bytes that start a code point lower the count; continuation bytes (top bits 10) are
  // skipped. For the bytes C3 A9 31 and count 1, C3 brings the count to 0, A9 is skipped and 31
  // gives offset 2.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a sequence
    if (count == 0) return i;
    --count;
  }
  return std::string_view::npos;
}

// Notes are counted in characters, not bytes, so that a cut never splits one.
std::string shortened_notes(const std::string& notes) {
  // Code point number 80 exists only from 81 characters on, so notes of exactly 80 stay whole.
  // Notes of 81 keep their first 77 and gain three dots, 80 again.
  if (code_point_offset(notes, MAX_NOTES_LENGTH) == std::string_view::npos) return notes;
  return notes.substr(0, code_point_offset(notes, MAX_NOTES_LENGTH - NOTES_ELLIPSIS.size())) +
         std::string(NOTES_ELLIPSIS);
}

std::string bid_date_text(const support::DbValue& bid_date) {
  // A value that holds no DateTime gives an empty cell.
  const auto* date = bid_date.get_if<support::DateTime>();
  if (!date) return "";
  // The tree sorts cells as text, so the zero-padded, year-first form keeps dates in calendar
  // order: 2024-03-05 comes before 2024-11-01.
  return fmt::format("{:04d}-{:02d}-{:02d}", date->year, date->month, date->day);
}

}  // namespace

ProjectView::ProjectView(QWidget* parent, application::IEventBus& event_bus,
                         BidSelectionCallback on_bid_selection, PageUidsCallback on_page_selection,
                         const PageUidsCallback& /*on_page_double_click*/)
    : QWidget(parent),
      event_bus(&event_bus),
      on_bid_selection(std::move(on_bid_selection)),
      on_page_selection(std::move(on_page_selection)),
      logger_(support::get_logger(LOGGER_NAME)) {
  // The widgets come first, because connecting the signal needs top_tree.
  _build_ui();
  _connect_signals();
}

void ProjectView::_build_ui() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(NO_MARGINS);
  layout->setSpacing(NO_SPACING);

  top_tree = new QTreeWidget(this);
  top_tree->setColumnCount(COLUMN_COUNT);
  top_tree->setHeaderLabels(QStringList(COLUMN_HEADERS.begin(), COLUMN_HEADERS.end()));

  QHeaderView* header = top_tree->header();
  header->setSectionsClickable(true);
  // Without this the last column would grow to fill the view and ignore its width set below.
  header->setStretchLastSection(false);
  QFont header_font = header->font();
  header_font.setBold(false);
  header->setFont(header_font);
  for (int column = 0; column < COLUMN_COUNT; ++column)
    header->setSectionResizeMode(column, QHeaderView::Interactive);
  header->setDefaultAlignment(Qt::AlignCenter);
  for (const int column : WIDE_COLUMNS) header->resizeSection(column, WIDE_COLUMN_WIDTH);
  for (const int column : NARROW_COLUMNS) header->resizeSection(column, NARROW_COLUMN_WIDTH);

  top_tree->setSelectionMode(QAbstractItemView::SingleSelection);
  // Enabling sorting alone sorts by the header's default indicator, which is descending.
  top_tree->setSortingEnabled(true);
  top_tree->sortByColumn(0, Qt::AscendingOrder);
  // Every row takes the height of the first one, which spares the view measuring each row; a
  // taller row would be cut off.
  top_tree->setUniformRowHeights(true);

  layout->addWidget(top_tree);
}

void ProjectView::_connect_signals() {
  connect(top_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
    run_reporting_errors(window(), logger_, "ProjectView._on_top_selection_change",
                         [this] { _on_top_selection_change(); });
  });
}

void ProjectView::_set_item_info(QTreeWidgetItem* item, const std::string& kind,
                                 std::optional<std::string> uid, std::optional<std::string> file_path,
                                 std::optional<std::string> file_type) const {
  // Column 0 and _ITEM_ROLE must match what _get_item_info reads, otherwise rows come back without
  // a kind and selecting them does nothing.
  item->setData(
      0, _ITEM_ROLE,
      QVariant::fromValue(ItemInfo{kind, std::move(uid), std::move(file_path), std::move(file_type)}));
}

ItemInfo ProjectView::_get_item_info(const QTreeWidgetItem* item) const {
  const QVariant value = item->data(0, _ITEM_ROLE);
  if (!value.canConvert<ItemInfo>()) return {};
  return value.value<ItemInfo>();
}

void ProjectView::build_complete_structure(const domain::MergedHierarchyPtr& hierarchy,
                                           const std::optional<std::string>& /*file_type*/) {
  // Clearing drops a selected row while the signal is connected, so the callbacks for an empty
  // selection run here, before the new rows exist.
  _clear_tree_items();
  if (!hierarchy || !hierarchy->loaded_files) {
    _add_placeholder(QStringLiteral("No projects available"));
    return;
  }
  _build_multi_file_structure(*hierarchy);
}

void ProjectView::reset() {
  _clear_tree_items();
  logger_.debug(LOG_RESET);
}

void ProjectView::clear_selection() {
  top_tree->clearSelection();
}

void ProjectView::cleanup() {
  // This must precede the clearing, or dropping a selected row would still call the callbacks. A
  // repeated call finds no connection left and changes nothing.
  disconnect(top_tree, &QTreeWidget::itemSelectionChanged, nullptr, nullptr);
  _clear_tree_items();
  on_bid_selection = nullptr;
  on_page_selection = nullptr;
  // The selection handler uses the bus without testing it, so the signal must be cut and the rows
  // gone by now.
  event_bus = nullptr;
  logger_.debug(LOG_CLEANUP);
}

void ProjectView::_clear_tree_items() {
  top_tree->clear();
}

void ProjectView::_add_placeholder(const QString& text) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  // Without flags the row cannot be selected, so the text never reaches the selection handler as a
  // pick.
  item->setFlags(Qt::NoItemFlags);
  top_tree->addTopLevelItem(item);
}

void ProjectView::_build_multi_file_structure(const domain::MergedHierarchy& hierarchy) {
  if (hierarchy.loaded_files->empty()) {
    _add_placeholder(QStringLiteral("No files loaded"));
    return;
  }
  for (const domain::LoadedFileEntry& file_info : *hierarchy.loaded_files) {
    // Everything is in place before the row is attached: with sorting on, a later change of
    // column 0 would sort the level again.
    auto* file_item = new QTreeWidgetItem(QStringList{to_qstring(file_info.display_name)});
    _set_item_info(file_item, FILE_ROOT_KIND, file_info.file_path, file_info.file_path, file_info.file_type);
    top_tree->addTopLevelItem(file_item);
    _build_mdb_file_content(file_item, file_info, file_info.file_path);
  }
  // Expanding affects only rows that exist, so it waits until all files have their children.
  top_tree->expandAll();
}

void ProjectView::_build_mdb_file_content(QTreeWidgetItem* parent_item,
                                          const domain::LoadedFileEntry& file_info,
                                          const std::string& file_path) {
  if (file_info.bid_projects) {
    // The project and bid pointers are followed untested, so the hierarchy must hold no null
    // entries.
    for (const auto& [project_uid, project] : *file_info.bid_projects) {
      auto* project_item = new QTreeWidgetItem(QStringList{to_qstring(project->name)});
      _set_item_info(project_item, PROJECT_KIND, project_uid, file_path, MDB_FILE_TYPE);
      parent_item->addChild(project_item);
      for (const domain::BidSummaryPtr& bid : project->bids)
        _add_bid_item(project_item, *bid, file_path, MDB_FILE_TYPE);
    }
  }
  // These bids hang directly under the file row and are therefore sorted among its project rows.
  if (file_info.orphan_bids) {
    for (const domain::BidSummaryPtr& bid : *file_info.orphan_bids)
      _add_bid_item(parent_item, *bid, file_path, MDB_FILE_TYPE);
  }
}

void ProjectView::_add_bid_item(QTreeWidgetItem* parent_item, const domain::BidSummary& bid_data,
                                const std::string& file_path, const std::string& file_type) {
  const std::string bid_no = support::is_present(bid_data.bid_no) ? support::text_form(bid_data.bid_no) : "";
  // The order of these texts must follow COLUMN_HEADERS. The item has no parent yet, so filling it
  // triggers no sorting.
  auto* item = new QTreeWidgetItem(
      QStringList{to_qstring(bid_no), to_qstring(bid_data.name), to_qstring(bid_data.status),
                  to_qstring(bid_date_text(bid_data.bid_date)), to_qstring(bid_data.job_id),
                  to_qstring(bid_data.estimator), to_qstring(shortened_notes(bid_data.notes))});
  item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
  for (int column = 1; column < COLUMN_COUNT; ++column)
    item->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
  _set_item_info(item, BID_KIND, bid_data.uid, file_path, file_type);
  parent_item->addChild(item);
}

void ProjectView::_on_top_selection_change() {
  // Single selection mode means this holds one row at most, so the first is the whole selection.
  const QList<QTreeWidgetItem*> selected = top_tree->selectedItems();
  if (selected.isEmpty()) {
    if (on_bid_selection) on_bid_selection("", std::nullopt, std::nullopt);
    if (on_page_selection) on_page_selection({});
    return;
  }
  // This is a copy, so the references passed on below stay valid even if a callback rebuilds the
  // tree and deletes the row.
  const ItemInfo info = _get_item_info(selected.front());
  if (info.kind == BID_KIND && support::has_text(info.uid)) {
    if (on_bid_selection) on_bid_selection(*info.uid, info.file_path, info.file_type);
    return;
  }
  if (info.kind == FILE_ROOT_KIND) {
    // A file row sends its path and true, a project row further down its uid and false; the value
    // each leaves out is sent as absent.
    event_bus->publish<AppEvents::FILE_SELECTED>(info.file_path, std::nullopt, true);
    return;
  }
  if (info.kind == PROJECT_KIND && support::has_text(info.uid)) {
    event_bus->publish<AppEvents::FILE_SELECTED>(std::nullopt, info.uid, false);
  }
}

}  // namespace quarvel_visualizer::presentation
