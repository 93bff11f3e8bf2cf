/*
 * Lets the user edit a list of database files in a table and hands the edited copy back. The
 * working list file_entries is the source of truth: the table is rebuilt from it after an addition
 * or a removal, and a check box change is written back to it at once. Row n of the table is entry
 * n of the list, and the slots rely on this to turn an item into an index. The entry function runs
 * the dialog, copies the list out if it was accepted, and only then clears the dialog's state and
 * queues its deletion.
 */
#include "quarvel_visualizer/presentation/dialogs/open_files_dialog.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"
#include "quarvel_visualizer/presentation/utils/message_boxes.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::presentation {

namespace {

constexpr std::string_view LOGGER_NAME = "quarvel_visualizer.presentation.dialogs.open_files_dialog";
constexpr int ROW_HEIGHT = 30;

support::Logger& logger() {
  return support::get_logger(LOGGER_NAME);
}

// The status of what lies at `path`; none when nothing does (as a missing folder on the way, or a
// link loop, also mean), and for a path holding a NUL character, which names no file (stat would
// look at the part before it). Any other failure of the look-up throws std::system_error.
std::optional<struct stat> look_up(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return status;
  // errno is saved at once, before another library call can overwrite it.
  const int error = errno;
  if (error == ENOENT || error == ENOTDIR || error == ELOOP) return std::nullopt;
  throw std::system_error(error, std::generic_category(), path);
}

// The last component of the path, trailing separators aside.
std::string_view final_component(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // For "/data/plan.mdb/" the loop has left "/data/plan.mdb", which gives "plan.mdb". A lone "/"
  // is not stripped, so it gives an empty name.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only the last extension goes: "plan.v2.mdb" becomes "plan.v2", while ".mdb" and "plan." are
// returned whole.
std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return name;
  return name.substr(0, dot);
}

QString kilobytes_text(double size_kb) {
  char buffer[400];  // room for the largest double in fixed notation
  // The test is on the exact value, not the rounded one: 2048 bytes give 2 and show as "2 KB",
  // while 2049 bytes give 2.0009765625 and show as "2.00 KB".
  const bool whole = std::trunc(size_kb) == size_kb;
  // to_chars ignores the locale, so the decimal separator is always a point. It writes no
  // terminating NUL, which is why the length is taken from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, size_kb, std::chars_format::fixed, whole ? 0 : 2);
  return QString::fromLatin1(buffer, result.ptr - buffer) + QStringLiteral(" KB");
}

}  // namespace

OpenFilesDialog::OpenFilesDialog(QWidget* parent, const std::vector<domain::FileEntry>& entries,
                                 application::AppController* controller)
    : QDialog(parent), app_controller(controller) {
  for (const domain::FileEntry& entry : entries) file_entries.push_back({entry.file_path, entry.is_checked});
  // The order matters: filling the table and updating the Remove button both use widgets that
  // _setup_ui creates.
  _setup_ui();
  _populate_table();
  _update_remove_button_state();
}

void OpenFilesDialog::_setup_ui() {
  setWindowTitle(QStringLiteral("Open Databases"));
  setModal(true);
  resize(OPEN_FILE_WIDTH, OPEN_FILE_HEIGHT);
  set_window_icon(this);

  auto* main_layout = new QVBoxLayout(this);
  main_layout->setContentsMargins(DIALOG_COMPACT_MARGINS);
  main_layout->setSpacing(RELAXED_SPACING);

  table = new QTreeWidget(this);
  table->setColumnCount(4);
  table->setHeaderLabels({QStringLiteral("Open"), QStringLiteral("File Name"), QStringLiteral("Date Modified"),
                          QStringLiteral("Size")});
  table->setRootIsDecorated(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setAlternatingRowColors(true);
  connect(table, &QTreeWidget::itemSelectionChanged, this, &OpenFilesDialog::_update_remove_button_state);
  connect(table, &QTreeWidget::itemChanged, this, &OpenFilesDialog::_on_item_changed_wrapper);

  QHeaderView* header = table->header();
  header->setDefaultAlignment(Qt::AlignCenter);
  // The spare width belongs to the file name column, the only stretching one; without this the
  // Size column would take part in it despite its fixed width.
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->resizeSection(0, 50);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(2, QHeaderView::Fixed);
  header->resizeSection(2, 100);
  header->setSectionResizeMode(3, QHeaderView::Fixed);
  header->resizeSection(3, 75);

  auto* content_layout = new QHBoxLayout();
  content_layout->addWidget(table);

  auto* right_buttons = new QVBoxLayout();
  right_buttons->setSpacing(RELAXED_SPACING);
  close_button = new QPushButton(QStringLiteral("Close"), this);
  connect(close_button, &QPushButton::clicked, this, &OpenFilesDialog::_on_close);
  right_buttons->addWidget(close_button);
  find_button = new QPushButton(QStringLiteral("Find..."), this);
  connect(find_button, &QPushButton::clicked, this, &OpenFilesDialog::_on_find);
  right_buttons->addWidget(find_button);
  remove_button = new QPushButton(QStringLiteral("Remove"), this);
  remove_button->setEnabled(false);
  connect(remove_button, &QPushButton::clicked, this, &OpenFilesDialog::_on_remove);
  right_buttons->addWidget(remove_button);
  right_buttons->addStretch();

  content_layout->addLayout(right_buttons);
  main_layout->addLayout(content_layout);
}

void OpenFilesDialog::_populate_table() {
  // While the blocker lives, clearing and refilling the table reaches neither the selection slot
  // nor the check slot. The rebuild therefore cannot write into file_entries while the loop below
  // walks through it.
  const QSignalBlocker blocker(table);
  table->clear();
  // Rows are added in list order and the table is never sorted here. Sorting it would break the
  // match between row and index that _on_item_changed and _on_remove depend on.
  for (const domain::FileEntry& entry : file_entries) {
    const QString name = _format_file_name(entry.file_path);
    const QString date = _get_file_date(entry.file_path);
    const QString size = _get_file_size(entry.file_path);
    auto* item = new QTreeWidgetItem(QStringList{QString(), name, date, size});
    item->setCheckState(0, entry.is_checked ? Qt::Checked : Qt::Unchecked);
    // The check box stays clickable while the texts cannot be edited in place.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    // Only the height counts in this hint, since the column widths are set by the header's resize
    // modes.
    for (int column = 0; column < 4; ++column) item->setSizeHint(column, QSize(0, ROW_HEIGHT));
    table->addTopLevelItem(item);
  }
  // Clearing the table dropped the selection while its signals were blocked, so the button has to
  // be brought up to date by hand.
  _update_remove_button_state();
}

QString OpenFilesDialog::_format_file_name(const std::string& file_path) {
  const QString stem = to_qstring(stem_of(final_component(file_path)));
  try {
    // Only existence matters here, so a folder at the path counts as found too. absolute() can
    // throw as well, and then the name also ends as "(File not found)".
    if (look_up(file_path)) {
      return stem + QStringLiteral(" (") + to_qstring(std::filesystem::absolute(file_path).native()) +
             QStringLiteral(")");
    }
  } catch (const std::exception&) {
    // The date and size columns report the failure; the name tells what the user can act on.
  }
  return stem + QStringLiteral(" (File not found)");
}

QString OpenFilesDialog::_get_file_date(const std::string& file_path) {
  try {
    const auto status = look_up(file_path);
    if (!status) return QStringLiteral("N/A");
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(status->st_mtim.tv_sec, Qt::LocalTime);
    // This is thrown only to reach the catch below, so that a time Qt cannot represent is logged
    // and shown as "N/A" like a failed look-up.
    if (!modified.isValid()) throw std::out_of_range("modification time out of range");
    // The C locale keeps the text the same whatever the user's language. With AP in the format, hh
    // counts to 12, so 13:05:09 shows as "01:05:09 PM".
    return QLocale::c().toString(modified, QStringLiteral("MM/dd/yyyy hh:mm:ss AP"));
  } catch (const std::exception& error) {
    logger().warning("Error getting file date for %s: %s", file_path, error.what());
    return QStringLiteral("N/A");
  }
}

QString OpenFilesDialog::_get_file_size(const std::string& file_path) {
  try {
    const auto status = look_up(file_path);
    if (!status) return QStringLiteral("N/A");
    // The division is done in floating point so that fractions survive: 1536 bytes give 1.5, shown
    // as "1.50 KB".
    return kilobytes_text(static_cast<double>(status->st_size) / 1024);
  } catch (const std::exception& error) {
    logger().warning("Error getting file size for %s: %s", file_path, error.what());
    return QStringLiteral("N/A");
  }
}

void OpenFilesDialog::_update_remove_button_state() {
  remove_button->setEnabled(table->selectionModel() && table->selectionModel()->hasSelection());
}

// Takes the signal's two arguments and drops the column, because the handler reads the check state
// from column 0 in any case.
void OpenFilesDialog::_on_item_changed_wrapper(QTreeWidgetItem* item, int /*column*/) {
  _on_item_changed(item);
}

void OpenFilesDialog::_on_item_changed(QTreeWidgetItem* item) {
  if (!item) return;
  const int row = table->indexOfTopLevelItem(item);
  // indexOfTopLevelItem gives -1 for an item that is not a top-level row; the test is made before
  // the cast, which would turn -1 into a huge index.
  if (row < 0 || static_cast<std::size_t>(row) >= file_entries.size()) return;
  file_entries[static_cast<std::size_t>(row)].is_checked = item->checkState(0) == Qt::Checked;
}

void OpenFilesDialog::_on_find() {
  run_reporting_errors(this, logger(), "OpenFilesDialog._on_find", [this] {
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select Database File"), QString(),
                                     QStringLiteral("Microsoft Access Database (*.mdb *.accdb)"));
    // An empty name means that the file dialog was cancelled, and the list stays as it was.
    if (chosen.isEmpty()) return;
    const std::string path = chosen.toStdString();
    for (const domain::FileEntry& entry : file_entries) {
      // Paths are compared as exact text, so two spellings of one location count as two entries.
      if (entry.file_path == path) {
        QMessageBox::information(this, QStringLiteral("File Already Added"),
                                 QStringLiteral("This file is already in the list."));
        return;
      }
    }
    // A new file goes to the end of the list, already checked. The rebuild that follows looks up
    // each listed file on disk again and leaves no row selected.
    file_entries.push_back({path, true});
    _populate_table();
    logger().info("Added file to list: %s", path);
  });
}

void OpenFilesDialog::_on_remove() {
  run_reporting_errors(this, logger(), "OpenFilesDialog._on_remove", [this] {
    QTreeWidgetItem* item = table->currentItem();
    const int row = item ? table->indexOfTopLevelItem(item) : -1;
    // The button is enabled only while a row is selected; this guards the index for the case where
    // there is no current item all the same.
    if (row < 0 || static_cast<std::size_t>(row) >= file_entries.size()) {
      QMessageBox::warning(this, QStringLiteral("No Selection"), QStringLiteral("Please select a file to remove."));
      return;
    }
    // A copy, not a reference: the log line below still needs the path after erase() has removed
    // the entry.
    const std::string path = file_entries[static_cast<std::size_t>(row)].file_path;
    const QString file_name = to_qstring(final_component(path));
    if (!ask_yes_no(this, QStringLiteral("Confirm Removal"),
                    QStringLiteral("Are you sure you want to remove '") + file_name +
                        QStringLiteral("' from the list?"))) {
      return;
    }
    file_entries.erase(file_entries.begin() + row);
    _populate_table();
    logger().info("Removed file from list: %s", path);
  });
}

void OpenFilesDialog::_on_close() {
  accept();
}

void OpenFilesDialog::closeEvent(QCloseEvent* event) {
  cleanup();
  event->accept();
  // Sets the Accepted result, without which exec() would report a rejection and the edits would be
  // dropped. It can follow cleanup() because that leaves file_entries alone.
  accept();
}

void OpenFilesDialog::cleanup() {
  if (table) {
    // The signals are cut before the table is emptied below, so clear() cannot call back into the
    // slots in the middle of the teardown.
    disconnect(table, &QTreeWidget::itemSelectionChanged, nullptr, nullptr);
    disconnect(table, &QTreeWidget::itemChanged, nullptr, nullptr);
  }
  for (QPushButton* button : {close_button, find_button, remove_button}) {
    // The null test lets cleanup() run again after the pointers have been dropped.
    if (button) disconnect(button, &QPushButton::clicked, nullptr, nullptr);
  }
  if (table) table->clear();
  close_button = nullptr;
  find_button = nullptr;
  remove_button = nullptr;
  table = nullptr;
  app_controller = nullptr;
  logger().debug("OpenFilesDialog cleanup complete");
}

std::vector<domain::FileEntry> OpenFilesDialog::get_file_entries() const {
  std::vector<domain::FileEntry> entries;
  entries.reserve(file_entries.size());
  for (const domain::FileEntry& entry : file_entries) entries.push_back({entry.file_path, entry.is_checked});
  return entries;
}

std::optional<std::vector<domain::FileEntry>> show_open_files_dialog(
    QWidget* parent, const std::vector<domain::FileEntry>& file_entries, application::AppController* app_controller) {
  auto* dialog = new OpenFilesDialog(parent, file_entries, app_controller);
  // Empties the working list, so it may run only after the result has been taken.
  const auto finish = [dialog] {
    dialog->file_entries.clear();
    dialog->app_controller = nullptr;
    dialog->deleteLater();
    QApplication::processEvents();
    logger().debug("Dialog deleted");
  };
  std::optional<std::vector<domain::FileEntry>> result;
  try {
    // get_file_entries() returns a separate vector, which is why the result survives the clearing
    // in finish. After a rejection the optional stays empty, which differs from an accepted list
    // with no rows.
    if (dialog->exec() == QDialog::Accepted) result = dialog->get_file_entries();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return result;
}

}  // namespace quarvel_visualizer::presentation
