#include "quarvel_visualizer/config/di_config.hpp"

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/infrastructure/app_paths.hpp"
#include "quarvel_visualizer/infrastructure/logging/logger_factory.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"

namespace quarvel_visualizer::config {

std::unique_ptr<application::ServiceContainer> configure_application(
    const std::optional<std::filesystem::path>& log_dir) {
  auto container = std::make_unique<application::ServiceContainer>();
  infrastructure::LoggerFactory::configure(log_dir ? *log_dir : infrastructure::get_app_data_dir());
  support::Logger& logger = infrastructure::LoggerFactory::get_logger("quarvel_visualizer");
  // Loggers live as long as the process: the container only refers to this one.
  container->register_instance("logger", std::shared_ptr<support::Logger>(&logger, [](support::Logger*) {}));
  // The domain reaches its default project repository through this hook.
  infrastructure::install_default_project_repository_factory();
  application::AppControllerBuilder(*container, logger).build();
  return container;
}

}  // namespace quarvel_visualizer::config
