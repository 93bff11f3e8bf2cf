/*
 * Checks the Open Databases dialog, from the text of its columns to the list it hands back. The
 * column tests call static functions on real files in a temporary folder and watch the log,
 * because a missing file must stay silent while a failed lookup must warn. The dialog tests drive
 * real clicks and keys against a working list, file_entries, that has to stay apart from the
 * caller's list. Buttons that open a nested window block until it closes, so each answer is
 * registered with answer_box or choose_file before the click.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_env.hpp"
#include "presentation/dialogs/modal_steps.hpp"
#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/presentation/dialogs/open_files_dialog.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qd = quarvel_visualizer::domain;
namespace qs = quarvel_visualizer::support;
namespace fs = std::filesystem;

namespace {

// The file must exist before resize_file can work on it. Growing it that way writes no content, so
// on a file system with sparse files even the case of over a terabyte below takes hardly any
// space.
void write_bytes(const fs::path& path, std::uintmax_t size) {
  qv_test::write_file(path, "");
  fs::resize_file(path, size);
}

// A message box as the user saw it, and the button the test pressed in it.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::StandardButtons buttons;
  bool has_default = false;
};

// Returns at once, so call it before the click that opens the box. `seen` is held by reference and
// filled later from the event loop; it must outlive the step, which keeps polling for a while if
// no box appears.
std::shared_ptr<const qv_test::ModalStep<QMessageBox>> answer_box(SeenBox& seen, QMessageBox::StandardButton press) {
  return qv_test::on_next_modal<QMessageBox>([&seen, press](QMessageBox* box) {
    // All values are copied before a button is pressed, since the box need not outlive its own
    // closing.
    seen = {box->windowTitle(), box->text(), box->icon(), box->textFormat(), box->standardButtons(),
            box->defaultButton() != nullptr};
    // button() gives null when the box lacks the wanted button. The box must be closed even then,
    // or the click that opened it would never return and the test would hang.
    if (QAbstractButton* button = box->button(press)) {
      button->click();
    } else {
      box->reject();  // not the box the test expected; its checks tell
    }
  });
}

// Chooses `path` in Qt's own file dialog, or cancels it when `path` is empty.
std::shared_ptr<const qv_test::ModalStep<QFileDialog>> choose_file(const std::string& path, QString* title = nullptr,
                                                                    QStringList* filters = nullptr) {
  // The path is copied into the step, but `title` and `filters` are plain pointers that are
  // written when the dialog appears, so their targets must still exist then.
  return qv_test::on_next_modal<QFileDialog>([path, title, filters](QFileDialog* dialog) {
    if (title) *title = dialog->windowTitle();
    if (filters) *filters = dialog->nameFilters();
    if (path.empty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(QString::fromStdString(path));
    // accept is protected in QFileDialog and public in QDialog, hence the cast. It is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();  // as the Open button does
  });
}

std::vector<QString> row_texts(const QTreeWidget& table, int column) {
  std::vector<QString> texts;
  for (int row = 0; row < table.topLevelItemCount(); ++row) texts.push_back(table.topLevelItem(row)->text(column));
  return texts;
}

std::vector<bool> row_checks(const QTreeWidget& table) {
  std::vector<bool> checks;
  for (int row = 0; row < table.topLevelItemCount(); ++row)
    checks.push_back(table.topLevelItem(row)->checkState(0) == Qt::Checked);
  return checks;
}

TEST(OpenFilesDialogColumns, SizeIsInKilobytesWholeOrWithTwoDecimalsRoundedHalfToEven) {
  const qv_test::TempDir temp;
  // The ties show the rounding: 128 bytes are exactly 0.125 and go down to the even 0.12, while
  // 384 bytes are exactly 0.375 and go up to the even 0.38. Only whole multiples of 1024 lose
  // their decimals, so 1024 gives "1 KB" but 1023 and 1025 both round to "1.00 KB".
  const std::pair<std::uintmax_t, const char*> cases[] = {
      {0, "0 KB"},       {1, "0.00 KB"},    {10, "0.01 KB"},    {128, "0.12 KB"},
      {384, "0.38 KB"},  {512, "0.50 KB"},  {1023, "1.00 KB"},  {1024, "1 KB"},
      {1025, "1.00 KB"}, {1536, "1.50 KB"}, {1048576, "1024 KB"}, {1234567890123, "1205632705.20 KB"},
  };
  for (const auto& [size, shown] : cases) {
    const fs::path file = temp / ("size" + std::to_string(size) + ".mdb");
    write_bytes(file, size);
    EXPECT_EQ(qp::OpenFilesDialog::_get_file_size(file.string()), shown) << size;
  }
}

TEST(OpenFilesDialogColumns, NameIsTheStemWithTheAbsolutePathOrNotFound) {
  const qv_test::TempDir temp;
  fs::create_directories(temp / "sub");
  write_bytes(temp / "Tower.old.mdb", 10);
  write_bytes(temp / ".mdb", 10);
  const std::string folder = temp.path().string();
  const fs::path previous = fs::current_path();
  // The relative case needs a known working directory. This is state of the whole process, so it
  // is put back below; EXPECT checks do not leave the test, so a failed case still reaches that
  // line.
  fs::current_path(temp.path());
  // Only the last extension is dropped, and neither a leading nor a closing dot starts one: ".mdb"
  // and "a." stay whole, although the standard stem() would turn "a." into "a". A relative path is
  // joined to the working directory with its ".." kept. Backslashes are ordinary characters here,
  // so a Windows path counts as one long name.
  const std::pair<std::string, std::string> cases[] = {
      {folder + "/Tower.old.mdb", "Tower.old (" + folder + "/Tower.old.mdb)"},
      {"sub/../Tower.old.mdb", "Tower.old (" + fs::current_path().string() + "/sub/../Tower.old.mdb)"},
      {folder + "/.mdb", ".mdb (" + folder + "/.mdb)"},
      {"/nowhere/Old/Site.mdb", "Site (File not found)"},
      {"/nowhere/a.", "a. (File not found)"},
      {"/nowhere/plain", "plain (File not found)"},
      {"C:\\Old\\Site.mdb", "C:\\Old\\Site (File not found)"},
      {folder + "/Tower.old.mdb/inside.mdb", "inside (File not found)"},
  };
  qs::LogCapture log;
  for (const auto& [path, shown] : cases) {
    EXPECT_EQ(qp::OpenFilesDialog::_format_file_name(path).toStdString(), shown) << path;
  }
  // The second path goes through a regular file as if it were a folder. The system reports that
  // with a different error than a missing name, yet both must count as not found and log nothing.
  for (const std::string& missing : std::vector<std::string>{"/nowhere/Old/Site.mdb", folder + "/Tower.old.mdb/inside.mdb"}) {
    EXPECT_EQ(qp::OpenFilesDialog::_get_file_date(missing), "N/A") << missing;
    EXPECT_EQ(qp::OpenFilesDialog::_get_file_size(missing), "N/A") << missing;
  }
  fs::current_path(previous);
  EXPECT_TRUE(log.messages(qs::LogLevel::WARNING).empty()) << "a missing file is not an error";
}

TEST(OpenFilesDialogColumns, DateIsTheLocalTimeOnTheTwelveHourClock) {
  const qv_test::TempDir temp;
  const fs::path file = temp / "Tower.mdb";
  write_bytes(file, 1);
  // The hour 0 and the hour 12 both show as 12, with AM and PM telling them apart. The month comes
  // first: 03/07 is 7 March.
  const std::pair<QTime, const char*> cases[] = {
      {QTime(0, 5, 9), "03/07/2025 12:05:09 AM"},
      {QTime(12, 0, 0), "03/07/2025 12:00:00 PM"},
      {QTime(14, 5, 9), "03/07/2025 02:05:09 PM"},
      {QTime(23, 59, 59), "03/07/2025 11:59:59 PM"},
  };
  for (const auto& [time, shown] : cases) {
    // The stamp is built from local time because the column shows local time, so the expected
    // texts hold in whatever time zone the test runs.
    const qint64 seconds = QDateTime(QDate(2025, 3, 7), time, Qt::LocalTime).toSecsSinceEpoch();
    // The first element is the access time and the second the modification time, which is the one
    // the column shows.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(qp::OpenFilesDialog::_get_file_date(file.string()), shown) << time.toString().toStdString();
  }
}

TEST(OpenFilesDialogColumns, APathThatCannotBeLookedUpShowsNotAvailableWithWarnings) {
  const std::string path = "/tmp/" + std::string(300, 'x') + ".mdb";  // a name longer than any file system takes
  qs::LogCapture log;
  EXPECT_EQ(qp::OpenFilesDialog::_format_file_name(path), QString::fromStdString(std::string(300, 'x')) + " (File not found)");
  EXPECT_EQ(qp::OpenFilesDialog::_get_file_date(path), "N/A");
  EXPECT_EQ(qp::OpenFilesDialog::_get_file_size(path), "N/A");
  // Date and size each log one warning, in the order of the calls above, while the name column
  // reports the same path as not found without logging. Only the start of each message is
  // compared, as the rest is the reason for the failure.
  const auto warnings = log.messages(qs::LogLevel::WARNING);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].starts_with("Error getting file date for " + path + ": ")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("Error getting file size for " + path + ": ")) << warnings[1];
}

// A settings file edited by hand may hold "\u0000" in a path; stat would look at the existing file
// named by the part before it.
TEST(OpenFilesDialogColumns, APathHoldingANulCharacterIsNotFound) {
  const qv_test::TempDir temp;
  write_bytes(temp / "Tower.mdb", 1536);
  // The file before the NUL really exists with 1536 bytes, so a lookup that stopped there would
  // show "1.50 KB" instead of "N/A".
  const std::string path = (temp / "Tower.mdb").string() + std::string(1, '\0') + ".mdb";
  qs::LogCapture log;
  // The explicit length keeps the literal from ending at its NUL: 9 characters for "Tower.mdb", 1
  // for the NUL and 17 for the rest make 27.
  EXPECT_EQ(qp::OpenFilesDialog::_format_file_name(path).toStdString(), std::string("Tower.mdb\0 (File not found)", 27));
  EXPECT_EQ(qp::OpenFilesDialog::_get_file_date(path).toStdString(), "N/A");
  EXPECT_EQ(qp::OpenFilesDialog::_get_file_size(path).toStdString(), "N/A");
  EXPECT_TRUE(log.messages(qs::LogLevel::WARNING).empty()) << "a missing file is not an error";
}

// Each test starts with two entries, a checked file that exists and an unchecked one that does
// not. New.accdb is on disk but not in the list, ready to be added.
class OpenFilesDialogTest : public testing::Test {
 protected:
  OpenFilesDialogTest() {
    write_bytes(temp_ / "Tower.old.mdb", 1536);
    write_bytes(temp_ / "New.accdb", 10);
    entries_ = {{(temp_ / "Tower.old.mdb").string(), true}, {"/nowhere/Old/Site.mdb", false}};
  }

  qv_test::TempDir temp_;
  std::vector<qd::FileEntry> entries_;
};

TEST_F(OpenFilesDialogTest, ShowsOneUneditableRowPerEntryInListOrder) {
  qp::OpenFilesDialog dialog(nullptr, entries_, nullptr);
  dialog.show();
  // Row heights and click positions are taken from the laid-out window, so it has to be on screen
  // first.
  ASSERT_TRUE(qv_test::wait_until_exposed(dialog)) << "waited for the dialog on screen";
  const QTreeWidget& table = *dialog.table;

  EXPECT_EQ(dialog.windowTitle(), "Open Databases");
  EXPECT_EQ(dialog.size(), QSize(600, 400));
  EXPECT_EQ(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "a start size only";
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(table.columnCount(), 4);
  const QTreeWidgetItem* header = table.headerItem();
  EXPECT_EQ((std::vector<QString>{header->text(0), header->text(1), header->text(2), header->text(3)}),
            (std::vector<QString>{"Open", "File Name", "Date Modified", "Size"}));
  EXPECT_EQ(table.header()->sectionSize(0), 50);
  EXPECT_EQ(table.header()->sectionSize(2), 100);
  EXPECT_EQ(table.header()->sectionSize(3), 75);
  EXPECT_FALSE(table.rootIsDecorated());
  EXPECT_FALSE(table.isSortingEnabled());

  EXPECT_EQ(row_texts(table, 0), (std::vector<QString>{"", ""}));
  EXPECT_EQ(row_texts(table, 1), (std::vector<QString>{QString::fromStdString("Tower.old (" + entries_[0].file_path + ")"),
                                                       "Site (File not found)"}));
  EXPECT_EQ(row_texts(table, 3), (std::vector<QString>{"1.50 KB", "N/A"}));
  // Only the missing file's date is compared; the other row shows the moment the fixture wrote its
  // file.
  EXPECT_EQ(table.topLevelItem(1)->text(2), "N/A");
  EXPECT_EQ(row_checks(table), (std::vector<bool>{true, false})) << "a missing file keeps its mark";
  EXPECT_EQ(dialog.file_entries, entries_) << "filling the table reports no check-box change";
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(table.visualItemRect(table.topLevelItem(row)).height(), 30) << row;
    EXPECT_FALSE(table.topLevelItem(row)->flags() & Qt::ItemIsEditable) << row;
  }
  EXPECT_FALSE(dialog.remove_button->isEnabled());

  // A double click is a common way to start editing a cell, and an open editor would appear as a
  // QLineEdit below the table. The same click selects the row, which the Remove check relies on.
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, table.visualItemRect(table.topLevelItem(0)).center());
  EXPECT_FALSE(table.findChild<QLineEdit*>()) << "no cell can be edited";
  EXPECT_TRUE(dialog.remove_button->isEnabled()) << "a selected row can be removed";
  // The point lies 20 pixels into the File Name header, clear of the edge that resizes columns. An
  // ascending sort by name would put "Site" before "Tower" and so swap the two sizes.
  QTest::mouseClick(table.header()->viewport(), Qt::LeftButton, {}, QPoint(table.header()->sectionPosition(1) + 20, 5));
  EXPECT_EQ(row_texts(table, 3), (std::vector<QString>{"1.50 KB", "N/A"})) << "a header click sorts nothing";
}

TEST_F(OpenFilesDialogTest, ChecksChangeTheWorkingListOnlyAndSpaceTogglesThem) {
  const auto original = entries_;
  qp::OpenFilesDialog dialog(nullptr, entries_, nullptr);
  dialog.show();
  ASSERT_TRUE(qv_test::wait_until_exposed(dialog)) << "waited for the dialog on screen";
  QTreeWidget& table = *dialog.table;

  // Column 0 is named because the space key toggles the current cell, and only this column holds a
  // check box.
  dialog.table->setCurrentItem(table.topLevelItem(1), 0);
  QTest::keyClick(&table, Qt::Key_Space);
  EXPECT_EQ(row_checks(table), (std::vector<bool>{true, true}));
  EXPECT_TRUE(dialog.file_entries[1].is_checked);

  const QRect first = table.visualItemRect(table.topLevelItem(0));
  const QPoint check_box(first.left() + 12, first.center().y());  // the "Open" column holds the box only
  // Row 0 starts checked, so the three clicks leave it unchecked, checked and unchecked again; the
  // last state is the one expected in the result.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, check_box);
  EXPECT_FALSE(dialog.file_entries[0].is_checked);
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, check_box);
  EXPECT_TRUE(dialog.file_entries[0].is_checked);
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, check_box);

  EXPECT_EQ(entries_, original) << "the caller's list is never edited";
  auto result = dialog.get_file_entries();
  EXPECT_EQ(result, (std::vector<qd::FileEntry>{{entries_[0].file_path, false}, {entries_[1].file_path, true}}));
  result[0].file_path = "changed";
  EXPECT_EQ(dialog.file_entries[0].file_path, entries_[0].file_path) << "the hand-back shares nothing";
}

TEST_F(OpenFilesDialogTest, FindAddsANewFileCheckedAndRefusesAnExactDuplicate) {
  qp::OpenFilesDialog dialog(nullptr, entries_, nullptr);
  dialog.show();
  ASSERT_TRUE(qv_test::wait_until_exposed(dialog)) << "waited for the dialog on screen";
  qs::LogCapture log;

  QString title;
  QStringList filters;
  auto cancelled = choose_file("", &title, &filters);
  QTest::mouseClick(dialog.find_button, Qt::LeftButton);
  ASSERT_TRUE(cancelled->ran);
  EXPECT_EQ(title, "Select Database File");
  EXPECT_EQ(filters, QStringList{"Microsoft Access Database (*.mdb *.accdb)"});
  EXPECT_EQ(dialog.table->topLevelItemCount(), 2);

  SeenBox seen;
  // Both steps are registered before the one click. They poll side by side, but each reacts only
  // to its own widget type, so the message box that follows the file choice is answered within the
  // same click.
  auto duplicate = choose_file(entries_[0].file_path);
  auto box = answer_box(seen, QMessageBox::Ok);
  QTest::mouseClick(dialog.find_button, Qt::LeftButton);
  ASSERT_TRUE(duplicate->ran && box->ran);
  EXPECT_EQ(seen.title, "File Already Added");
  EXPECT_EQ(seen.text, "This file is already in the list.");
  EXPECT_EQ(seen.icon, QMessageBox::Information);
  EXPECT_EQ(dialog.table->topLevelItemCount(), 2);

  const std::string added = (temp_ / "New.accdb").string();
  // A row is selected first so that the checks below can show that adding a file clears the
  // selection and turns Remove off again.
  dialog.table->setCurrentItem(dialog.table->topLevelItem(0));
  auto chosen = choose_file(added);
  QTest::mouseClick(dialog.find_button, Qt::LeftButton);
  ASSERT_TRUE(chosen->ran);
  ASSERT_EQ(dialog.file_entries.size(), 3u);
  EXPECT_EQ(dialog.file_entries[2], (qd::FileEntry{added, true}));
  EXPECT_EQ(row_checks(*dialog.table), (std::vector<bool>{true, false, true}));
  EXPECT_FALSE(dialog.table->selectionModel()->hasSelection());
  EXPECT_FALSE(dialog.remove_button->isEnabled());
  // The log covers all three clicks on Find, so a single entry also proves that the cancelled and
  // the refused choice logged nothing at this level.
  EXPECT_EQ(log.messages(qs::LogLevel::INFO), std::vector<std::string>{"Added file to list: " + added});
}

TEST_F(OpenFilesDialogTest, RemoveAsksWithThePlainFileNameAndActsOnlyOnYes) {
  // A file name cannot hold "</b>"; an unclosed tag is markup enough for rich text detection.
  write_bytes(temp_ / "<b>x<b>.mdb", 1);
  const std::string marked = (temp_ / "<b>x<b>.mdb").string();
  entries_.push_back({marked, true});
  qp::OpenFilesDialog dialog(nullptr, entries_, nullptr);
  dialog.show();
  ASSERT_TRUE(qv_test::wait_until_exposed(dialog)) << "waited for the dialog on screen";
  qs::LogCapture log;

  SeenBox seen;
  // A disabled button would ignore the click, so it is enabled by hand below to reach the
  // handler's own check for a selection.
  auto nothing_selected = answer_box(seen, QMessageBox::Ok);
  dialog.table->setCurrentItem(nullptr);
  dialog.remove_button->setEnabled(true);  // as a stale state would leave it
  QTest::mouseClick(dialog.remove_button, Qt::LeftButton);
  ASSERT_TRUE(nothing_selected->ran);
  EXPECT_EQ(seen.title, "No Selection");
  EXPECT_EQ(seen.text, "Please select a file to remove.");
  EXPECT_EQ(seen.icon, QMessageBox::Warning);

  // No is tried first: if it removed the row by mistake, the second pass would find no row 2 to
  // select.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    dialog.table->setCurrentItem(dialog.table->topLevelItem(2));
    ASSERT_TRUE(dialog.remove_button->isEnabled());
    auto question = answer_box(seen, answer);
    QTest::mouseClick(dialog.remove_button, Qt::LeftButton);
    ASSERT_TRUE(question->ran);
    EXPECT_EQ(seen.title, "Confirm Removal");
    EXPECT_EQ(seen.text, "Are you sure you want to remove '<b>x<b>.mdb' from the list?");
    EXPECT_EQ(seen.format, Qt::PlainText) << "a file name is never markup";
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(seen.has_default);
  }
  EXPECT_EQ(dialog.file_entries, (std::vector<qd::FileEntry>{entries_[0], entries_[1]}));
  EXPECT_EQ(dialog.table->topLevelItemCount(), 2);
  EXPECT_FALSE(dialog.remove_button->isEnabled());
  // One entry for two questions shows that the No answer was not logged as a removal.
  EXPECT_EQ(log.messages(qs::LogLevel::INFO), std::vector<std::string>{"Removed file from list: " + marked});
}

TEST_F(OpenFilesDialogTest, EscapeGivesNothingWhileCloseAndTheCloseBoxGiveTheEditedList) {
  enum class Ending { Escape, Close, CloseBox, RemoveAllThenClose };
  struct Case {
    const char* name;
    Ending ending;
    // No value means the edit was dropped. An empty list is a real answer: the user removed every
    // file.
    std::optional<std::vector<qd::FileEntry>> result;
    bool cleaned_up;
  };
  const std::vector<qd::FileEntry> edited{{entries_[0].file_path, false}, entries_[1]};
  const Case cases[] = {
      {"Escape", Ending::Escape, std::nullopt, false},
      {"Close", Ending::Close, edited, false},
      {"close box", Ending::CloseBox, edited, true},
      {"every row removed", Ending::RemoveAllThenClose, std::vector<qd::FileEntry>{}, false},
  };
  for (const Case& c : cases) {
    const auto original = entries_;
    QPointer<qp::OpenFilesDialog> shown;
    QPointer<QTreeWidget> table;
    auto step = qv_test::on_next_modal<qp::OpenFilesDialog>([&](qp::OpenFilesDialog* dialog) {
      shown = dialog;
      table = dialog->table;
      // Every ending starts from this same edit, so the returned list shows whether it was kept or
      // dropped.
      dialog->table->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
      switch (c.ending) {
        case Ending::Escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
        case Ending::Close: QTest::mouseClick(dialog->close_button, Qt::LeftButton); break;
        case Ending::CloseBox: dialog->close(); break;
        case Ending::RemoveAllThenClose:
          // The list is emptied directly, without the question for each row. The table keeps its
          // rows, so the empty result shows that the answer is taken from file_entries and not
          // from the table.
          dialog->file_entries.clear();
          QTest::mouseClick(dialog->close_button, Qt::LeftButton);
          break;
      }
    });
    qs::LogCapture log;
    // Blocks until the step has closed the dialog from inside its event loop, so everything the
    // step recorded is ready to check on return.
    const auto result = qp::show_open_files_dialog(nullptr, entries_, nullptr);
    ASSERT_TRUE(step->ran) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(entries_, original) << c.name;
    const auto debug = log.messages(qs::LogLevel::DEBUG);
    // Every ending must log this once, but the object itself goes only with the deferred delete
    // sent below. That is why the table can still be looked at in between.
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "Dialog deleted"), 1) << c.name;
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "OpenFilesDialog cleanup complete"), c.cleaned_up ? 1 : 0)
        << c.name;
    if (c.cleaned_up) {
      ASSERT_TRUE(table) << c.name;
      EXPECT_EQ(table->topLevelItemCount(), 0) << c.name << ": the clean-up empties the table";
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()) << c.name << ": the dialog is deleted";
  }
}

}  // namespace
