#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "quarvel_visualizer/presentation/scene_graph/objects.hpp"
#include "quarvel_visualizer/presentation/scene_graph/render_canvas.hpp"

class QEvent;
class QOpenGLContext;
class QOpenGLExtraFunctions;
class QOpenGLShaderProgram;

namespace quarvel_visualizer::presentation::scene_graph {

// Receives the canvas's mouse and wheel events: presses, double-clicks, releases, moves and wheel
// turns. A press that follows a click within the double-click interval comes as a double-click
// alone, with no press of its own.
class InputHandler {
 public:
  virtual ~InputHandler() = default;
  // True when the event changed the view, so that a frame is due. Runs inside an event filter,
  // where nothing may be thrown.
  virtual bool handle_event(const QEvent& event, QSize logical_size) noexcept = 0;
};

// Draws scenes into a canvas, lit by every ambient light and by the first directional light of
// the scene (the key light). The GPU copies of mesh buffers are made on the first frame that
// draws them (meshes may arrive before the canvas has a context). A copy that frame no longer
// draws is refilled with the data of a new one, or else released with the context current at
// the end of that frame; all go when the context goes or with the renderer. Meshes of opaque
// materials are drawn first, then those of transparent ones from far to near, blended, without
// writing depth. Positions that are not finite take no part in the clip planes.
class Renderer : public QObject {
  Q_OBJECT

 public:
  explicit Renderer(RenderCanvas& canvas);
  ~Renderer() override;

  // The canvas's size in logical pixels.
  QSize logical_size() const;
  // Registers `draw_function` as the canvas's frame callback and asks for a frame.
  void request_draw(std::function<void()> draw_function);
  // Draws one frame; does nothing while the canvas has no context yet. Throws when a mesh's
  // buffers do not fit together (Geometry::check) or a shader does not build.
  void render(const Scene& scene, const PerspectiveCamera& camera);
  // The handler lives as long as the renderer; its changes of the view ask for a frame.
  void add_event_handler(std::unique_ptr<InputHandler> handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct GpuGeometry;
  struct DrawItem;
  // Locations in the mesh shader.
  struct Uniforms {
    int view_projection = -1;
    int camera_position = -1;
    int ambient = -1;
    int light_direction = -1;
    int light_intensity = -1;
    int color = -1;
    int vertex_colors = -1;
    int has_normals = -1;
    int opacity = -1;
  };

  void attach_context(QOpenGLContext* context);
  void release_gpu_resources();
  // Moves the copies of geometries no longer drawn, or changed since, to `spare_`.
  void set_aside_stale(const std::vector<const Mesh*>& meshes);
  void release_spare(QOpenGLExtraFunctions& gl);
  GpuGeometry& upload(const Geometry& geometry, QOpenGLExtraFunctions& gl);
  void draw(const DrawItem& item, QOpenGLExtraFunctions& gl);

  QPointer<RenderCanvas> canvas_;
  std::vector<std::unique_ptr<InputHandler>> handlers_;
  QPointer<QOpenGLContext> context_;
  QMetaObject::Connection context_connection_;
  // The material uniforms last sent in the current frame.
  struct MaterialState {
    Rgba color;
    bool vertex_colors;
    bool has_normals;
    float opacity;
  };

  std::unique_ptr<QOpenGLShaderProgram> program_;
  Uniforms uniforms_;
  std::optional<MaterialState> material_state_;
  std::unordered_map<const Geometry*, GpuGeometry> gpu_;
  // Copies no mesh draws any more, kept during a frame for the uploads to refill.
  std::vector<GpuGeometry> spare_;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
