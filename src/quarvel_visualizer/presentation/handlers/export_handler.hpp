#pragma once

// The File > Export commands: for the given pages it asks its own export service for the save
// dialog's title and default name, lets the user choose the file (the path is used as given, no
// extension added), writes it and reports the outcome in a modal box over the window. Pages
// without takeoffs to export get the "No Data" box, before the dialog or after it (when the pages
// lost their takeoffs meanwhile). An error thrown outside the service's own capture is shown as
// "Error creating <format> export: <text>".
// GUI thread only; nothing is remembered between commands.

#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/dtos/export_dto.hpp"
#include "quarvel_visualizer/application/services/export_service.hpp"

namespace quarvel_visualizer::domain {
class QuarvelAggregate;
class ConfigAggregate;
}  // namespace quarvel_visualizer::domain

namespace quarvel_visualizer::presentation {

class MainWindow;

class ExportHandler {
 public:
  // Takes "statistics_service" and "project_data_service" from the controller for its export
  // service; a missing one throws the container's error.
  ExportHandler(MainWindow& window, domain::QuarvelAggregate& quarvel_model, domain::ConfigAggregate& config_model,
                application::AppController& app_controller);

  // Each does nothing for no pages.
  void export_as_obj(const std::vector<std::string>& page_uids = {});
  void export_as_dxf(const std::vector<std::string>& page_uids = {});
  void export_as_fbx(const std::vector<std::string>& page_uids = {});
  void export_as_html(const std::vector<std::string>& page_uids = {});

  void _export_pages(const std::vector<std::string>& page_uids, const std::string& format_key);
  void _handle_export_preparation_error(const application::ExportDialogInfo& export_info);
  std::optional<std::string> _show_save_dialog(const application::ExportDialogInfo& export_info);
  void _execute_export(const application::ExportRequestDto& export_request);

  MainWindow& window;
  domain::QuarvelAggregate& quarvel_model;
  domain::ConfigAggregate& config_model;
  application::AppController& app_controller;
  application::ExportService export_service;
};

}  // namespace quarvel_visualizer::presentation
