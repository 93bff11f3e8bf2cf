#pragma once

#include <functional>
#include <string>

#include "common/child_process.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace qv_test {

// An export run in a forked child under `limits`, so that a dropped user or a file size limit
// stays with it: "true" or "false" for what the export gave, then each error it logged, its
// message and its description on lines of their own.
inline std::string export_report_in_child(const std::function<bool()>& run_export,
                                          const ChildLimits& limits) {
  namespace qs = quarvel_visualizer::support;
  const ChildResult result = run_in_child(
      [&] {
        qs::LogCapture capture;
        std::string report = run_export() ? "true" : "false";
        for (const auto& record : capture.records()) {
          if (record.level == qs::LogLevel::ERROR)
            report += "\n" + record.message + "\n" + record.exception_text;
        }
        return report;
      },
      limits);
  return result.exited ? result.report : "child did not finish: " + result.report;
}

}  // namespace qv_test
