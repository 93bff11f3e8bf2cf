/*
 * Asks the user whether to download a newer release and reports the answer as text. The version
 * data is the caller's own map, held by pointer: the labels are filled from it during
 * construction, and the addresses are looked up in it again at the moment of a click. The button
 * slots record user_choice before they end the dialog, and the entry function returns that value
 * instead of the dialog's result code. The close box goes through cleanup(), which also empties
 * the caller's map, whereas the other ways out leave its content alone.
 */
#include "quarvel_visualizer/presentation/dialogs/update_dialog.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::presentation {

namespace {

constexpr std::string_view LOGGER_NAME = "quarvel_visualizer.presentation.dialogs.update_dialog";

support::Logger& logger() {
  return support::get_logger(LOGGER_NAME);
}

// A version as the message shows it: text as it is, anything else in its JSON form.
QString version_text(const application::VersionInfo& info, const char* key) {
  const auto found = info.find(key);
  if (found == info.end()) return QStringLiteral("Unknown");
  // Strings are taken out directly because dump() would put quotes around them: 1.4 held as text
  // shows as 1.4, not "1.4".
  if (found->is_string()) return to_qstring(found->get<std::string>());
  if (found->is_boolean()) return found->get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
  if (found->is_null()) return QStringLiteral("None");
  return to_qstring(found->dump());
}

// The address under `key` when it is one the browser may be asked to open.
std::optional<std::string> web_address(const application::VersionInfo* info, const char* key) {
  if (!info || !info->is_object()) return std::nullopt;
  const auto found = info->find(key);
  if (found == info->end() || !found->is_string()) return std::nullopt;
  const std::string& text = found->get_ref<const std::string&>();
  if (!application::is_https_address(text)) return std::nullopt;
  // Returns a copy, so the address stays valid even if the map is cleared afterwards.
  return text;
}

}  // namespace

UpdateDialog::UpdateDialog(QWidget* parent, application::VersionInfo& info)
    : QDialog(parent), version_info(&info) {
  _setup_ui();
}

void UpdateDialog::_setup_ui() {
  setWindowTitle(QStringLiteral("Update Available"));
  setModal(true);
  set_window_icon(this);
  setFixedSize(UPDATE_WINDOW_WIDTH, UPDATE_WINDOW_HEIGHT);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(DIALOG_COMPACT_MARGINS);
  layout->setSpacing(RELAXED_SPACING);

  auto* heading = new QLabel(QStringLiteral("Update Available"), this);
  heading->setFont(get_dialog_header_font());
  layout->addWidget(heading);

  auto* message = new QLabel(this);
  message->setWordWrap(true);
  // The versions come from the web service: never markup.
  message->setTextFormat(Qt::PlainText);
  message->setText(QStringLiteral("A new version of QUARVEL 3D Visualizer is available!\n\nYour version: ") +
                   version_text(*version_info, "your_version") + QStringLiteral("\nLatest version: ") +
                   version_text(*version_info, "current_version") +
                   QStringLiteral("\n\nWould you like to download the latest version now?"));
  layout->addWidget(message);

  // Without a usable address no label is made and release_notes_link stays null, which cleanup()
  // allows for.
  if (web_address(version_info, "release_notes_url")) {
    // The "#" is only there to make the text a link. The real address never enters the markup; the
    // slot fetches it from the map.
    release_notes_link = new QLabel(QStringLiteral("<a href=\"#\">View release notes</a>"), this);
    // linkActivated is emitted only when the label does not open links itself.
    release_notes_link->setOpenExternalLinks(false);
    connect(release_notes_link, &QLabel::linkActivated, this, &UpdateDialog::_on_link_activated);
    release_notes_link->setTextFormat(Qt::RichText);
    release_notes_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    layout->addWidget(release_notes_link);
  }

  auto* buttons = new QDialogButtonBox(this);
  download_button = buttons->addButton(QStringLiteral("Yes, Download"), QDialogButtonBox::AcceptRole);
  later_button = buttons->addButton(QStringLiteral("No, Later"), QDialogButtonBox::RejectRole);
  // The slots hang on the buttons' own clicked signals, not on the box's accepted and rejected, so
  // ending the dialog is left to them, after the choice is stored.
  connect(download_button, &QPushButton::clicked, this, &UpdateDialog::_on_yes);
  connect(later_button, &QPushButton::clicked, this, &UpdateDialog::_on_no);
  layout->addWidget(buttons);
}

std::optional<std::string> UpdateDialog::show_dialog() {
  // The result code is ignored: Escape and "No, Later" both reject, and only user_choice tells
  // them apart, being empty for Escape.
  exec();
  return user_choice;
}

void UpdateDialog::_on_yes() {
  run_reporting_errors(this, logger(), "UpdateDialog._on_yes", [this] {
    // Recorded before the address is looked at, so the answer is "yes" even when there is nothing
    // to open.
    user_choice = "yes";
    if (const auto address = web_address(version_info, "download_url")) {
      logger().info("User chose to download update from: %s", *address);
      _open_url(*address);
    } else {
      logger().warning("No download URL available");
    }
    accept();
  });
}

void UpdateDialog::_on_no() {
  run_reporting_errors(this, logger(), "UpdateDialog._on_no", [this] {
    user_choice = "no";
    logger().info("User declined to download update");
    reject();
  });
}

void UpdateDialog::_on_link_activated() {
  run_reporting_errors(this, logger(), "UpdateDialog._on_link_activated", [this] {
    if (const auto address = web_address(version_info, "release_notes_url")) _open_url(*address);
  });
}

void UpdateDialog::_open_url(const std::string& url) {
  // Checked again at the point of opening, so the rule holds for any caller, whether or not it
  // went through web_address.
  if (!application::is_https_address(url)) return;
  // Strict mode makes a malformed address an invalid QUrl instead of letting Qt try to correct it.
  QDesktopServices::openUrl(QUrl(to_qstring(url), QUrl::StrictMode));
}

void UpdateDialog::closeEvent(QCloseEvent* event) {
  cleanup();
  event->accept();
}

void UpdateDialog::cleanup() {
  if (release_notes_link) {
    disconnect(release_notes_link, &QLabel::linkActivated, nullptr, nullptr);
    release_notes_link = nullptr;
  }
  if (download_button) {
    disconnect(download_button, &QPushButton::clicked, nullptr, nullptr);
    download_button = nullptr;
  }
  if (later_button) {
    disconnect(later_button, &QPushButton::clicked, nullptr, nullptr);
    later_button = nullptr;
  }
  // This clears the caller's object, not a copy. The message label is unaffected because it holds
  // its own text.
  if (version_info && !version_info->empty()) version_info->clear();
  version_info = nullptr;
  logger().debug("UpdateDialog cleanup complete");
}

std::optional<std::string> show_update_dialog(QWidget* parent, application::VersionInfo& version_info) {
  auto* dialog = new UpdateDialog(parent, version_info);
  const auto finish = [dialog] {
    // Only the pointer is dropped here. Calling cleanup() instead would empty the caller's map
    // after every answer, not just after the close box.
    dialog->version_info = nullptr;
    dialog->deleteLater();
    QApplication::processEvents();
    logger().debug("UpdateDialog deleted");
  };
  std::optional<std::string> choice;
  try {
    choice = dialog->show_dialog();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return choice;
}

}  // namespace quarvel_visualizer::presentation
