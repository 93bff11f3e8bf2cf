// A scene of 1,000,000 triangles in 2,000 meshes: converted into scene records, then uploaded and
// drawn once through the viewer and its scene graph, against the same records uploaded and drawn
// by a bare loop of OpenGL calls, in the same window and the same run. Needs a display:
//   xvfb-run -a build/bin/bench_viewer
// BM_SceneGraphAgainstBareLoop alternates the two, frame by frame, so that the load of a shared
// machine falls on both alike; its counters are the medians and the scene graph's extra cost.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <cmath>
#include <cstdio>

#include "bench_stats.hpp"
#include "presentation/gui_helpers.hpp"
#include "qt_bench_main.hpp"
#include "wavy_patches.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qv = quarvel_visualizer::visualization;

using qv_bench::median;

namespace {

using namespace qv_bench;

// The meshes, and their scene records as the viewer's four lists.
struct Scene {
  std::vector<qv::MeshData> meshes;
  qv::MeshColors colors;
  // These four lists run in parallel: position i in each describes the same record, and
  // BareLoop::upload relies on that. The meshes and colors above stay as the untouched input that
  // BM_ConvertMeshes converts again.
  qp::CoordinateLists vertices, normals;
  qp::IndexLists indices;
  QVariantList entries;
};

// Built on the first call and shared by both benchmarks, so callers fetch it before their timed
// loop to keep the building out of the figures.
const Scene& scene() {
  static const Scene s = [] {
    Scene made;
    for (int i = 0; i < kMeshes; ++i) {
      made.meshes.push_back(patch(i));
      made.colors.insert_or_assign("mesh_" + std::to_string(i),
                                   qv::ResolvedColor{"#c08040", i % kTranslucentEvery == 0 ? 0.5 : 1.0});
    }
    // The loop holds a reference to a member of the returned temporary, which keeps the whole
    // result alive until the loop ends, so its lists can be moved out instead of copied.
    for (auto& g : qv::convert_meshes_to_geometries(made.meshes, made.colors, false).geometries) {
      made.vertices.push_back(std::move(g.vertices));
      made.normals.push_back(std::move(g.normals));
      made.indices.push_back(std::move(g.faces));
      made.entries.push_back(QVariantMap{{"color", QString::fromStdString(g.color)}, {"opacity", g.opacity}});
    }
    return made;
  }();
  return s;
}

qp::OpenGLMeshViewer& viewer() {
  // Kept through a pointer that is not deleted: a static widget object would be destroyed after
  // the QApplication, which is local to run_benchmarks_in_application. The first call must come
  // while that application exists.
  static qp::OpenGLMeshViewer* v = [] {
    auto* made = new qp::OpenGLMeshViewer;
    made->resize(800, 600);
    if (!qv_test::show_on_screen(*made, *made->_canvas)) std::fprintf(stderr, "no window on the display\n");
    return made;
  }();
  return *v;
}

// Replaces the viewer's scene and draws it: mesh building, upload, release of the old meshes and
// the frame, finished on the GPU.
void scene_graph_frame(qp::OpenGLMeshViewer& v, const Scene& s) {
  v.apply_mesh_data(s.vertices, s.normals, s.indices, s.entries);
  v._draw_frame();
  // OpenGL calls may return before the GPU has done the work. Waiting here puts that work inside
  // the caller's timer, and BareLoop::frame ends the same way.
  v._canvas->context()->extraFunctions()->glFinish();
}

// What the bare loop takes of the viewer's camera.
struct FrameView {
  int width;
  int height;
  QMatrix4x4 view_projection;
  QVector3D camera_position;
};

// The same lists into the same window with nothing between them and OpenGL: each mesh mapped
// to display axes and uploaded, opaque meshes drawn, then translucent ones blended.
class BareLoop {
 public:
  // Compiles shaders at once, so the context behind gl must already be current. Only a reference
  // is kept, so the functions object must outlive the loop, whose destructor still deletes buffers
  // through it.
  explicit BareLoop(QOpenGLExtraFunctions& gl) : gl_(gl) {
    // Locations 0, 1 and 2 are the numbers upload() passes to attribute(); change them together.
    program_.addShaderFromSourceCode(QOpenGLShader::Vertex, R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_projection;
out vec3 v_position; out vec3 v_normal; out vec4 v_color;
void main() { v_position = a_position; v_normal = a_normal; v_color = a_color;
  gl_Position = u_view_projection * vec4(a_position, 1.0); })");
    // Normals are turned towards the eye, so both sides of a surface are lit. A surface turned
    // away from the light gets 0.6 of its base color; one facing it squarely gets 0.6 + 1.2 = 1.8
    // times, plus the highlight.
    program_.addShaderFromSourceCode(QOpenGLShader::Fragment, R"(#version 330 core
in vec3 v_position; in vec3 v_normal; in vec4 v_color;
uniform vec3 u_camera_position; uniform vec3 u_light; uniform vec4 u_color; uniform bool u_vertex_colors;
out vec4 frag_color;
void main() {
  vec4 base = u_vertex_colors ? v_color : u_color;
  vec3 to_eye = normalize(u_camera_position - v_position);
  vec3 n = normalize(v_normal);
  if (dot(n, to_eye) < 0.0) n = -n;
  float lambert = max(dot(n, u_light), 0.0);
  float highlight = lambert > 0.0 ? pow(max(dot(n, normalize(u_light + to_eye)), 0.0), 30.0) : 0.0;
  frag_color = vec4(base.rgb * (0.6 + 1.2 * lambert) + vec3(0.286 * 1.2 * highlight), base.a);
})");
    program_.link();
  }
  ~BareLoop() { release(); }

  // Uploads everything anew on each call, because scene_graph_frame also replaces its whole scene
  // each time. On the first call there is nothing to release.
  void frame(const Scene& s, const FrameView& view) {
    release();
    for (std::size_t i = 0; i < s.vertices.size(); ++i) meshes_.push_back(upload(s, i));
    gl_.glViewport(0, 0, view.width, view.height);
    gl_.glEnable(GL_DEPTH_TEST);
    // glClear leaves the depth buffer alone while depth writes are masked, so the mask must be on
    // before the clear. The viewer draws in the same context, so no state is assumed here.
    gl_.glDepthMask(GL_TRUE);
    gl_.glDisable(GL_BLEND);
    gl_.glClearColor(0.2f, 0.3f, 0.6f, 1.0f);
    gl_.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program_.bind();
    program_.setUniformValue("u_view_projection", view.view_projection);
    program_.setUniformValue("u_camera_position", view.camera_position);
    program_.setUniformValue("u_light", QVector3D(500, 400, 800).normalized());
    for (const bool translucent_pass : {false, true}) {
      if (translucent_pass) {
        gl_.glEnable(GL_BLEND);
        gl_.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Translucent meshes are still tested against the opaque depths but write none of their
        // own, so they don't hide one another. They blend in list order, without sorting.
        gl_.glDepthMask(GL_FALSE);
      }
      for (const Uploaded& m : meshes_) {
        if (m.translucent != translucent_pass) continue;
        program_.setUniformValue("u_color", m.color);
        // Only translucent meshes have a color buffer at location 2; opaque ones must take
        // u_color.
        program_.setUniformValue("u_vertex_colors", m.translucent);
        gl_.glBindVertexArray(m.vao);
        gl_.glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
      }
    }
    // The viewer's next frame uses this context too, and a depth clear would do nothing if writes
    // stayed masked.
    gl_.glDepthMask(GL_TRUE);
    gl_.glBindVertexArray(0);
    gl_.glFinish();
  }

 private:
  struct Uploaded {
    GLuint vao = 0;
    // Positions, normals, vertex colors, indices. Slot 2 stays 0 for an opaque mesh, and
    // glDeleteBuffers ignores zeros, so release() can pass all four.
    GLuint buffers[4] = {};
    GLsizei count = 0;
    bool translucent = false;
    QVector4D color;
  };

  void release() {
    for (Uploaded& m : meshes_) {
      gl_.glDeleteBuffers(4, m.buffers);
      gl_.glDeleteVertexArrays(1, &m.vao);
    }
    meshes_.clear();
  }

  // Maps (x, y, z) to (x, z, -y), so (1, 2, 3) becomes (1, 3, -2). This is a pure rotation, so it
  // serves normals as well and keeps the triangle winding. The bound i + 2 < size also copes with
  // an empty list.
  static std::vector<float> display_floats(const std::vector<double>& model) {
    std::vector<float> out(model.size());
    for (std::size_t i = 0; i + 2 < model.size(); i += 3) {
      out[i] = float(model[i]);
      out[i + 1] = float(model[i + 2]);
      out[i + 2] = float(-model[i + 1]);
    }
    return out;
  }

  // Leaves the new buffer bound, which the callers need: attribute() reads the current array
  // buffer, and the bound vertex array records the index buffer.
  template <class T>
  GLuint buffer(GLenum target, const std::vector<T>& data) {
    GLuint name = 0;
    gl_.glGenBuffers(1, &name);
    gl_.glBindBuffer(target, name);
    gl_.glBufferData(target, GLsizeiptr(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
    return name;
  }

  void attribute(GLuint location, GLint size) {
    gl_.glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl_.glEnableVertexAttribArray(location);
  }

  Uploaded upload(const Scene& s, std::size_t i) {
    Uploaded m;
    const QVariantMap entry = s.entries[qsizetype(i)].toMap();
    const QColor rgb(entry["color"].toString());
    m.color = QVector4D(rgb.redF(), rgb.greenF(), rgb.blueF(), entry["opacity"].toFloat());
    // The viewer's own threshold decides the pass; an opacity equal to it counts as opaque.
    m.translucent = m.color[3] < qp::OpenGLMeshViewer::OPACITY_THRESHOLD;
    gl_.glGenVertexArrays(1, &m.vao);
    gl_.glBindVertexArray(m.vao);
    const std::vector<float> positions = display_floats(s.vertices[i]);
    m.buffers[0] = buffer(GL_ARRAY_BUFFER, positions);
    attribute(0, 3);
    m.buffers[1] = buffer(GL_ARRAY_BUFFER, display_floats(s.normals[i]));
    attribute(1, 3);
    if (m.translucent) {
      // One RGBA color per vertex: 12 position floats are 4 vertices and give 16 color floats.
      std::vector<float> colors;
      colors.reserve(positions.size() / 3 * 4);
      for (std::size_t v = 0; v < positions.size() / 3; ++v) {
        colors.insert(colors.end(), {m.color[0], m.color[1], m.color[2], m.color[3]});
      }
      m.buffers[2] = buffer(GL_ARRAY_BUFFER, colors);
      attribute(2, 4);
    }
    // Copied into 32-bit values to match the GL_UNSIGNED_INT in the draw call.
    const std::vector<std::uint32_t> indices(s.indices[i].begin(), s.indices[i].end());
    m.buffers[3] = buffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    // Unbound only after the index buffer is attached, so later bindings can't alter this mesh's
    // vertex array.
    gl_.glBindVertexArray(0);
    m.count = GLsizei(indices.size());
    return m;
  }

  QOpenGLExtraFunctions& gl_;
  QOpenGLShaderProgram program_;
  std::vector<Uploaded> meshes_;
};

// The bare loop sees the scene through the camera the viewer fitted to it.
FrameView fitted_view(qp::OpenGLMeshViewer& v, const Scene& s) {
  // The camera is read only after the scene has been applied and drawn once. This also gives the
  // viewer one untimed frame before sampling.
  v.apply_mesh_data(s.vertices, s.normals, s.indices, s.entries);
  v._draw_frame();
  return {v._canvas->width(), v._canvas->height(),
          v.camera->projection_matrix(100.0f, 1e5f) * v.camera->view_matrix(), v.camera->local_position};
}

void BM_ConvertMeshes(benchmark::State& state) {
  const Scene& s = scene();
  for (auto _ : state) benchmark::DoNotOptimize(qv::convert_meshes_to_geometries(s.meshes, s.colors, false));
}

void BM_SceneGraphAgainstBareLoop(benchmark::State& state) {
  const Scene& s = scene();
  auto& v = viewer();
  const FrameView view = fitted_view(v, s);
  // BareLoop's constructor compiles its shaders in this context, so it must be current first.
  v._canvas->makeCurrent();
  BareLoop bare(*v._canvas->context()->extraFunctions());
  std::vector<double> scene_graph_ms, bare_loop_ms;
  QElapsedTimer timer;
  // Each iteration holds both frames, so the time the library prints is their sum; the separate
  // costs appear only in the counters.
  for (auto _ : state) {
    timer.start();
    scene_graph_frame(v, s);
    scene_graph_ms.push_back(timer.nsecsElapsed() / 1e6);
    timer.start();
    bare.frame(s, view);
    bare_loop_ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  const double ours = median(scene_graph_ms), theirs = median(bare_loop_ms);
  state.counters["scene_graph_ms"] = ours;
  state.counters["bare_loop_ms"] = theirs;
  // With medians of 12 ms and 10 ms this gives 20; a negative value means the scene graph was
  // faster.
  state.counters["overhead_pct"] = (ours / theirs - 1.0) * 100.0;
  // The viewer outlives this benchmark, so the large scene is taken out of it here.
  v.clear_scene();
  v._draw_frame();
}

BENCHMARK(BM_ConvertMeshes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// The fixed count gives the medians 41 samples a side, whatever minimum time is asked for.
BENCHMARK(BM_SceneGraphAgainstBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);

}  // namespace

// The viewer is a widget, so the benchmarks must run inside the helper's QApplication rather than
// under a plain benchmark main.
int main(int argc, char** argv) {
  return qv_bench::run_benchmarks_in_application(argc, argv);
}
