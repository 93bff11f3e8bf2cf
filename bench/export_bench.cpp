// The OBJ, FBX and DXF exports of the large bid against their floor: generating every mesh through
// the export pipeline (a format step that only generates and drops each mesh), then writing the
// file's bytes in 1 MiB pieces through the program's own file class. The goals are at most 2 x the
// floor for OBJ and 2.5 x for FBX and DXF. Each road runs in a child of its own (export_roads.hpp);
// "--rounds N" sets the number of rounds (5), whose medians the closing lines give.
#include <benchmark/benchmark.h>

#include "export_roads.hpp"
#include "large_bid.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/export_format.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qd = quarvel_visualizer::domain;
namespace fs = std::filesystem;

namespace {

constexpr const char* COLOR_MODE = "Solid";

using EntryFunction = bool (*)(const qd::BidConditions&, const qd::BidTakeoffs&, const std::string&,
                               const qvv::MeshExportOptions&);

struct Format {
  const char* name;
  EntryFunction entry;
  const char* file;
};
const Format FORMATS[] = {{"OBJ", qvv::export_as_obj, "bench.obj"},
                          {"FBX", qvv::export_as_fbx, "bench.fbx"},
                          {"DXF", qvv::export_as_dxf, "bench.dxf"}};

// The pipeline with a format step that only generates each mesh and drops it.
class GenerateOnlyExporter : public qvv::BaseExporter {
 protected:
  void _write_output(const std::string&, qvv::TakeoffsByGroup& takeoffs_by_group, qvv::MaterialsInfo&,
                     const qd::BidConditions&, std::string_view) override {
    for (const auto& [key, pairs] : takeoffs_by_group) {
      for (const auto& [takeoff, condition] : pairs)
        benchmark::DoNotOptimize(_generate_mesh_for_takeoff(*takeoff, *condition));
    }
  }
};

// The OBJ lines of the export, written by a plain fprintf loop (no material file): the side an
// estimator's own script would take, for bench/side_by_side.py. It writes beside the given OBJ
// file, naming that file's material file, so that its bytes can be compared with the export's.
class FprintfObjExporter : public qvv::BaseExporter {
 protected:
  void _write_output(const std::string& output_path, qvv::TakeoffsByGroup& takeoffs_by_group,
                     qvv::MaterialsInfo& materials_info, const qd::BidConditions&,
                     std::string_view) override {
    std::FILE* out = std::fopen((output_path + ".fprintf").c_str(), "w");
    if (!out) throw std::runtime_error("cannot write");
    std::fprintf(out, "# Created by QUARVEL Visualizer\nmtllib %s\n\n",
                 qvv::mtl_path_for(output_path).filename().c_str());
    std::size_t next = 1;
    for (const auto& [key, pairs] : takeoffs_by_group) {
      const qvv::ExportMaterial& material = materials_info.at(key);
      std::fprintf(out, "# %s\ng %s\nusemtl %s\n", qvv::single_line_text(material.original_name).c_str(),
                   material.material_name.c_str(), material.material_name.c_str());
      for (const auto& [takeoff, condition] : pairs) {
        const std::optional<qvv::MeshData> mesh = _generate_mesh_for_takeoff(*takeoff, *condition);
        if (!mesh || !*mesh) continue;
        for (const auto& [x, y, z] : mesh->vertices) std::fprintf(out, "v %f %f %f\n", x, z, -y);
        const bool keep = qvv::keeps_export_winding(qvv::export_mesh_type(*mesh));
        for (const auto& [i, j, k] : mesh->faces)
          std::fprintf(out, "f %zu %zu %zu\n", i + next, (keep ? j : k) + next, (keep ? k : j) + next);
        next += mesh->vertices.size();
      }
      std::fprintf(out, "\n");
    }
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write");
  }
};

std::string file_bytes;

std::vector<qv_bench::Road> roads() {
  std::vector<qv_bench::Road> list;
  for (const Format& format : FORMATS) {
    list.push_back({std::string("export:") + format.name, [](const fs::path&) { qv_bench::large_bid(); },
                    [entry = format.entry](const fs::path& file) {
                      const auto& bid = qv_bench::large_bid();
                      return entry(bid.conditions, bid.takeoffs, file.string(), {COLOR_MODE});
                    }});
    list.push_back({std::string("floor:") + format.name,
                    [](const fs::path& file) {
                      qv_bench::large_bid();
                      file_bytes = qv_bench::read_bytes(file);
                    },
                    [](const fs::path& file) {
                      const auto& bid = qv_bench::large_bid();
                      GenerateOnlyExporter generate;
                      if (!generate.export_(bid.conditions, bid.takeoffs, "unused", COLOR_MODE)) return false;
                      qv_bench::write_in_pieces(qv_bench::floor_path(file), file_bytes);
                      return true;
                    }});
  }
  list.push_back({"fprintf:OBJ", [](const fs::path&) { qv_bench::large_bid(); },
                  [](const fs::path& file) {
                    const auto& bid = qv_bench::large_bid();
                    FprintfObjExporter exporter;
                    return exporter.export_(bid.conditions, bid.takeoffs, file.string(), COLOR_MODE);
                  }});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<qv_bench::Pairing> pairs;
  for (const Format& format : FORMATS)
    pairs.push_back({format.name, std::string("export:") + format.name, std::string("floor:") + format.name,
                     format.file});
  const fs::path folder = fs::temp_directory_path() / ("qv_export_bench_" + std::to_string(::getpid()));
  return qv_bench::run_rounds(argc, argv, roads(), pairs, folder);
}
