#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quarvel_visualizer/visualization/exporters/adapters/fbx_writer.hpp"
#include "quarvel_visualizer/visualization/exporters/base_exporter.hpp"

namespace quarvel_visualizer::visualization {

// Writes the meshes of one export into one FBX 7.4 ASCII file. The file's header counts the
// meshes, so each is generated twice: once to count it, once to write it.
class FBXExporter : public BaseExporter {
 public:
  // `clock` gives the file's creation stamp (the local time when not given).
  explicit FBXExporter(ClockReading clock = local_clock_reading) : fbx_writer(FBXMeshWriter(clock)) {}

  std::optional<FBXMeshWriter> fbx_writer;

 protected:
  void _write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                     MaterialsInfo& materials_info, const domain::BidConditions& bid_conditions,
                     std::string_view color_mode) override;
};

// Exports the takeoffs as FBX through a new exporter; true when the file was written. Failures are
// logged by the pipeline and give false; when every takeoff it could draw was left out it throws
// NothingLeftToDraw and writes nothing. It throws nothing else.
bool export_as_fbx(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                   const std::string& output_path, const MeshExportOptions& options = {});

}  // namespace quarvel_visualizer::visualization
