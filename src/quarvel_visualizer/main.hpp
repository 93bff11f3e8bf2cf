#pragma once

// The program's start, run and shutdown as one function, so that the start-up benchmark runs the
// very steps the executable runs.

#include <functional>

namespace quarvel_visualizer::presentation {
class MainWindow;
}

namespace quarvel_visualizer {

// Called with the shown window right before the event loop starts; for measurements only.
using WindowShownHook = std::function<void(presentation::MainWindow& window)>;

// Registers the application id, makes the QApplication, the container and the main window,
// shows it maximized and runs the event loop; then stops the workers within their bounds and
// destroys all of it in reverse order. Gives the loop's status, or 1 when start-up failed (the
// error on standard error, and in the log once it is set up). Never throws.
int run_application(int& argc, char** argv, const WindowShownHook& on_window_shown = nullptr);

}  // namespace quarvel_visualizer
