// The export handler in the real main window when the pages to export lose their takeoffs while
// its save dialog is open: the takeoff application commits, the program re-reads the bid, and the
// export the user then confirms has nothing to write.

#include <gtest/gtest.h>

#include <QFileDialog>

#include <filesystem>
#include <optional>
#include <string>

#include "common/takeoff_database.hpp"
#include "presentation/dialogs/modal_steps.hpp"
#include "presentation/gui_helpers.hpp"
#include "presentation/modal_boxes.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"
#include "quarvel_visualizer/presentation/handlers/export_handler.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "visualization/exporters/export_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace qd = quarvel_visualizer::domain;
namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;
using qv_window_test::WiredWindow;

// The steps nest: export_as_obj blocks in the save dialog, whose loop runs the queued step, which
// itself runs the event loop until the commit has been read.
TEST(ExportHandlerEmptiedPages, ACommitThatEmptiesThePagesWhileTheSaveDialogIsOpenGivesTheNoDataBox) {
  qv_test::ExportFolder data;
  const fs::path harbor = data / "Harbor.mdb";
  qv_test::write(qv_window_test::job(10, "Harbor Offices"), harbor);
  WiredWindow wired(qv_window_test::settings_checking({harbor.string()}));
  wired.takeoff_service.online();
  qp::MainWindow& window = wired.show();
  const auto project_data = wired.service<qd::ProjectDataService>("project_data_service");
  // Loading goes on in the event loop after the window is shown, so a bid is picked only once the
  // cache is filled.
  ASSERT_TRUE(qv_test::process_events_until([&] {
    return window.handlers.ui_event->_bid_data_cache.has_value();
  })) << "waited for the database of the settings to load";
  window.handlers.ui_event->handle_bid_selection("10", harbor.string(), "mdb");
  // Page 100 must carry takeoffs at first, or finding it empty later would prove nothing.
  ASSERT_FALSE(project_data->collect_takeoffs_for_pages({"100"}).is_empty());

  const fs::path target = data / "offices.obj";
  // Filled only inside the save dialog, but declared out here so that the noted boxes can be read
  // after the export returns.
  std::optional<qv_test::ModalBoxes> boxes;
  bool emptied = false;
  const auto in_the_dialog = qv_test::on_next_modal<QFileDialog>([&](QFileDialog* dialog) {
    // Same bid and same file with only the takeoffs cleared, so the page still exists and just its
    // content is gone.
    qv_test::TakeoffTables without_takeoffs = qv_window_test::job(10, "Harbor Offices");
    without_takeoffs.takeoffs.clear();
    qv_test::write(without_takeoffs, harbor);
    wired.takeoff_service.commit();
    // Accepting before the re-read would let the export find the old takeoffs.
    emptied = qv_test::process_events_until(
        [&] { return project_data->collect_takeoffs_for_pages({"100"}).is_empty(); });
    boxes.emplace();
    dialog->selectFile(QString::fromStdString(target.string()));
    // accept is protected in QFileDialog, so it is invoked by name.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  window.handlers.export_->export_as_obj({"100"});

  // Checked first, since the flags below are set only if the step ran.
  ASSERT_TRUE(in_the_dialog->ran) << "the save dialog never came";
  ASSERT_TRUE(emptied) << "waited for the commit to be read while the save dialog was open";
  ASSERT_TRUE(boxes.has_value());
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_EQ(boxes->shown()[0].title.toStdString(), "No Data");
  EXPECT_EQ(boxes->shown()[0].text.toStdString(), "No takeoffs found for any of the selected pages.");
  EXPECT_EQ(boxes->shown()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes->shown()[0].parent, &window);
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
