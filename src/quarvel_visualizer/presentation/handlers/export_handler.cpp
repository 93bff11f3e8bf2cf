/*
 * Carries an export from a list of page ids to a written file and tells the user how it went. The
 * four public methods differ only in the format key they pass to one shared path: ask the service
 * whether the pages can be exported, let the user choose a file name, then run the export.
 * Expected failures come back in result objects, with "no_data" as a code that gets its own
 * warning, while exceptions are caught in the shared path and shown as an error for that format.
 */
#include "quarvel_visualizer/presentation/handlers/export_handler.hpp"

#include <QFileDialog>
#include <QString>

#include <exception>
#include <string>

#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/presentation/utils/message_boxes.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::presentation {

namespace {

void show_export_error(QWidget* window, const std::string& format_name, const std::string& error_message) {
  show_message(window, QMessageBox::Critical, QStringLiteral("Export Error"),
               QStringLiteral("Error creating ") + to_qstring(format_name) + QStringLiteral(" export: ") +
                   to_qstring(error_message));
}

void show_no_data(QWidget* window) {
  show_message(window, QMessageBox::Warning, QStringLiteral("No Data"),
               QStringLiteral("No takeoffs found for any of the selected pages."));
}

}  // namespace

// Both services are fetched from the controller and dereferenced at once, so they must be
// available there before this handler is constructed. Inside the initialisers the names mean the
// constructor's parameters, so the member order does not affect the look-up.
ExportHandler::ExportHandler(MainWindow& window, domain::QuarvelAggregate& quarvel_model,
                             domain::ConfigAggregate& config_model, application::AppController& app_controller)
    : window(window),
      quarvel_model(quarvel_model),
      config_model(config_model),
      app_controller(app_controller),
      export_service(*app_controller.get_service<application::StatisticsQueryService>("statistics_service"),
                     *app_controller.get_service<domain::ProjectDataService>("project_data_service")) {}

void ExportHandler::export_as_obj(const std::vector<std::string>& page_uids) { _export_pages(page_uids, "obj"); }
void ExportHandler::export_as_dxf(const std::vector<std::string>& page_uids) { _export_pages(page_uids, "dxf"); }
void ExportHandler::export_as_fbx(const std::vector<std::string>& page_uids) { _export_pages(page_uids, "fbx"); }
void ExportHandler::export_as_html(const std::vector<std::string>& page_uids) { _export_pages(page_uids, "html"); }

void ExportHandler::_export_pages(const std::vector<std::string>& page_uids, const std::string& format_key) {
  // With no pages there is nothing to do, and the user sees no message.
  if (page_uids.empty()) return;
  // What the service raises outside its own capture of the exporter (reading the takeoffs and
  // the names) is reported like a failed export of that format.
  try {
    const application::ExportDialogInfo export_info =
        export_service.get_export_dialog_info(quarvel_model, page_uids, format_key);
    // Settled before the save dialog opens, so the user is not asked for a file name when the
    // export cannot go ahead.
    if (!export_info.success) {
      _handle_export_preparation_error(export_info);
      return;
    }
    const std::optional<std::string> filename = _show_save_dialog(export_info);
    // A cancelled save dialog gives no name and ends the export quietly.
    if (!support::has_text(filename)) return;
    _execute_export(application::ExportRequestDto{page_uids, format_key, *filename});
  } catch (const std::exception& error) {
    // The strategy is looked up only for its display name. It can be null for a key the service
    // does not know, hence the fallback text.
    const application::ExportStrategy* strategy = export_service.get_strategy(format_key);
    show_export_error(&window, strategy ? strategy->name : std::string("Unknown"), error.what());
  }
}

void ExportHandler::_handle_export_preparation_error(const application::ExportDialogInfo& export_info) {
  const std::string error = export_info.error.value_or("");
  // "no_data" is a code, not a text for the user, so it is turned into a warning. Any other value
  // is shown as it stands, without the "Error creating" prefix.
  if (error == "no_data") {
    show_no_data(&window);
  } else {
    show_message(&window, QMessageBox::Critical, QStringLiteral("Export Error"), to_qstring(error));
  }
}

std::optional<std::string> ExportHandler::_show_save_dialog(const application::ExportDialogInfo& export_info) {
  // The extension is expected without its dot: a format named "DXF" with extension "dxf" gives
  // "DXF (*.dxf);;All files (*.*)". The double semicolon is Qt's separator between filters.
  const QString filter = to_qstring(export_info.format_name.value_or("")) + QStringLiteral(" (*.") +
                         to_qstring(export_info.extension) + QStringLiteral(");;All files (*.*)");
  const QString path = QFileDialog::getSaveFileName(&window, to_qstring(export_info.dialog_title),
                                                    to_qstring(export_info.default_filename), filter);
  // Qt returns an empty string on cancel; it becomes "no value" here so that the caller can tell
  // it from a path.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void ExportHandler::_execute_export(const application::ExportRequestDto& export_request) {
  // The service reports a failed export through the result. Anything it throws instead passes
  // through here to the catch in _export_pages.
  const application::ExportResultDto result = export_service.export_(quarvel_model, config_model, export_request);
  if (result.success) {
    show_message(&window, QMessageBox::Information, QStringLiteral("Export Complete"),
                 QStringLiteral("Successfully exported ") + to_qstring(std::to_string(result.page_count)) +
                     QStringLiteral(" page(s) to ") + to_qstring(export_request.filename));
  } else if (result.error_message == "no_data") {
    // The pages lost their takeoffs while the save dialog was open (a commit re-read the bid).
    show_no_data(&window);
  } else {
    // A failure without a message is still reported; the text then simply ends after the colon.
    show_export_error(&window, result.format_name, result.error_message.value_or(""));
  }
}

}  // namespace quarvel_visualizer::presentation
