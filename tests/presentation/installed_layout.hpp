#pragma once

// A temporary installed layout: a copy of the probe program as "install/app" beside the package
// folder "install/quarvel_visualizer" with an empty "resources" folder, for what only a program
// started from such a layout shows.

#include <filesystem>
#include <string>

#include "common/test_env.hpp"

namespace qv_test {

class InstalledLayout {
 public:
  InstalledLayout() {
    std::filesystem::create_directories(resources());
    std::filesystem::copy_file(build_dir() / "bin" / "installed_layout_probe", program());
  }

  std::filesystem::path program() const { return temp_ / "install" / "app"; }
  std::filesystem::path package() const { return temp_ / "install" / "quarvel_visualizer"; }
  std::filesystem::path resources() const { return package() / "resources"; }
  const std::filesystem::path& folder() const { return temp_.path(); }

  // Runs `executable` (the program, or a link to it) with `arguments` on Qt's offscreen platform.
  CommandResult run(const std::filesystem::path& executable, const std::string& arguments = "") const {
    return run_command("QT_QPA_PLATFORM=offscreen " + shell_quote(executable.string()) + " " + arguments);
  }

 private:
  TempDir temp_;
};

}  // namespace qv_test
