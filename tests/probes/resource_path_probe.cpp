// Prints where the program finds its package root and its icon, so that a test can run it from
// an installed layout (a copy of this program beside a package folder, started through a link).
#include <cstdio>

#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"

int main() {
  namespace qp = quarvel_visualizer::presentation;
  std::printf("%s\n%s\n", qp::resource_path().toStdString().c_str(),
              qp::resource_path({"resources", "icon.ico"}).toStdString().c_str());
  return 0;
}
