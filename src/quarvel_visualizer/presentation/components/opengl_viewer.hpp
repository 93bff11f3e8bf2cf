#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quarvel_visualizer/presentation/scene_graph/buffer_memory.hpp"
#include "quarvel_visualizer/presentation/scene_graph/objects.hpp"
#include "quarvel_visualizer/presentation/scene_graph/render_canvas.hpp"
#include "quarvel_visualizer/presentation/scene_graph/renderer.hpp"

class QCloseEvent;
class QEvent;

namespace quarvel_visualizer::presentation {

// r, g, b and the opacity a, each within [0, 1].
using ColorTuple = std::array<double, 4>;

// One flat list per mesh: three numbers per vertex, or three vertex numbers per triangle.
using CoordinateLists = std::vector<std::vector<double>>;
using IndexLists = std::vector<std::vector<std::int64_t>>;
// The same lists as views into numbers that the caller keeps for the call.
using CoordinateViews = std::vector<std::span<const double>>;
using IndexViews = std::vector<std::span<const std::int64_t>>;

// The colour of one mesh from a loose colour entry: a map with "color" and "opacity", a list of
// (colour, opacity), a colour text, or anything else for the grey default. Colours are "#rrggbb"
// texts, "rgb(...)" / "rgba(...)" texts, or lists of three numbers on the 0-1 or 0-255 scale.
// Throws when a recognised form holds something that is not a number or hexadecimal.
ColorTuple _normalize_color_value(const QVariant& color_entry);
// Six hexadecimal digits after any leading "#"; a text of another length gives (0.5, 0.5, 0.5).
std::array<double, 3> _parse_hex_color(const QString& color);
// The numbers between the first "(" and the last ")": r, g, b and an optional alpha.
ColorTuple _parse_rgba_string(const QString& color);

// The 3D view of the takeoff meshes: a lit scene on an OpenGL canvas, navigated with the mouse,
// on the window colour of the palette. The fields are the viewer's state as the mesh feed, the
// clean-up and the tests see it.
class OpenGLMeshViewer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int MAX_FPS = 60;
  // Meshes at or above this alpha are drawn opaque.
  static constexpr double OPACITY_THRESHOLD = 0.999;

  explicit OpenGLMeshViewer(QWidget* parent = nullptr);

  // Components are clamped into [0, 1], never scaled; fewer than three values change nothing.
  void set_background_color(const QColor& color);
  void set_background_color(const std::vector<double>& color);
  // Removes every mesh; the next scene with meshes fits the camera again.
  void clear_scene();
  // Releases the meshes and drops the renderer, scene, camera and background; runs once.
  void cleanup();

  // Replaces every mesh by those of the lists, walked in step to the end of the shortest. The
  // camera is fitted to the first scene with a finite position after the viewer was empty;
  // positions that are not finite are drawn as the GPU draws them but never framed. Throws for
  // lists that do not hold whole vertices or triangles, indices outside the vertex list or a bad
  // colour, having checked every entry before touching anything: the viewer stays as it was.
  void set_mesh_views(const CoordinateViews& vertices_list, const CoordinateViews& normals_list,
                      const IndexViews& indices_list, const QVariantList& colors);
  void set_mesh_data(const CoordinateLists& vertices_list, const CoordinateLists& normals_list,
                     const IndexLists& indices_list, const QVariantList& colors);
  // set_mesh_views for a caller that keeps the numbers during the call (the UI coordination);
  // what it throws is logged and goes no further. Never for queued calls: the views would dangle.
  void apply_mesh_views(const CoordinateViews& vertices_list, const CoordinateViews& normals_list,
                        const IndexViews& indices_list, const QVariantList& colors);

  // Positions and triangles in model coordinates (third axis up) become a mesh in display
  // coordinates; none for an empty coordinate or index list.
  std::shared_ptr<scene_graph::Mesh> _create_mesh(std::span<const double> vertices,
                                                  std::span<const double> normals,
                                                  std::span<const std::int64_t> indices,
                                                  const ColorTuple& color);
  // Rows (x, y, z) of a flat coordinate list become 32-bit rows (x, z, -y) with `invert_y`,
  // (x, z, y) without, in a new array.
  static std::vector<float> _swap_axes(const std::vector<double>& array, bool invert_y = false);

  void _request_draw();
  void _draw_frame();
  void _apply_palette_background();
  void _remove_meshes(bool reset_camera = false);
  static void _destroy_mesh(const std::shared_ptr<scene_graph::Mesh>& mesh) noexcept;

  scene_graph::RenderCanvas* _canvas = nullptr;
  std::unique_ptr<scene_graph::Renderer> renderer;
  std::unique_ptr<scene_graph::Scene> scene;
  ColorTuple background_color{0.08, 0.08, 0.08, 1.0};
  std::shared_ptr<scene_graph::Background> background;
  double fov = 45.0;
  std::shared_ptr<scene_graph::PerspectiveCamera> camera;
  // Null after clean-up.
  std::optional<std::vector<std::shared_ptr<scene_graph::Mesh>>> _opaque_meshes;
  std::optional<std::vector<std::shared_ptr<scene_graph::Mesh>>> _transparent_meshes;
  bool _camera_initialized = false;
  bool _draw_scheduled = false;
  bool _is_cleaned_up = false;

 public slots:
  // set_mesh_data for queued signals; what it throws is logged and goes no further.
  void apply_mesh_data(const CoordinateLists& vertices_list, const CoordinateLists& normals_list,
                       const IndexLists& indices_list, const QVariantList& colors);

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void store_background_color(const ColorTuple& color);

  // Where the meshes keep their numbers.
  scene_graph::BufferMemory buffer_memory_;
};

}  // namespace quarvel_visualizer::presentation
