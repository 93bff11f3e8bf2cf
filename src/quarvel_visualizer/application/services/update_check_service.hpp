#pragma once

#include <string_view>

namespace quarvel_visualizer::application {

class UpdateCheckService {
 public:
  // The version of the running program; the window's application id and the About text take
  // theirs from here.
  static constexpr std::string_view CURRENT_VERSION = "1.0.3";
};

}  // namespace quarvel_visualizer::application
