#include "quarvel_visualizer/main.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/services/update_check_service.hpp"
#include "quarvel_visualizer/config/di_config.hpp"
#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"
#include "quarvel_visualizer/infrastructure/logging/logger_factory.hpp"
#include "quarvel_visualizer/infrastructure/monitoring/transaction_monitor.hpp"
#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/plotly_renderer.hpp"

namespace quarvel_visualizer {

namespace {

constexpr std::string_view LOG_STARTUP_FAILED = "Start-up failed: %s";
constexpr std::string_view LOG_UPDATE_CHECK_RUNNING = "The update check still runs after %d ms; ending the process";
constexpr std::string_view APPLICATION_LOGGER = "quarvel_visualizer";
// How long the shutdown waits for an update check that is still asking the web service.
constexpr std::chrono::milliseconds UPDATE_CHECK_WAIT{2000};

void report_startup_failure(const std::string& error) noexcept {
  try {
    std::fprintf(stderr, "Start-up failed: %s\n", error.c_str());
    std::fflush(stderr);
    if (infrastructure::LoggerFactory::is_configured()) {
      infrastructure::LoggerFactory::get_logger(APPLICATION_LOGGER).error(LOG_STARTUP_FAILED, error);
    }
  } catch (...) {
    // Nothing is left to report with.
  }
}

// Qt answers a platform that cannot be opened (no display, say) with a fatal message and abort().
// While the application object is made, Qt's messages are held here: a fatal one ends start-up
// like any other failure, with one line, and the others are passed on once the object exists.
class HeldStartUpMessages {
 public:
  HeldStartUpMessages() : previous_(qInstallMessageHandler(&hold)) {}
  ~HeldStartUpMessages() {
    qInstallMessageHandler(previous_);
    std::vector<Message> messages;
    {
      const std::lock_guard lock(mutex_);
      messages.swap(held_);
    }
    for (const Message& message : messages) {
      const QMessageLogContext context(c_text(message.file), message.line, c_text(message.function),
                                       c_text(message.category));
      qt_message_output(message.type, context, message.text);
    }
  }
  HeldStartUpMessages(const HeldStartUpMessages&) = delete;
  HeldStartUpMessages& operator=(const HeldStartUpMessages&) = delete;

 private:
  // The context's texts, kept beyond the call; a missing one stays missing.
  using Text = std::optional<std::string>;
  static Text kept(const char* text) { return text ? Text(text) : std::nullopt; }
  static const char* c_text(const Text& text) { return text ? text->c_str() : nullptr; }

  struct Message {
    QtMsgType type;
    Text file;
    int line;
    Text function;
    Text category;
    QString text;
  };

  static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
      report_startup_failure("no display could be opened");
      std::_Exit(1);
    }
    const std::lock_guard lock(mutex_);
    held_.push_back({type, kept(context.file), context.line, kept(context.function), kept(context.category), text});
  }

  QtMessageHandler previous_;
  static inline std::mutex mutex_;
  static inline std::vector<Message> held_;
};

// The pieces that need the presentation layer, which the lower layers reach through hooks.
void install_presentation_hooks() {
  infrastructure::set_window_icon_hook(&presentation::set_window_icon);
  visualization::set_browser_opener([](const std::filesystem::path& absolute_path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(absolute_path.string())));
  });
}

int run(int& argc, char** argv, const WindowShownHook& on_window_shown) {
  presentation::register_app_id();
  std::optional<HeldStartUpMessages> held_messages(std::in_place);
  QApplication app(argc, argv);
  held_messages.reset();
  std::unique_ptr<application::ServiceContainer> container;
  std::unique_ptr<presentation::MainWindow> window;
  try {
    container = config::configure_application();
    container->get<support::Logger>("logger")->info("Application initialized");
    const auto app_controller = container->get<application::AppController>("app_controller");
    install_presentation_hooks();
    window = std::make_unique<presentation::MainWindow>(*app_controller);
  } catch (const std::exception& error) {
    report_startup_failure(error.what());
    return 1;
  }
  window->showMaximized();
  if (on_window_shown) on_window_shown(*window);
  const int status = QApplication::exec();

  // The window's close handling has stopped and joined the monitor's and the visualization
  // workers. Only the update check may still be waiting for the web service: it is cut off, and
  // the service it holds outlives the container until its thread ends.
  container->get<infrastructure::VersionApiClient>("version_api_client")->cancel();
  const std::shared_ptr<presentation::MainWindow::UpdateCheckThread> update_check = window->update_check_thread;
  window.reset();
  container.reset();
  if (update_check && !update_check->join_for(UPDATE_CHECK_WAIT)) {
    infrastructure::LoggerFactory::get_logger(APPLICATION_LOGGER)
        .error(LOG_UPDATE_CHECK_RUNNING, UPDATE_CHECK_WAIT.count());
    // Every record is flushed as it is written; the worker must not run against freed objects.
    std::_Exit(status);
  }
  return status;
}

}  // namespace

int run_application(int& argc, char** argv, const WindowShownHook& on_window_shown) {
  try {
    return run(argc, argv, on_window_shown);
  } catch (const std::exception& error) {
    report_startup_failure(error.what());
  } catch (...) {
    report_startup_failure("unknown error");
  }
  return 1;
}

}  // namespace quarvel_visualizer

#ifndef QV_ENTRY_WITHOUT_MAIN
int main(int argc, char* argv[]) { return quarvel_visualizer::run_application(argc, argv); }
#endif
