#pragma once

#include <QMatrix4x4>
#include <QVector3D>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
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
  // Both throw std::invalid_argument when the data does not fill whole rows.
  Buffer(std::vector<T> data, std::size_t columns);
  // `data` lies in memory that `owner` keeps, so that the buffers of one mesh can share one
  // piece of memory.
  Buffer(std::shared_ptr<const void> owner, std::span<const T> data, std::size_t columns);

  std::span<const T> data() const { return data_; }
  std::size_t columns() const { return columns_; }
  std::size_t rows() const { return data_.size() / columns_; }
  std::uint64_t revision() const { return revision_; }

  // Lets go of the data, whose memory goes with the last buffer sharing it; the renderer lets go
  // of the GPU copy at the next frame.
  void drop_data() noexcept;

 private:
  std::shared_ptr<const void> owner_;
  std::span<const T> data_;
  std::size_t columns_;
  std::uint64_t revision_;
};

using FloatBuffer = Buffer<float>;

// Vertex numbers, three a triangle. The largest is found as the numbers arrive, so that checking
// them against the vertex count needs no pass of its own.
class IndexBuffer : public Buffer<std::uint32_t> {
 public:
  IndexBuffer(std::vector<std::uint32_t> data, std::size_t columns);
  // Converts `values` into `storage`, which `owner` keeps; throws std::out_of_range for a value
  // below 0 or beyond 32 bits, std::invalid_argument when the lengths differ.
  IndexBuffer(std::shared_ptr<const void> owner, std::span<std::uint32_t> storage,
              std::span<const std::int64_t> values, std::size_t columns);

  // 0 without data.
  std::uint32_t largest() const { return data().empty() ? 0 : largest_; }

 private:
  std::uint32_t largest_ = 0;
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

  // What the renderer needs to know of the data besides the data itself.
  struct Extents {
    std::optional<Box> box;  // as bounding_box gives it
  };

  // Throws std::out_of_range when drawing would read outside a buffer: an index at or beyond the
  // vertex count, or a normal or colour buffer with a different number of rows; throws
  // std::invalid_argument for rows of the wrong width or a missing position or index buffer.
  // Buffers checked before and unchanged since are not read again.
  void check() const;
  // Checks, then gives the extents found while checking: they are taken when the geometry is
  // made, with its data fresh in the cache, rather than when a frame uploads it.
  const Extents& extents() const;
  // The revisions of the position, index, normal and colour buffers (0 for an absent one): equal
  // revisions mean equal data.
  std::array<std::uint64_t, 4> revisions() const;

 private:
  mutable std::array<std::uint64_t, 4> checked_revisions_{};
  mutable Extents extents_;
};

// Where a Phong material takes its colour from.
enum class ColorMode { uniform, vertex };

// Smooth Phong shading; the colour is `color` or, in ColorMode::vertex, the vertex colours.
// A transparent material is blended with what lies behind it, its alpha being the colour's alpha
// times `opacity`; any other is drawn opaque, whatever its alpha, and hides what it covers.
struct PhongMaterial {
  Rgba color{1.0f, 1.0f, 1.0f, 1.0f};
  ColorMode color_mode = ColorMode::uniform;
  float opacity = 1.0f;
  bool transparent = false;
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

// The box around the positions whose three coordinates are all finite; none when there is no
// such position.
std::optional<Box> bounding_box(const FloatBuffer& positions);
// The box around every mesh of the scene that has a geometry, as bounding_box takes them; none
// when there is no finite position.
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

  // Brings the whole scene into view, looking along `view_dir` at its centre, and gives true. A
  // scene without a finite mesh position leaves the camera where it is and gives false.
  bool show_object(const Scene& scene, QVector3D view_dir);

  QMatrix4x4 view_matrix() const;
  QMatrix4x4 projection_matrix(float near_plane, float far_plane) const;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
