#pragma once

namespace quarvel_visualizer::visualization {

// An axis-aligned box around a scene; the default is the box of an empty scene.
struct Bounds {
  double xmin = -1000.0;
  double xmax = 1000.0;
  double ymin = -1000.0;
  double ymax = 1000.0;
  double zmin = -10.0;
  double zmax = 10.0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace quarvel_visualizer::visualization
