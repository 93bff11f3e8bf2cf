/*
 * Draws a scene of meshes into a canvas with one shader program and keeps the GPU copies of their
 * geometries from frame to frame. render() makes the context current, calls attach_context() when
 * that context is new, has set_aside_stale() move outdated copies from gpu_ to spare_, and then
 * lets upload() find, refill or make a copy for each mesh. That order matters, because upload()
 * trusts whatever it finds in gpu_. Input takes a separate path: eventFilter() hands mouse and
 * wheel events to the handlers and asks the canvas for a frame when one of them reports a change.
 */
#include "quarvel_visualizer/presentation/scene_graph/renderer.hpp"

#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace quarvel_visualizer::presentation::scene_graph {

namespace {

// These three numbers repeat the layout(location = n) values in VERTEX_SHADER; changed on one side
// only, an attribute would read another one's data.
constexpr GLuint POSITION_LOCATION = 0;
constexpr GLuint NORMAL_LOCATION = 1;
constexpr GLuint COLOR_LOCATION = 2;

// There is no model matrix: positions are taken as world coordinates, so moving a mesh means
// changing its position buffer.
constexpr const char* VERTEX_SHADER = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_projection;
out vec3 v_position;
out vec3 v_normal;
out vec4 v_color;
void main() {
  v_position = a_position;
  v_normal = a_normal;
  v_color = a_color;
  gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

// Blinn-Phong shading with one directional light, whose direction must arrive with unit length.
// With ambient 0.4, intensity 0.6 and the light 60 degrees off the normal, lambert is 0.5 and the
// base colour is scaled by 0.4 + 0.6 * 0.5 = 0.7. The highlight is added on top, independent of
// the base colour.
constexpr const char* FRAGMENT_SHADER = R"(#version 330 core
const float SHININESS = 30.0;
const vec3 SPECULAR = vec3(0.286);
in vec3 v_position;
in vec3 v_normal;
in vec4 v_color;
uniform vec3 u_camera_position;
uniform float u_ambient;
uniform vec3 u_light_direction;
uniform float u_light_intensity;
uniform vec4 u_color;
uniform bool u_vertex_colors;
uniform bool u_has_normals;
uniform float u_opacity;
out vec4 frag_color;
void main() {
  vec4 base = u_vertex_colors ? v_color : u_color;
  vec3 to_eye = normalize(u_camera_position - v_position);
  // Without normals every point is shaded as if it faced the eye.
  vec3 n = u_has_normals ? normalize(v_normal) : to_eye;
  // Surfaces are lit on whichever side is seen.
  if (dot(n, to_eye) < 0.0) n = -n;
  float lambert = max(dot(n, u_light_direction), 0.0);
  float highlight = lambert > 0.0 ? pow(max(dot(n, normalize(u_light_direction + to_eye)), 0.0), SHININESS) : 0.0;
  vec3 rgb = base.rgb * (u_ambient + u_light_intensity * lambert) + u_light_intensity * highlight * SPECULAR;
  frag_color = vec4(rgb, base.a * u_opacity);
}
)";

// The lights of one frame: every ambient light, and the first directional light as the key light.
struct Lighting {
  float ambient = 0.0f;
  QVector3D key_direction{0.0f, 0.0f, 1.0f};  // towards the light
  // Stays 0 when no directional light qualifies, which cancels both the diffuse part and the
  // highlight in the shader.
  float key_intensity = 0.0f;
};

Lighting collect_lights(const Scene& scene) {
  Lighting lighting;
  bool have_key = false;
  for (const auto& child : scene.children()) {
    if (const auto* ambient = dynamic_cast<const AmbientLight*>(child.get())) {
      lighting.ambient += ambient->intensity;
    } else if (const auto* light = dynamic_cast<const DirectionalLight*>(child.get())) {
      // A light at the origin has no direction to normalise; it is passed over without setting
      // have_key, so a later light can still become the key light.
      if (have_key || light->local_position.isNull()) continue;
      have_key = true;
      lighting.key_direction = light->local_position.normalized();
      lighting.key_intensity = light->intensity;
    }
  }
  return lighting;
}

// The first Background among the direct children wins; a scene without one is cleared to opaque
// black.
Rgba background_color(const Scene& scene) {
  for (const auto& child : scene.children()) {
    if (const auto* background = dynamic_cast<const Background*>(child.get()))
      return background->material.color;
  }
  return {0.0f, 0.0f, 0.0f, 1.0f};
}

// Fills the buffer `name` (made when 0) with `data`.
template <class T>
void fill_buffer(QOpenGLExtraFunctions& gl, GLenum target, std::span<const T> data, GLuint& name) {
  if (name == 0) gl.glGenBuffers(1, &name);
  gl.glBindBuffer(target, name);
  // glBufferData replaces the whole store, so a reused buffer name can take data of any other
  // size.
  gl.glBufferData(target, static_cast<GLsizeiptr>(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
}

// Points the attribute of the bound vertex array at `buffer`'s copy in `name`; without a buffer
// the attribute is switched off and its buffer deleted.
void set_attribute(QOpenGLExtraFunctions& gl, GLuint location, const FloatBuffer* buffer, GLuint& name) {
  if (!buffer) {
    gl.glDisableVertexAttribArray(location);
    // GL ignores the name 0 here, so a fresh copy that never had this buffer passes through as
    // well as a refilled one that did.
    gl.glDeleteBuffers(1, &name);
    name = 0;
    return;
  }
  // The buffer has to be bound before the next call, since glVertexAttribPointer records whichever
  // buffer is bound to GL_ARRAY_BUFFER at that moment.
  fill_buffer(gl, GL_ARRAY_BUFFER, buffer->data(), name);
  gl.glVertexAttribPointer(location, static_cast<GLint>(buffer->columns()), GL_FLOAT, GL_FALSE, 0, nullptr);
  gl.glEnableVertexAttribArray(location);
}

}  // namespace

// Plain GL names without a destructor: copying the struct copies the names, not the buffers. Just
// one holder may therefore release them, and it must do so with their context current.
struct Renderer::GpuGeometry {
  GLuint vao = 0;
  std::array<GLuint, 4> buffers{};  // positions, indices, normals, colours
  // The geometry's revisions at the time of the upload, compared by set_aside_stale() to notice
  // changed data.
  std::array<std::uint64_t, 4> revisions{};
  GLsizei index_count = 0;
  bool has_normals = false;
  bool has_colors = false;
  std::optional<Box> box;

  void release(QOpenGLExtraFunctions& gl) {
    gl.glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    gl.glDeleteVertexArrays(1, &vao);
    buffers = {};
    vao = 0;
  }
};

// Borrows its pointers for the length of one frame. The `gpu` pointer stays good while later
// meshes are uploaded, because std::unordered_map does not move its elements when it grows.
struct Renderer::DrawItem {
  const PhongMaterial* material;
  const GpuGeometry* gpu;
  // From the camera to the centre of the geometry's box; the sort key for translucent items.
  float distance;
};

Renderer::Renderer(RenderCanvas& canvas) : canvas_(&canvas) {
  canvas.installEventFilter(this);
}

// Does nothing more when the context went first, since context_ is null by then.
Renderer::~Renderer() {
  release_gpu_resources();
}

// Once the canvas is gone this is a default QSize, which Qt counts as invalid (-1 by -1).
QSize Renderer::logical_size() const {
  return canvas_ ? canvas_->size() : QSize();
}

void Renderer::request_draw(std::function<void()> draw_function) {
  if (canvas_) canvas_->request_draw(std::move(draw_function));
}

void Renderer::add_event_handler(std::unique_ptr<InputHandler> handler) {
  handlers_.push_back(std::move(handler));
}

// Watches without consuming: the base class returns false, so the canvas still gets the event
// itself.
bool Renderer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
      bool changed = false;
      // The call stands to the left of ||, so every handler sees the event even after an earlier
      // one has reported a change.
      for (const auto& handler : handlers_)
        changed = handler->handle_event(*event, logical_size()) || changed;
      if (changed && canvas_) canvas_->request_draw();
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void Renderer::attach_context(QOpenGLContext* context) {
  // Whatever an earlier context held went with it.
  QObject::disconnect(context_connection_);
  // The names are dropped without GL delete calls, because they mean nothing in the new context
  // and could match objects that live there.
  gpu_.clear();
  spare_.clear();
  program_.reset();
  context_ = context;
  // The context goes when the canvas moves to another window or is destroyed; the buffers are
  // uploaded again into the next one.
  context_connection_ = connect(
      context, &QOpenGLContext::aboutToBeDestroyed, this, [this] { release_gpu_resources(); },
      Qt::DirectConnection);
  auto program = std::make_unique<QOpenGLShaderProgram>();
  if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, VERTEX_SHADER) ||
      !program->addShaderFromSourceCode(QOpenGLShader::Fragment, FRAGMENT_SHADER) || !program->link()) {
    throw std::runtime_error("The mesh shader does not build: " + program->log().toStdString());
  }
  program_ = std::move(program);
  // Locations belong to this linked program and must be read again for each new one. A uniform the
  // linker dropped gives -1, which is ignored when set.
  uniforms_ =
      Uniforms{program_->uniformLocation("u_view_projection"), program_->uniformLocation("u_camera_position"),
               program_->uniformLocation("u_ambient"),         program_->uniformLocation("u_light_direction"),
               program_->uniformLocation("u_light_intensity"), program_->uniformLocation("u_color"),
               program_->uniformLocation("u_vertex_colors"),   program_->uniformLocation("u_has_normals"),
               program_->uniformLocation("u_opacity")};
}

// Runs from the destructor and from the context's aboutToBeDestroyed signal. Whichever comes first
// sets context_ to null, and the other returns at once.
void Renderer::release_gpu_resources() {
  if (!context_) return;
  QObject::disconnect(context_connection_);
  if (canvas_) canvas_->makeCurrent();
  auto& gl = *context_->extraFunctions();
  for (auto& entry : gpu_) entry.second.release(gl);
  gpu_.clear();
  release_spare(gl);
  // Destroying the program deletes GL objects too, so it comes before doneCurrent().
  program_.reset();
  if (canvas_) canvas_->doneCurrent();
  context_ = nullptr;
}

// Returns a reference into gpu_ that holds until the entry is erased. Needs the context current
// and set_aside_stale() run for this frame.
Renderer::GpuGeometry& Renderer::upload(const Geometry& geometry, QOpenGLExtraFunctions& gl) {
  // set_aside_stale has taken away every copy whose data changed.
  if (const auto found = gpu_.find(&geometry); found != gpu_.end()) return found->second;

  // Read before a copy is taken from spare_ or made, so that an exception at this point leaves no
  // GL object without a holder.
  const Geometry::Extents& extents = geometry.extents();
  // A copy set aside takes the new data in its own vertex array and buffers: the memory its old
  // data leaves is taken again at once, and no GL objects are made.
  GpuGeometry gpu;
  if (!spare_.empty()) {
    // Taken out of spare_ at once, or release_spare() would delete buffers that are in use again.
    // With two spare copies and three new geometries, two are refilled and the third gets a new
    // vertex array.
    gpu = spare_.back();
    spare_.pop_back();
  } else {
    gl.glGenVertexArrays(1, &gpu.vao);
  }
  gl.glBindVertexArray(gpu.vao);
  set_attribute(gl, POSITION_LOCATION, geometry.positions.get(), gpu.buffers[0]);
  set_attribute(gl, NORMAL_LOCATION, geometry.normals.get(), gpu.buffers[2]);
  set_attribute(gl, COLOR_LOCATION, geometry.colors.get(), gpu.buffers[3]);
  // The element buffer binding is part of the vertex array's state.
  fill_buffer(gl, GL_ELEMENT_ARRAY_BUFFER, geometry.indices->data(), gpu.buffers[1]);
  // Unbound so that a later element buffer binding cannot change this vertex array.
  gl.glBindVertexArray(0);
  gpu.has_normals = geometry.normals != nullptr;
  gpu.has_colors = geometry.colors != nullptr;
  gpu.index_count = static_cast<GLsizei>(geometry.indices->data().size());
  gpu.box = extents.box;
  gpu.revisions = geometry.revisions();
  return gpu_.emplace(&geometry, gpu).first->second;
}

// Expects the program bound and material_state_ emptied at the start of the frame. Ten meshes in a
// row with equal settings send the four uniforms once and then cost a bind and a draw call each.
void Renderer::draw(const DrawItem& item, QOpenGLExtraFunctions& gl) {
  const PhongMaterial& material = *item.material;
  // Neighbouring meshes mostly share their material settings; unchanged ones are not sent again.
  const MaterialState state{material.color, material.color_mode == ColorMode::vertex && item.gpu->has_colors,
                            item.gpu->has_normals, material.opacity};
  const bool first = !material_state_.has_value();
  if (first || material_state_->color != state.color) {
    program_->setUniformValue(uniforms_.color, state.color[0], state.color[1], state.color[2],
                              state.color[3]);
  }
  // A material that asks for vertex colours falls back to its own colour when the geometry has
  // none.
  if (first || material_state_->vertex_colors != state.vertex_colors) {
    program_->setUniformValue(uniforms_.vertex_colors, state.vertex_colors);
  }
  if (first || material_state_->has_normals != state.has_normals) {
    program_->setUniformValue(uniforms_.has_normals, state.has_normals);
  }
  if (first || material_state_->opacity != state.opacity)
    program_->setUniformValue(uniforms_.opacity, state.opacity);
  material_state_ = state;
  gl.glBindVertexArray(item.gpu->vao);
  gl.glDrawElements(GL_TRIANGLES, item.gpu->index_count, GL_UNSIGNED_INT, nullptr);
}

void Renderer::set_aside_stale(const std::vector<const Mesh*>& meshes) {
  std::unordered_map<const Geometry*, std::array<std::uint64_t, 4>> drawn;
  drawn.reserve(meshes.size());
  // Meshes that share a geometry make one entry, as emplace keeps the first.
  for (const Mesh* mesh : meshes) drawn.emplace(mesh->geometry.get(), mesh->geometry->revisions());
  for (auto it = gpu_.begin(); it != gpu_.end();) {
    // A new geometry may live where a released one did: the revisions tell them apart.
    const auto found = drawn.find(it->first);
    // Both tests are needed. A copy with revisions {2, 1, 0, 0} whose geometry now reports {3, 1,
    // 0, 0} is set aside and uploaded anew, although its address is still drawn.
    if (found != drawn.end() && found->second == it->second.revisions) {
      ++it;
      continue;
    }
    spare_.push_back(it->second);
    it = gpu_.erase(it);
  }
}

// Needs the context current.
void Renderer::release_spare(QOpenGLExtraFunctions& gl) {
  for (GpuGeometry& gpu : spare_) gpu.release(gl);
  spare_.clear();
}

void Renderer::render(const Scene& scene, const PerspectiveCamera& camera) {
  if (!canvas_ || !canvas_->isValid()) return;
  canvas_->makeCurrent();
  // Another context than last time means that none of the stored GL names can be used.
  if (canvas_->context() != context_) attach_context(canvas_->context());
  auto& gl = *context_->extraFunctions();

  // The viewport counts device pixels while the widget's size is logical: 800 by 600 at a ratio of
  // 1.5 becomes 1200 by 900.
  const qreal ratio = canvas_->devicePixelRatioF();
  gl.glViewport(0, 0, static_cast<GLsizei>(canvas_->width() * ratio),
                static_cast<GLsizei>(canvas_->height() * ratio));
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDepthFunc(GL_LESS);
  // Must be on before glClear, which leaves the depth buffer untouched while depth writes are
  // masked.
  gl.glDepthMask(GL_TRUE);
  gl.glDisable(GL_BLEND);
  // Both sides of a surface are drawn, to match the shader, which turns the normal towards the
  // eye.
  gl.glDisable(GL_CULL_FACE);
  const Rgba clear = background_color(scene);
  gl.glClearColor(clear[0], clear[1], clear[2], clear[3]);
  gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Filtered once here; the steps below dereference geometry and material without asking again.
  std::vector<const Mesh*> meshes;
  for (const auto& child : scene.children()) {
    const auto* mesh = dynamic_cast<const Mesh*>(child.get());
    if (mesh && mesh->geometry && mesh->material) meshes.push_back(mesh);
  }
  set_aside_stale(meshes);
  // What no new copy took is released even when an upload fails.
  const auto release_rest = qScopeGuard([this, &gl] { release_spare(gl); });

  std::vector<DrawItem> opaque;
  std::vector<DrawItem> translucent;
  std::optional<Box> drawn_box;
  for (const Mesh* mesh : meshes) {
    const GpuGeometry& gpu = upload(*mesh->geometry, gl);
    // Without one finite position nothing of the mesh can be seen.
    if (gpu.index_count == 0 || !gpu.box) continue;
    if (drawn_box) {
      drawn_box->extend(*gpu.box);
    } else {
      drawn_box = gpu.box;
    }
    const PhongMaterial& material = *mesh->material;
    const DrawItem item{&material, &gpu, (gpu.box->centre() - camera.local_position).length()};
    (material.transparent ? translucent : opaque).push_back(item);
  }

  if (drawn_box) {
    // Clip planes close around the scene keep the depth buffer precise at any zoom.
    const float distance = (drawn_box->centre() - camera.local_position).length();
    const float radius = drawn_box->radius();
    // At distance 10 and radius 2 the far plane is 12 * 1.01 + 0.001 = 12.121 and the near plane 8
    // * 0.99 = 7.92. With the camera inside the sphere, say at distance 1, the second would be
    // negative; the floor of a ten-thousandth of the far plane, about 0.0003, keeps it positive,
    // as a perspective projection requires.
    const float far_plane = (distance + radius) * 1.01f + 1e-3f;
    const float near_plane = std::max((distance - radius) * 0.99f, far_plane * 1e-4f);
    const Lighting lighting = collect_lights(scene);
    program_->bind();
    program_->setUniformValue(uniforms_.view_projection,
                              camera.projection_matrix(near_plane, far_plane) * camera.view_matrix());
    program_->setUniformValue(uniforms_.camera_position, camera.local_position);
    program_->setUniformValue(uniforms_.ambient, lighting.ambient);
    program_->setUniformValue(uniforms_.light_direction, lighting.key_direction);
    program_->setUniformValue(uniforms_.light_intensity, lighting.key_intensity);
    // Emptied for each frame so that the first draw sends all material uniforms.
    material_state_.reset();

    for (const DrawItem& item : opaque) draw(item, gl);
    // Blending depends on order, so the farthest goes first. Equal distances keep their scene
    // order, which stops such meshes from swapping between frames.
    std::stable_sort(translucent.begin(), translucent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
    gl.glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque background stays opaque: 0.5 over 1.0 gives 0.5
    // + 1.0 * 0.5 = 1.0, where the colour factors would give 0.75 and let the canvas itself turn
    // see-through.
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Translucent surfaces are still hidden by opaque ones, but do not hide each other.
    gl.glDepthMask(GL_FALSE);
    for (const DrawItem& item : translucent) draw(item, gl);
    gl.glDepthMask(GL_TRUE);
    gl.glDisable(GL_BLEND);
    gl.glBindVertexArray(0);
    program_->release();
  }
}

}  // namespace quarvel_visualizer::presentation::scene_graph
