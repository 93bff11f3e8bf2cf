#pragma once

// The "Takeoff" tab's pages tree: the folders and pages of the one bid that is loaded, in the
// order of the bid record, every row expanded. Each change of its selection is reported as the
// list of selected page uids (a folder standing for every page below it), a double-clicked page
// as a list of its one uid.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/presentation/components/selection_callbacks.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

class QTreeWidget;
class QTreeWidgetItem;

namespace quarvel_visualizer::presentation {

// What a folder or page row stands for: kind "folder" or "page", and the folder's key or the
// page's uid. The placeholder row carries none.
struct PageRowIdentity {
  std::string kind;
  std::optional<std::string> uid;
  friend bool operator==(const PageRowIdentity&, const PageRowIdentity&) = default;
};

class TakeoffSidebar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int _ITEM_ROLE = Qt::UserRole;
  static constexpr const char* LOGGER_NAME = "quarvel_visualizer.presentation.components.takeoff_sidebar";

  // Shows the placeholder "Select a bid to view pages", which cannot be selected. Failures while
  // making the widgets reach the caller.
  explicit TakeoffSidebar(QWidget* parent = nullptr, PageUidsCallback on_page_selection = nullptr,
                          PageUidsCallback on_page_double_click = nullptr);

  // Replaces the rows by the bid's: each folder of "folders" with its subfolders (depth first)
  // and then its pages, then the pages without folder, all expanded; a bid with neither leaves no
  // row at all. The record is kept, not copied, so that the counts reach its holders. A selection
  // that the rebuild drops is reported as an empty one. Throws std::invalid_argument for a null
  // record.
  void load_bid(const std::string& bid_uid, domain::BidSummaryPtr bid_data, const std::string& file_type);

  // A copy of the uids last reported.
  std::vector<std::string> get_selected_page_uids() const { return selected_page_uids; }
  // Drops the selection (reported as an empty one when there was one) and the uids last reported.
  void clear_selection();
  // Back to the placeholder: the bid, its rows and the uids last reported are dropped (a dropped
  // selection is reported as an empty one); `file_type` stays.
  void clear();
  // Selects the page rows of `page_uids` (others are passed over) in place of the selection and
  // reports the result once, without reporting the steps: each selected row once, a uid given
  // twice at its last place. An empty list changes nothing. Errors of the callback reach the caller.
  void restore_selection(const std::vector<std::string>& page_uids);
  // The uid of the first page row from the top, at any depth; none when there is none.
  std::optional<std::string> get_first_page_uid() const;
  // Writes "takeoff_count" (the number of takeoffs the model holds for the page, 0 for a page it
  // does not know) into every page entry of the loaded bid that has a row. Nothing on screen
  // changes; without a bid nothing is written.
  void update_takeoff_counts(const domain::QuarvelAggregate& quarvel_model);
  // Disconnects the tree's signals, removes every row without reporting and drops the callbacks,
  // the bid and the selection. Harmless when repeated.
  void cleanup();

  // The report of the current selection through `on_page_selection`, the selected rows in the
  // tree's selection order. Errors of the callback reach the caller; the tree's signal reaches it
  // through a guard that reports them (`report_unexpected_error`).
  void _notify_page_selection();
  void _on_page_double_click(QTreeWidgetItem* item);
  // The uids of the page rows below a folder row, depth first in row order.
  std::vector<std::string> _collect_pages_from_folder(const QTreeWidgetItem* folder_item) const;
  // Appends the pages a row stands for: a page row its own uid, a folder row the pages below it,
  // any other row none.
  void _append_pages_of_row(const QTreeWidgetItem* row, std::vector<std::string>& page_uids) const;

  PageUidsCallback on_page_selection;
  PageUidsCallback on_page_double_click;
  std::optional<std::string> current_bid_uid;
  std::optional<std::string> file_type;
  // The row of every page with a non-empty uid; a uid listed twice keeps its last row.
  support::OrderedMap<std::string, QTreeWidgetItem*> _page_items;
  std::vector<std::string> selected_page_uids;
  domain::BidSummaryPtr _bid_data;
  QTreeWidget* tree = nullptr;

 private:
  void _build_ui();
  void _connect_signals();
  void _show_placeholder();
  void _clear_tree_items();
  QTreeWidgetItem* _add_folder_item(QTreeWidgetItem* parent, const std::string& folder_uid,
                                    const domain::PageFolder& folder_data);
  QTreeWidgetItem* _add_page_item(QTreeWidgetItem* parent, const domain::PageEntry& page_data);
  void _add_row(QTreeWidgetItem* parent, QTreeWidgetItem* row);
  void _update_folder_page_counts(const domain::FolderMap& folders_dict,
                                  const domain::QuarvelAggregate& quarvel_model);
  void _update_page_counts(const domain::PageList& pages, const domain::QuarvelAggregate& quarvel_model);

  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::presentation
