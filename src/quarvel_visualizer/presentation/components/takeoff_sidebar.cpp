/*
 * Turns a bid record into a tree of folder and page rows, and turns selected or double-clicked
 * rows back into page uids. Every folder or page row carries a PageRowIdentity under _ITEM_ROLE,
 * and reports are built by reading those tags, not the record. Rebuilding, clearing and cleanup
 * share _clear_tree_items, so the map from uid to row does not outlive the rows it points at. User
 * selections reach _notify_page_selection through the tree's signal and an error guard, while
 * restore_selection silences that signal and calls it directly.
 */
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"

#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMetaType>
#include <QScopeGuard>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"

namespace quarvel_visualizer::presentation {

namespace {

const std::string FOLDER_KIND = "folder";
const std::string PAGE_KIND = "page";
constexpr int LAYOUT_SPACING = 6;

constexpr std::string_view LOG_CLEANUP = "TakeoffSidebar cleanup complete";

// The row's identity, read in place; none for a row without one.
const PageRowIdentity* identity_of(const QVariant& data) {
  // The cast is valid only when the variant holds exactly this type, so the type is compared
  // first. A row without data gives an invalid variant, which fails the comparison and yields
  // null.
  return data.metaType() == QMetaType::fromType<PageRowIdentity>()
             ? static_cast<const PageRowIdentity*>(data.constData())
             : nullptr;
}

// The uid of a page row, which has a kind "page" and a non-empty uid; none for any other row.
const std::string* page_uid_of(const PageRowIdentity* identity) {
  // The uid is optional, so it is tested before it is looked into. The returned pointer leads into
  // the variant the identity was read from, which is why callers keep that variant in a named
  // local while they use the uid.
  if (!identity || identity->kind != PAGE_KIND || !identity->uid || identity->uid->empty()) return nullptr;
  return &*identity->uid;
}

bool is_folder(const PageRowIdentity* identity) {
  return identity && identity->kind == FOLDER_KIND;
}

// The tree widget with the model index of a row at hand, which its own class keeps to itself.
class PagesTree final : public QTreeWidget {
 public:
  using QTreeWidget::indexFromItem;
  using QTreeWidget::QTreeWidget;
};

// One selection of the rows in the order given, neighbouring rows of one parent in one range:
// the tree reports a selection range by range, so the order stays, and few ranges are cheap to
// compare when the selection changes.
QItemSelection selection_of(const PagesTree& tree, const std::vector<QTreeWidgetItem*>& rows) {
  QItemSelection selection;
  QModelIndex first, last;
  const QTreeWidgetItem* last_parent = nullptr;
  for (QTreeWidgetItem* row : rows) {
    const QModelIndex index = tree.indexFromItem(row);
    // Rows 2, 3, 4 and 7 of one parent become the ranges 2-4 and 7-7, while 4 followed by 3 stays
    // two ranges because only a step of +1 extends one. The validity test matters on the first
    // pass: an invalid index has row -1 and last_parent is null, so a top-level row 0 would
    // otherwise pass as a neighbour and leave `first` unset.
    if (last.isValid() && row->parent() == last_parent && index.row() == last.row() + 1) {
      last = index;
      continue;
    }
    if (first.isValid()) selection.select(first, last);
    first = last = index;
    last_parent = row->parent();
  }
  // The range still open when the loop ends is added here. With no rows `first` is still invalid,
  // and the result is an empty selection.
  if (first.isValid()) selection.select(first, last);
  return selection;
}

}  // namespace

TakeoffSidebar::TakeoffSidebar(QWidget* parent, PageUidsCallback on_page_selection,
                               PageUidsCallback on_page_double_click)
    : QWidget(parent),
      on_page_selection(std::move(on_page_selection)),
      on_page_double_click(std::move(on_page_double_click)),
      logger_(support::get_logger(LOGGER_NAME)) {
  // The tree has to exist before its signals can be connected.
  _build_ui();
  _connect_signals();
}

void TakeoffSidebar::_build_ui() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(NO_MARGINS);
  layout->setSpacing(LAYOUT_SPACING);

  // Must stay a PagesTree although the member is a plain QTreeWidget pointer: restore_selection
  // casts it back to reach indexFromItem.
  tree = new PagesTree(this);
  tree->setHeaderLabels({QStringLiteral("Pages")});
  tree->header()->setStretchLastSection(true);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Lets the view measure one row and use that height for the rest, which keeps large trees quick;
  // it holds as long as no row is given a different height.
  tree->setUniformRowHeights(true);
  layout->addWidget(tree, 1);

  _show_placeholder();
}

void TakeoffSidebar::_connect_signals() {
  // With `this` as the context object the connection ends with the sidebar. window() is asked at
  // the time of the signal, so errors are shown over whichever top-level window holds the sidebar
  // by then.
  connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] {
    run_reporting_errors(window(), logger_, "TakeoffSidebar._notify_page_selection",
                         [this] { _notify_page_selection(); });
  });
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int /*column*/) {
    run_reporting_errors(window(), logger_, "TakeoffSidebar._on_page_double_click",
                         [this, item] { _on_page_double_click(item); });
  });
}

void TakeoffSidebar::_show_placeholder() {
  tree->setUpdatesEnabled(false);
  // Painting comes back however the function is left, also by an exception; otherwise the tree
  // would stay frozen.
  const auto repaint_again = qScopeGuard([this] { tree->setUpdatesEnabled(true); });
  _clear_tree_items();
  auto* placeholder = new QTreeWidgetItem(QStringList{QStringLiteral("Select a bid to view pages")});
  placeholder->setFlags(Qt::NoItemFlags);
  tree->addTopLevelItem(placeholder);
  selected_page_uids.clear();
  current_bid_uid.reset();
  _bid_data.reset();
}

void TakeoffSidebar::_clear_tree_items() {
  // Emptied first: a report that the removal causes must find no row that is going.
  _page_items.clear();
  tree->clear();
}

void TakeoffSidebar::load_bid(const std::string& bid_uid, domain::BidSummaryPtr bid_data,
                              const std::string& file_type) {
  // Tested before anything is assigned, so a null record leaves the bid shown so far untouched.
  if (!bid_data) throw std::invalid_argument("TakeoffSidebar.load_bid needs a bid record");
  // The new bid is in place before the old rows go, so a callback run by their removal already
  // finds the new current_bid_uid.
  current_bid_uid = bid_uid;
  this->file_type = file_type;
  _bid_data = std::move(bid_data);
  {
    tree->setUpdatesEnabled(false);
    const auto repaint_again = qScopeGuard([this] { tree->setUpdatesEnabled(true); });
    _clear_tree_items();
    // Reads the member because the parameter has been moved from.
    for (const auto& [folder_uid, folder] : _bid_data->folders)
      _add_folder_item(nullptr, folder_uid, *folder);
    for (const domain::PageEntryPtr& page : _bid_data->pages_without_folder) {
      QTreeWidgetItem* row = _add_page_item(nullptr, *page);
      // A page without a uid still gets its row but stays out of the map, so it is shown yet not
      // reported, restored or counted.
      if (!page->uid.empty()) _page_items.insert_or_assign(page->uid, row);
    }
    tree->expandAll();
  }
  selected_page_uids.clear();
}

// A null parent means the top level. Either way the tree takes ownership of the row and deletes it
// when cleared.
void TakeoffSidebar::_add_row(QTreeWidgetItem* parent, QTreeWidgetItem* row) {
  if (parent) {
    parent->addChild(row);
  } else {
    tree->addTopLevelItem(row);
  }
}

// Recursion puts subfolders before the folder's own pages: folder A with page p2 and a subfolder B
// holding p1 gives the rows A, B, p1, p2, so selecting A reports p1 and then p2.
QTreeWidgetItem* TakeoffSidebar::_add_folder_item(QTreeWidgetItem* parent, const std::string& folder_uid,
                                                  const domain::PageFolder& folder_data) {
  auto* row = new QTreeWidgetItem(QStringList{to_qstring(folder_data.name)});
  row->setData(0, _ITEM_ROLE, QVariant::fromValue(PageRowIdentity{FOLDER_KIND, folder_uid}));
  _add_row(parent, row);
  for (const auto& [subfolder_uid, subfolder] : folder_data.subfolders)
    _add_folder_item(row, subfolder_uid, *subfolder);
  for (const domain::PageEntryPtr& page : folder_data.pages) {
    QTreeWidgetItem* page_row = _add_page_item(row, *page);
    if (!page->uid.empty()) _page_items.insert_or_assign(page->uid, page_row);
  }
  return row;
}

// Leaves the entry in _page_items to the caller; a new caller has to add it too, or
// restore_selection and the counts will pass the page over.
QTreeWidgetItem* TakeoffSidebar::_add_page_item(QTreeWidgetItem* parent, const domain::PageEntry& page_data) {
  auto* row = new QTreeWidgetItem(QStringList{to_qstring(page_data.name)});
  row->setData(0, _ITEM_ROLE, QVariant::fromValue(PageRowIdentity{PAGE_KIND, page_data.uid}));
  _add_row(parent, row);
  return row;
}

// Without a callback it returns at once and selected_page_uids keeps its value. Rows are expanded
// one by one without removing repeats: a selected folder holding p1 and p2, followed by p1
// selected itself, reports p1, p2, p1.
void TakeoffSidebar::_notify_page_selection() {
  if (!on_page_selection) return;
  std::vector<std::string> page_uids;
  const QList<QTreeWidgetItem*> selection = tree->selectedItems();
  page_uids.reserve(static_cast<std::size_t>(selection.size()));
  for (const QTreeWidgetItem* row : selection) _append_pages_of_row(row, page_uids);
  // Stored before the call, so a callback that asks for the selected uids gets the new list. The
  // callback is handed the local list, which stays intact even if it clears the selection.
  selected_page_uids = page_uids;
  on_page_selection(page_uids);
}

std::vector<std::string> TakeoffSidebar::_collect_pages_from_folder(
    const QTreeWidgetItem* folder_item) const {
  std::vector<std::string> result;
  const int child_count = folder_item->childCount();
  for (int index = 0; index < child_count; ++index)
    if (const QTreeWidgetItem* child = folder_item->child(index)) _append_pages_of_row(child, result);
  return result;
}

void TakeoffSidebar::_append_pages_of_row(const QTreeWidgetItem* row,
                                          std::vector<std::string>& page_uids) const {
  const QVariant data = row->data(0, _ITEM_ROLE);
  const PageRowIdentity* identity = identity_of(data);
  if (const std::string* uid = page_uid_of(identity)) {
    page_uids.push_back(*uid);
  } else if (is_folder(identity)) {
    // This and _collect_pages_from_folder call each other, one level of folders per round, until
    // only pages are left.
    const std::vector<std::string> below = _collect_pages_from_folder(row);
    page_uids.insert(page_uids.end(), below.begin(), below.end());
  }
}

void TakeoffSidebar::_on_page_double_click(QTreeWidgetItem* item) {
  if (!on_page_double_click || !item) return;
  const QVariant data = item->data(0, _ITEM_ROLE);
  // Folder rows, the placeholder and pages without a uid yield no uid here, so double-clicking
  // them reports nothing.
  if (const std::string* uid = page_uid_of(identity_of(data))) on_page_double_click({*uid});
}

void TakeoffSidebar::restore_selection(const std::vector<std::string>& page_uids) {
  // Differs from a list of unknown uids: that one goes on with no rows, clears the selection and
  // reports an empty list.
  if (page_uids.empty()) return;
  // Each row at the last place its uid is given, as selecting the rows one by one would leave it.
  std::vector<QTreeWidgetItem*> rows;
  rows.reserve(page_uids.size());
  std::vector<bool> taken(_page_items.size());
  // Walking backwards meets the last mention of each uid first. For a, b, a it takes a, then b,
  // and skips the first a; reversing gives b, a.
  for (auto uid = page_uids.rbegin(); uid != page_uids.rend(); ++uid) {
    const auto found = _page_items.find(*uid);
    if (found == _page_items.end()) continue;
    // The place in the map serves as the index into `taken`, which works because the map does not
    // change during the loop.
    const auto position = static_cast<std::size_t>(found - _page_items.begin());
    if (taken[position]) continue;
    taken[position] = true;
    rows.push_back(found->second);
  }
  std::reverse(rows.begin(), rows.end());
  {
    // Silences only what the tree itself emits; the selection model still tells the view, so the
    // highlighted rows are repainted.
    tree->blockSignals(true);
    const auto unblock = qScopeGuard([this] { tree->blockSignals(false); });
    // One selection for all rows: selecting thousands of rows one by one takes seconds.
    tree->selectionModel()->select(selection_of(static_cast<const PagesTree&>(*tree), rows),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Runs after the inner scope has unblocked the signals, so changes the callback makes to the
  // selection are reported as usual.
  _notify_page_selection();
}

std::optional<std::string> TakeoffSidebar::get_first_page_uid() const {
  for (QTreeWidgetItemIterator row(tree); *row; ++row) {
    const QVariant data = (*row)->data(0, _ITEM_ROLE);
    if (const std::string* uid = page_uid_of(identity_of(data))) return *uid;
  }
  return std::nullopt;
}

void TakeoffSidebar::clear_selection() {
  tree->clearSelection();
  // Needed when no callback is set, since the report then returns before touching the list.
  selected_page_uids.clear();
}

void TakeoffSidebar::clear() {
  _show_placeholder();
}

void TakeoffSidebar::update_takeoff_counts(const domain::QuarvelAggregate& quarvel_model) {
  if (!current_bid_uid || current_bid_uid->empty() || !_bid_data) return;
  _update_folder_page_counts(_bid_data->folders, quarvel_model);
  _update_page_counts(_bid_data->pages_without_folder, quarvel_model);
}

void TakeoffSidebar::_update_folder_page_counts(const domain::FolderMap& folders_dict,
                                                const domain::QuarvelAggregate& quarvel_model) {
  for (const auto& [folder_uid, folder] : folders_dict) {
    _update_page_counts(folder->pages, quarvel_model);
    _update_folder_page_counts(folder->subfolders, quarvel_model);
  }
}

void TakeoffSidebar::_update_page_counts(const domain::PageList& pages,
                                         const domain::QuarvelAggregate& quarvel_model) {
  for (const domain::PageEntryPtr& entry : pages) {
    // Only the presence of a row for the uid is tested, so two entries that share a uid both
    // receive the count.
    if (entry->uid.empty() || !_page_items.contains(entry->uid)) continue;
    entry->takeoff_count =
        static_cast<std::int64_t>(quarvel_model.page_selection.get_page_takeoffs(entry->uid).size());
  }
}

void TakeoffSidebar::cleanup() {
  // Comes before the rows are removed, or their removal would be reported. The null receiver cuts
  // every connection to this signal, including those made outside this class.
  disconnect(tree, &QTreeWidget::itemSelectionChanged, nullptr, nullptr);
  disconnect(tree, &QTreeWidget::itemDoubleClicked, nullptr, nullptr);
  {
    tree->setUpdatesEnabled(false);
    const auto repaint_again = qScopeGuard([this] { tree->setUpdatesEnabled(true); });
    _clear_tree_items();
  }
  on_page_selection = nullptr;
  on_page_double_click = nullptr;
  current_bid_uid.reset();
  file_type.reset();
  selected_page_uids.clear();
  _bid_data.reset();
  logger_.debug(LOG_CLEANUP);
}

}  // namespace quarvel_visualizer::presentation
