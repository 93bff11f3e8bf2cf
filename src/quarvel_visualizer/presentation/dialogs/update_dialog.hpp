#pragma once

// The Update dialog: offers the newer release that the update check found, with its release
// notes as a link, and opens the download address in the browser when the user agrees.

#include <QDialog>
#include <QString>

#include <optional>
#include <string>

#include "quarvel_visualizer/application/services/update_check_service.hpp"

class QCloseEvent;
class QLabel;
class QPushButton;

namespace quarvel_visualizer::presentation {

class UpdateDialog : public QDialog {
  Q_OBJECT

 public:
  // Holds the caller's map (no copy) until cleanup or the entry function lets it go. Reads
  // "your_version" and "current_version" ("Unknown" when absent), and "release_notes_url" and
  // "download_url", which are used only when they are absolute https addresses.
  UpdateDialog(QWidget* parent, application::VersionInfo& version_info);

  // Runs the dialog modally: "yes" ("Yes, Download"), "no" ("No, Later"), none otherwise.
  std::optional<std::string> show_dialog();

  // Disconnects the link and the buttons, empties the caller's map and lets it go; safe to
  // repeat. Run by the close box.
  void cleanup();

  application::VersionInfo* version_info;
  std::optional<std::string> user_choice;
  QLabel* release_notes_link = nullptr;
  QPushButton* download_button = nullptr;
  QPushButton* later_button = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _setup_ui();
  void _on_yes();
  void _on_no();
  void _on_link_activated();
  // Hands an absolute https address to the browser; anything else is dropped.
  void _open_url(const std::string& url);
};

// Runs an UpdateDialog over `parent` and gives its choice; the dialog is deleted later in every
// case. The close box leaves `version_info` empty.
std::optional<std::string> show_update_dialog(QWidget* parent, application::VersionInfo& version_info);

}  // namespace quarvel_visualizer::presentation
