#pragma once

// The Open Databases dialog: the remembered takeoff databases as a table of check boxes, which
// the user edits (Find..., Remove, checking rows) on a copy; the caller applies the result.

#include <QDialog>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/config.hpp"

class QCloseEvent;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarvel_visualizer::application {
class AppController;
}

namespace quarvel_visualizer::presentation {

class OpenFilesDialog : public QDialog {
  Q_OBJECT

 public:
  // Copies `file_entries` (the caller's list is never changed) and shows them, none selected.
  // `app_controller` is only held.
  OpenFilesDialog(QWidget* parent, const std::vector<domain::FileEntry>& file_entries,
                  application::AppController* app_controller);

  // New entries with the working list's paths and marks, in display order.
  std::vector<domain::FileEntry> get_file_entries() const;

  // Disconnects the table and the buttons, empties the table and drops the references to them
  // and to the controller; the working list stays for the caller to read. Run by the close box.
  void cleanup();

  // The display name: the path's last component less its last extension (kept when the "." is
  // its first or last character), then " (" and the absolute path (not normalised) and ")", or
  // " (File not found)" when nothing exists at the path or it cannot be looked up.
  static QString _format_file_name(const std::string& file_path);
  // The local modification time as "MM/dd/yyyy hh:mm:ss AM"; "N/A" when nothing exists there,
  // and "N/A" with a logged warning when the look-up fails.
  static QString _get_file_date(const std::string& file_path);
  // The size in KB: a whole number without decimals, else two decimals ("0.12 KB" for 128
  // bytes); "N/A" as for the date.
  static QString _get_file_size(const std::string& file_path);

  application::AppController* app_controller;
  std::vector<domain::FileEntry> file_entries;
  QTreeWidget* table = nullptr;
  QPushButton* close_button = nullptr;
  QPushButton* find_button = nullptr;
  QPushButton* remove_button = nullptr;

 protected:
  // The close box: cleans up, then ends the dialog as Close does.
  void closeEvent(QCloseEvent* event) override;

 private:
  void _setup_ui();
  void _populate_table();
  void _update_remove_button_state();
  void _on_item_changed_wrapper(QTreeWidgetItem* item, int column);
  void _on_item_changed(QTreeWidgetItem* item);
  void _on_find();
  void _on_remove();
  void _on_close();
};

// Runs the dialog modally over `parent`: the edited list when it was accepted (Close or the close
// box; empty when every row was removed), none when it was rejected (Escape). The dialog is
// deleted later in every case.
std::optional<std::vector<domain::FileEntry>> show_open_files_dialog(
    QWidget* parent, const std::vector<domain::FileEntry>& file_entries, application::AppController* app_controller);

}  // namespace quarvel_visualizer::presentation
