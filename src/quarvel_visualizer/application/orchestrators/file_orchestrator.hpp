#pragma once

// Unloads one database for the application controller: stops the realtime view, has the
// file-loading service unload the database, and announces it with FILE_UNLOADED, of which it is
// the only publisher. When the unload fails while a database stays current, monitoring is started
// again, so the scene goes on following commits to the database that is still shown.

#include <optional>
#include <string>

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

class FileOrchestrator {
 public:
  FileOrchestrator(ServiceContainer& container, IEventBus& event_bus, support::Logger& logger);

  // True when the database was unloaded and FILE_UNLOADED published. False, logged, when no
  // database is active (nothing else happens then), when the service reports a failure, or when
  // anything after that check raises (caught). Errors of the model look-up reach the caller.
  bool unload_file(const std::optional<std::string>& file_path = std::nullopt);

 private:
  void _resume_monitoring_if_still_loaded();

  ServiceContainer& container_;
  IEventBus& event_bus_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
