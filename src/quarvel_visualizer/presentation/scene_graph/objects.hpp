#pragma once

#include <QMatrix4x4>
#include <QVector3D>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// A small scene graph drawn with OpenGL: the objects the 3D viewer builds its scene from.
namespace quarvel_visualizer::presentation::scene_graph {

using Rgba = std::array<float, 4>;

// Rows of `columns` numbers, uploaded to the GPU as they are. Every change of the data gets a
// revision no other buffer ever had, so the renderer can tell a changed buffer from the one it
// uploaded.
template <class T>
class Buffer {
 public:
  // Throws std::invalid_argument when the data does not fill whole rows.
  Buffer(std::vector<T> data, std::size_t columns);

  const std::vector<T>& data() const { return data_; }
  std::size_t columns() const { return columns_; }
  std::size_t rows() const { return data_.size() / columns_; }
  std::uint64_t revision() const { return revision_; }

  // Frees the data; the renderer releases its GPU copy at the next frame.
  void drop_data() noexcept;

 private:
  std::vector<T> data_;
  std::size_t columns_;
  std::uint64_t revision_;
};

using FloatBuffer = Buffer<float>;
using IndexBuffer = Buffer<std::uint32_t>;

// Triangles over vertex positions: `positions` and `indices` in rows of three, optional
// `normals` (rows of three) and `colors` (RGBA rows), one row per position.
class Geometry {
 public:
  // Throws as `check` does.
  Geometry(std::shared_ptr<FloatBuffer> positions, std::shared_ptr<IndexBuffer> indices,
           std::shared_ptr<FloatBuffer> normals = nullptr, std::shared_ptr<FloatBuffer> colors = nullptr);

  std::shared_ptr<FloatBuffer> positions;
  std::shared_ptr<IndexBuffer> indices;
  std::shared_ptr<FloatBuffer> normals;
  std::shared_ptr<FloatBuffer> colors;

  // Throws std::out_of_range when drawing would read outside a buffer: an index at or beyond the
  // vertex count, or a normal or colour buffer with a different number of rows; throws
  // std::invalid_argument for rows of the wrong width or a missing position or index buffer.
  // Buffers checked before and unchanged since are not read again.
  void check() const;
  // The revisions of the position, index, normal and colour buffers (0 for an absent one): equal
  // revisions mean equal data.
  std::array<std::uint64_t, 4> revisions() const;

 private:
  mutable std::array<std::uint64_t, 4> checked_revisions_{};
};

// Where a Phong material takes its colour from.
enum class ColorMode { uniform, vertex };

// Smooth Phong shading; the colour is `color` or, in ColorMode::vertex, the vertex colours.
// The drawn alpha is the colour's alpha times `opacity`.
struct PhongMaterial {
  Rgba color{1.0f, 1.0f, 1.0f, 1.0f};
  ColorMode color_mode = ColorMode::uniform;
  float opacity = 1.0f;
};

class SceneObject {
 public:
  virtual ~SceneObject() = default;
};

// Either part may be detached (null); a mesh without both is not drawn.
class Mesh : public SceneObject {
 public:
  Mesh(std::shared_ptr<Geometry> geometry, std::shared_ptr<PhongMaterial> material)
      : geometry(std::move(geometry)), material(std::move(material)) {}
  std::shared_ptr<Geometry> geometry;
  std::shared_ptr<PhongMaterial> material;
};

struct BackgroundMaterial {
  Rgba color;
};

// The uniform backdrop of every frame.
class Background : public SceneObject {
 public:
  explicit Background(Rgba color) : material{color} {}
  BackgroundMaterial material;
};

// White light reaching every surface alike.
class AmbientLight : public SceneObject {
 public:
  explicit AmbientLight(float intensity) : intensity(intensity) {}
  float intensity;
};

// White light from `local_position` towards the origin.
class DirectionalLight : public SceneObject {
 public:
  explicit DirectionalLight(float intensity) : intensity(intensity) {}
  float intensity;
  QVector3D local_position{0.0f, 0.0f, 1.0f};
};

// The objects drawn, in the order they were added; adding and removing take constant time, as
// whole scenes of meshes come and go at once.
class Scene {
 public:
  using Children = std::list<std::shared_ptr<SceneObject>>;

  // Adding a child again moves it to the end.
  void add(std::shared_ptr<SceneObject> object);
  // Removing an object that is not a child does nothing.
  void remove(const SceneObject* object);
  const Children& children() const { return children_; }

 private:
  Children children_;
  std::unordered_map<const SceneObject*, Children::iterator> positions_;
};

// An axis-aligned box.
struct Box {
  QVector3D min;
  QVector3D max;
  QVector3D centre() const { return (min + max) / 2.0f; }
  // Of the sphere around the box.
  float radius() const { return (max - min).length() / 2.0f; }
  void extend(const Box& other);
};

// The box around the positions; none for an empty buffer.
std::optional<Box> bounding_box(const FloatBuffer& positions);
// The box around every mesh of the scene that has a geometry; none when there is no position.
std::optional<Box> scene_bounding_box(const Scene& scene);

// Looks from `local_position` at `target`, the display's second axis up; `fov` is the vertical
// field of view in degrees.
class PerspectiveCamera {
 public:
  PerspectiveCamera(float fov, float aspect) : fov(fov), aspect(aspect) {}

  float fov;
  float aspect;
  QVector3D local_position{0.0f, 0.0f, 0.0f};
  QVector3D target{0.0f, 0.0f, 0.0f};
  static constexpr QVector3D up{0.0f, 1.0f, 0.0f};

  // Brings the whole scene into view, looking along `view_dir` at its centre. A scene without
  // drawable meshes leaves the camera where it is.
  void show_object(const Scene& scene, QVector3D view_dir);

  QMatrix4x4 view_matrix() const;
  QMatrix4x4 projection_matrix(float near_plane, float far_plane) const;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
