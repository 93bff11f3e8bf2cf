// Run from an installed layout (a copy of this program beside a package folder, perhaps started
// through a link), it prints what the program finds there: the package root and the icon's path,
// or with the argument "about" the About text and the warnings logged while reading it.
#include <QApplication>
#include <QTextBrowser>

#include <cstdio>
#include <cstring>
#include <memory>

#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"
#include "quarvel_visualizer/presentation/dialogs/about_dialog.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "about") != 0) {
    std::printf("%s\n%s\n", qp::resource_path().toStdString().c_str(),
                qp::resource_path({"resources", "icon.ico"}).toStdString().c_str());
    return 0;
  }
  QApplication app(argc, argv);
  const auto warnings = std::make_shared<qs::CapturingHandler>(qs::LogLevel::WARNING);
  qs::root_logger().add_handler(warnings);
  const qp::AboutDialog dialog;
  std::printf("%s\n", dialog.content_view->toPlainText().toStdString().c_str());
  for (const std::string& line : warnings->messages(qs::LogLevel::WARNING)) std::printf("%s\n", line.c_str());
  return 0;
}
