#pragma once

// The "Bids" tab: one sorted tree of the loaded databases, their bid projects and their bids. It is
// rebuilt whole from the merged hierarchy, and turns each change of its selection into the bid
// callback or a FILE_SELECTED event for the UI coordination.

#include <QWidget>

#include <optional>
#include <string>

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/presentation/components/selection_callbacks.hpp"
#include "quarvel_visualizer/support/logging.hpp"

class QTreeWidget;
class QTreeWidgetItem;

namespace quarvel_visualizer::presentation {

// What a row of the Bids tree stands for: its kind ("file_root", "project" or "bid"), the uid of
// that object (a file row: its path), the path of its database and the database's file type. An
// absent value is one the row does not have; a row without any (a placeholder) reads as four.
struct ItemInfo {
  std::optional<std::string> kind;
  std::optional<std::string> uid;
  std::optional<std::string> file_path;
  std::optional<std::string> file_type;
  friend bool operator==(const ItemInfo&, const ItemInfo&) = default;
};

class ProjectView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int _ITEM_ROLE = Qt::UserRole;
  static constexpr const char* LOGGER_NAME = "quarvel_visualizer.presentation.components.project_tree_view";

  // `event_bus` receives the FILE_SELECTED events and must outlive the view (or its `cleanup`).
  // The double-click callback is accepted so that both panels take the same callbacks; this tree
  // never calls it. Failures while making the widgets reach the caller.
  ProjectView(QWidget* parent, application::IEventBus& event_bus,
              BidSelectionCallback on_bid_selection = nullptr, PageUidsCallback on_page_selection = nullptr,
              const PageUidsCallback& on_page_double_click = nullptr);

  // Replaces every row by those of `hierarchy`: a file row per loaded file, under it its projects
  // (each with its bids) and its bids without project, all expanded and sorted by the current
  // sort column; "No projects available" for no tree or nothing loaded, "No files loaded" for an
  // empty file list. A file row carries its entry's file type, project and bid rows "mdb";
  // `file_type` changes nothing. A selection that the rebuild drops is reported as an empty one.
  void build_complete_structure(const domain::MergedHierarchyPtr& hierarchy,
                                const std::optional<std::string>& file_type);
  // Removes every row, placeholders included; a dropped selection is reported as an empty one.
  void reset();
  // Drops the selection, reported as an empty one when there was one; the rows stay.
  void clear_selection();
  // Disconnects the selection signal, removes every row without reporting, and drops the
  // callbacks and the bus. Harmless when repeated.
  void cleanup();

  void _set_item_info(QTreeWidgetItem* item, const std::string& kind, std::optional<std::string> uid,
                      std::optional<std::string> file_path = std::nullopt,
                      std::optional<std::string> file_type = std::nullopt) const;
  // Exactly what `_set_item_info` stored; four absent values for a row without any.
  ItemInfo _get_item_info(const QTreeWidgetItem* item) const;

  // The reaction to a selection change: the bid callback for a bid row, FILE_SELECTED for a file
  // or project row, ("", none, none) and then [] for an empty selection, nothing otherwise.
  // Errors of the callbacks and subscribers reach the caller; the tree's signal reaches it
  // through a guard that reports them (`report_unexpected_error`).
  void _on_top_selection_change();

  application::IEventBus* event_bus;  // none after `cleanup`
  BidSelectionCallback on_bid_selection;
  PageUidsCallback on_page_selection;
  QTreeWidget* top_tree = nullptr;

 private:
  void _build_ui();
  void _connect_signals();
  void _clear_tree_items();
  void _add_placeholder(const QString& text);
  void _build_multi_file_structure(const domain::MergedHierarchy& hierarchy);
  void _build_mdb_file_content(QTreeWidgetItem* parent_item, const domain::LoadedFileEntry& file_info,
                               const std::string& file_path);
  void _add_bid_item(QTreeWidgetItem* parent_item, const domain::BidSummary& bid_data,
                     const std::string& file_path, const std::string& file_type);

  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::presentation
