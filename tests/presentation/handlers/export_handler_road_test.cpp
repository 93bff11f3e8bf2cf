// The export handler in the real main window, over the program's composition and a takeoff
// database written with mdb_writer: the save dialog it offers, the file the export service
// writes at the chosen path, and the box that tells the user how it went.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "presentation/modal_boxes.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"
#include "quarvel_visualizer/presentation/handlers/export_handler.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"

namespace {

namespace fs = std::filesystem;
namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;
using qv_window_test::WiredWindow;

// Bid 10 "Offices": page 100 "Plan" (a slab and a wall), page 101 "Sections" (a wall far off at
// x = 1000, so that its vertices show in a file) and page 102 "Notes" without takeoffs.
qv_test::TakeoffTables offices() {
  const json null = nullptr;
  qv_test::TakeoffTables t;
  t.projects = {{1, "Harbor", null}};
  t.bids = {{10, 1, "Offices", "J-10", 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{100, 10, "Plan", null, "A-1", 1}, {101, 10, "Sections", null, "A-2", 2}, {102, 10, "Notes", null, "A-3", 3}};
  t.layers = {{300, 10, 1}};
  t.cdn_types = {{7, "Concrete"}};
  t.conditions = {{400, 10, "Slab", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "7", 1, 300}};
  t.takeoffs = {{500, 10, 400, "100", "0;0;100;0;100;100;0;100", 0, -1, 0},
                {501, 10, 401, "100", "0;0;50;0", 0, -1, 0},
                {502, 10, 401, "101", "1000;0;1000;50", 0, -1, 0}};
  return t;
}

// How far from the origin across the plan the vertices of an OBJ text reach.
double farthest_vertex_across(const std::string& obj) {
  double farthest = 0;
  for (std::size_t at = obj.find("\nv "); at != std::string::npos; at = obj.find("\nv ", at + 1)) {
    double x = 0;
    const char* begin = obj.data() + at + 3;
    std::from_chars(begin, obj.data() + obj.size(), x);
    farthest = std::max(farthest, std::abs(x));
  }
  return farthest;
}

// What the save dialog offered when it came up.
struct OfferedDialog {
  QString title;
  QString start_file;  // absolute: the folder it opened in and the name it proposed
  QStringList filters;
};

// For its lifetime, answers each save dialog by choosing `chosen` (a null path cancels) after
// noting what the dialog offered, then runs `after_choice`; closes every message box with its
// button, noting what it showed. Each from a timer inside the dialog's own loop.
class SaveDialogAnswers {
 public:
  explicit SaveDialogAnswers(fs::path chosen, std::function<void()> after_choice = {})
      : chosen_(std::move(chosen)), after_choice_(std::move(after_choice)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(0);
  }

  std::vector<OfferedDialog> offered;
  std::vector<qv_test::ShownBox> boxes;

 private:
  void answer() {
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog that is already closing stays in the modal list until its loop returns.
    if (!modal || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      qv_test::ShownBox shown;
      shown.parent = box->parentWidget();
      shown.title = box->windowTitle();
      shown.text = box->text();
      shown.icon = box->icon();
      shown.text_format = box->textFormat();
      shown.buttons = box->standardButtons();
      shown.is_message_box = true;
      boxes.push_back(shown);
      box->button(QMessageBox::Ok)->click();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return;
    const QStringList selected = dialog->selectedFiles();
    offered.push_back({dialog->windowTitle(), selected.isEmpty() ? QString() : selected.first(), dialog->nameFilters()});
    if (chosen_.empty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(QString::fromStdString(chosen_.string()));
    QMetaObject::invokeMethod(dialog, "accept");
    if (after_choice_) after_choice_();
  }

  fs::path chosen_;
  std::function<void()> after_choice_;
  QTimer timer_;
};

// The main window over the database, reloaded from the settings, with bid 10 picked.
struct OfficesOpen {
  qv_test::TempDir dir;
  fs::path database = dir / "Offices.mdb";
  std::unique_ptr<WiredWindow> wired;
  qp::MainWindow* window = nullptr;

  OfficesOpen() {
    qv_test::write(offices(), database);
    wired = std::make_unique<WiredWindow>(qv_window_test::settings_checking({database.string()}));
    wired->takeoff_service.online();
    window = &wired->show();
    EXPECT_TRUE(qv_test::process_events_until([this] { return window->handlers.ui_event->_has_loaded_files; }))
        << "waited for the start-up reload";
    window->handlers.ui_event->handle_bid_selection("10", database.string(), "mdb");
  }
  qp::ExportHandler& handler() { return *window->handlers.export_; }
};

TEST(ExportHandlerRoad, WritesTheChosenFileAndCountsThePagesThatCarryTakeoffs) {
  OfficesOpen open;
  const std::vector<std::string> pages = {"100", "101", "102"};  // the last one carries nothing
  struct Case {
    const char* name;
    fs::path chosen;
  };
  // One after the other in the same window: each dialog starts again from the proposed name.
  const std::vector<Case> cases = {
      {"a name with its extension", open.dir / "site model.obj"},
      {"a name without extension, written as it is", open.dir / "site model"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SaveDialogAnswers answers(test.chosen);
    open.handler().export_as_obj(pages);

    ASSERT_EQ(answers.offered.size(), 1u);
    EXPECT_EQ(answers.offered[0].title, "Export 2 pages as OBJ");
    EXPECT_EQ(answers.offered[0].start_file, QDir::current().absoluteFilePath("Offices - Plan + Sections.obj"));
    EXPECT_EQ(answers.offered[0].filters, (QStringList{"OBJ (*.obj)", "All files (*.*)"}));

    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "Export Complete");
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(answers.boxes[0].parent, open.window);
    EXPECT_EQ(answers.boxes[0].text.toStdString(), "Successfully exported 2 page(s) to " + test.chosen.string());

    ASSERT_TRUE(fs::is_regular_file(test.chosen));
    const std::string obj = qv_test::read_file(test.chosen);
    EXPECT_GT(farthest_vertex_across(obj), 990.0) << "the wall of the second page is in the file";
    // The reader knows the format by the extension only.
    const fs::path read_back = open.dir / "read back.obj";
    fs::copy_file(test.chosen, read_back, fs::copy_options::overwrite_existing);
    const auto read = qv_test::run_command("assimp info " + qv_test::shell_quote(read_back.string()));
    EXPECT_EQ(read.exit_code, 0) << read.output << read.errors;
  }
  EXPECT_FALSE(fs::exists(open.dir / "site model.obj.obj"));
}

// Whatever keeps the file from being written, the user learns that it was not, and of which
// format; the log keeps the file and the system's reason, which the box leaves out.
TEST(ExportHandlerRoad, AnExportThatCannotBeWrittenShowsTheErrorBoxAndLeavesNoFile) {
  struct Case {
    const char* name;
    void (qp::ExportHandler::*command)(const std::vector<std::string>&);
    std::string format_name;
    const char* file;
    std::function<void(const fs::path& chosen)> after_choice;
    const char* reason;  // in the description of the error that the failure's record carries
  };
  const auto remove_folder = [](const fs::path& chosen) { fs::remove_all(chosen.parent_path()); };
  const auto folder_in_its_place = [](const fs::path& chosen) { fs::create_directory(chosen); };
  const std::vector<Case> cases = {
      {"OBJ, the folder removed after the choice", &qp::ExportHandler::export_as_obj, "OBJ", "model.obj", remove_folder,
       "No such file or directory"},
      {"DXF, the folder removed after the choice", &qp::ExportHandler::export_as_dxf, "DXF", "model.dxf", remove_folder,
       "No such file or directory"},
      {"FBX, the folder removed after the choice", &qp::ExportHandler::export_as_fbx, "FBX", "model.fbx", remove_folder,
       "No such file or directory"},
      {"HTML, the folder removed after the choice", &qp::ExportHandler::export_as_html, "HTML", "model.html",
       remove_folder, "No such file or directory"},
      {"OBJ, a folder put in the file's place", &qp::ExportHandler::export_as_obj, "OBJ", "model.obj",
       folder_in_its_place, "Is a directory"},
      {"OBJ, a line break typed in the name", &qp::ExportHandler::export_as_obj, "OBJ", "mo\ndel.obj",
       [](const fs::path&) {}, "control character"},
  };
  OfficesOpen open;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path folder = open.dir / "out";
    fs::create_directories(folder);
    const fs::path chosen = folder / test.file;
    SaveDialogAnswers answers(chosen, [&] { test.after_choice(chosen); });
    qs::LogCapture log;
    (open.handler().*test.command)({"100"});

    ASSERT_EQ(answers.offered.size(), 1u);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].title, "Export Error");
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(answers.boxes[0].parent, open.window);
    EXPECT_EQ(answers.boxes[0].text_format, Qt::PlainText);
    EXPECT_EQ(answers.boxes[0].text.toStdString(),
              "Error creating " + test.format_name + " export: Export function returned False");

    std::vector<qs::LogRecord> errors;
    for (const qs::LogRecord& record : log.records())
      if (record.level == qs::LogLevel::ERROR) errors.push_back(record);
    ASSERT_EQ(errors.size(), 1u);
    const bool html = test.format_name == "HTML";
    EXPECT_EQ(errors[0].name, html ? "quarvel_visualizer.visualization.exporters.html_exporter"
                                   : "quarvel_visualizer.visualization.exporters.base_exporter");
    EXPECT_EQ(errors[0].message, html ? "Error exporting to HTML" : "Error during export");
    EXPECT_NE(errors[0].exception_text.find(chosen.string()), std::string::npos) << errors[0].exception_text;
    EXPECT_NE(errors[0].exception_text.find(test.reason), std::string::npos) << errors[0].exception_text;

    EXPECT_FALSE(fs::is_regular_file(chosen));
    if (fs::is_directory(folder)) {
      EXPECT_TRUE(fs::is_empty(folder) || (fs::is_directory(chosen) && fs::is_empty(chosen)))
          << "nothing written beside the chosen path";
    }
    fs::remove_all(folder);
  }
}

TEST(ExportHandlerRoad, ACancelledSaveDialogWritesAndShowsNothing) {
  OfficesOpen open;
  SaveDialogAnswers answers{fs::path()};
  open.handler().export_as_fbx({"100"});
  EXPECT_EQ(answers.offered.size(), 1u);
  EXPECT_TRUE(answers.boxes.empty());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(open.dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Offices.mdb"});
}

}  // namespace
