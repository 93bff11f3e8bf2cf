/*
 * Holds the geometry data a renderer draws, checks it, and frames a camera on it. Each buffer
 * takes a revision number from one shared counter when it is made or dropped, and a geometry
 * compares the revisions of its buffers with those it last passed, so its full check and its box
 * are redone only after a change. The scene keeps its objects in a list, with a map from object to
 * list position beside it that has to change in step. Bounding boxes of single meshes are merged
 * into one for the scene, from which the camera gets its target and distance.
 */
#include "quarvel_visualizer/presentation/scene_graph/objects.hpp"

#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace quarvel_visualizer::presentation::scene_graph {

namespace {

// Starts at 1 because 0 stands for an absent buffer in Geometry::revisions. Atomic, so buffers
// made on different threads still get different numbers.
std::atomic<std::uint64_t> next_revision{1};

// The zero test comes first, as the remainder by zero would be undefined. Empty data passes: it is
// zero whole rows.
void check_whole_rows(std::size_t size, std::size_t columns) {
  if (columns == 0 || size % columns != 0) {
    throw std::invalid_argument("A buffer of " + std::to_string(size) + " numbers has no whole rows of " +
                                std::to_string(columns));
  }
}

template <class B>
void check_rows(const std::shared_ptr<B>& buffer, const char* name, std::size_t columns) {
  if (!buffer) throw std::invalid_argument(std::string("Geometry has no ") + name + " buffer");
  if (buffer->columns() != columns) {
    throw std::invalid_argument(std::string("The ") + name + " buffer has rows of " +
                                std::to_string(buffer->columns()) + " numbers, not " +
                                std::to_string(columns));
  }
}

void check_per_vertex(const std::shared_ptr<FloatBuffer>& buffer, const char* name, std::size_t columns,
                      std::size_t vertex_count) {
  if (!buffer) return;
  check_rows(buffer, name, columns);
  if (buffer->rows() != vertex_count) {
    throw std::out_of_range(std::string("The ") + name + " buffer has " + std::to_string(buffer->rows()) +
                            " rows for " + std::to_string(vertex_count) + " vertices");
  }
}

}  // namespace

template <class T>
Buffer<T>::Buffer(std::vector<T> data, std::size_t columns) : columns_(columns), revision_(next_revision++) {
  // The vector gets its final home before the span is taken. Handing the pointer on to owner_
  // leaves the elements where they are, so data_ stays valid as long as owner_ is held.
  auto owned = std::make_shared<const std::vector<T>>(std::move(data));
  data_ = *owned;
  owner_ = std::move(owned);
  check_whole_rows(data_.size(), columns_);
}

template <class T>
Buffer<T>::Buffer(std::shared_ptr<const void> owner, std::span<const T> data, std::size_t columns)
    : owner_(std::move(owner)), data_(data), columns_(columns), revision_(next_revision++) {
  check_whole_rows(data_.size(), columns_);
}

template <class T>
void Buffer<T>::drop_data() noexcept {
  owner_.reset();
  data_ = {};
  // The new revision makes Geometry::check look again, now at zero rows. Dropping only the
  // positions therefore makes it throw while indices remain.
  revision_ = next_revision++;
}

// The member definitions are in this source file, so other files can link only against the element
// types instantiated here.
template class Buffer<float>;
template class Buffer<std::uint32_t>;

IndexBuffer::IndexBuffer(std::vector<std::uint32_t> data, std::size_t columns)
    : Buffer(std::move(data), columns) {
  // The parameter `data` hides the method and has been moved from, hence `this->data()`.
  for (const std::uint32_t index : this->data()) largest_ = std::max(largest_, index);
}

// The base class takes its view of `storage` before the numbers are written; they show through it
// once the loop has filled the memory. When a value is refused, `storage` has already been
// overwritten.
IndexBuffer::IndexBuffer(std::shared_ptr<const void> owner, std::span<std::uint32_t> storage,
                         std::span<const std::int64_t> values, std::size_t columns)
    : Buffer(std::move(owner), storage, columns) {
  if (storage.size() != values.size()) {
    throw std::invalid_argument("Storage for " + std::to_string(storage.size()) + " indices cannot take " +
                                std::to_string(values.size()));
  }
  // Negative values come out above 32 bits as well, so one running maximum checks both ends.
  std::uint64_t largest = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto value = static_cast<std::uint64_t>(values[i]);
    largest = std::max(largest, value);
    storage[i] = static_cast<std::uint32_t>(value);
  }
  if (largest > std::numeric_limits<std::uint32_t>::max()) {
    // A second pass runs only on failure, to name the first bad value. It finds one for certain,
    // since the maximum exceeded the limit: -1, for example, became 18446744073709551615.
    const auto bad = std::find_if(values.begin(), values.end(), [](std::int64_t v) {
      return v < 0 || v > std::numeric_limits<std::uint32_t>::max();
    });
    throw std::out_of_range("Index " + std::to_string(*bad) + " does not fit a 32-bit unsigned integer");
  }
  largest_ = static_cast<std::uint32_t>(largest);
}

Geometry::Geometry(std::shared_ptr<FloatBuffer> positions, std::shared_ptr<IndexBuffer> indices,
                   std::shared_ptr<FloatBuffer> normals, std::shared_ptr<FloatBuffer> colors)
    : positions(std::move(positions)),
      indices(std::move(indices)),
      normals(std::move(normals)),
      colors(std::move(colors)) {
  check();
}

// Missing buffers and wrong widths are tested on every call, as the members are public and may be
// replaced. The revisions are stored last, so a check that threw runs in full again next time.
void Geometry::check() const {
  check_rows(positions, "position", 3);
  check_rows(indices, "index", 3);
  const std::array<std::uint64_t, 4> current = revisions();
  if (current == checked_revisions_) return;
  const std::size_t vertex_count = positions->rows();
  const std::uint32_t largest = indices->largest();
  // With 3 vertices, index 2 passes and 3 throws. Empty indices need the exception because their
  // largest reads as 0, which would fail against zero vertices.
  if (!indices->data().empty() && largest >= vertex_count) {
    throw std::out_of_range("Triangle index " + std::to_string(largest) + " is out of range for " +
                            std::to_string(vertex_count) + " vertices");
  }
  check_per_vertex(normals, "normal", 3, vertex_count);
  check_per_vertex(colors, "colour", 4, vertex_count);
  extents_ = {bounding_box(*positions)};
  checked_revisions_ = current;
}

const Geometry::Extents& Geometry::extents() const {
  check();
  return extents_;
}

std::array<std::uint64_t, 4> Geometry::revisions() const {
  const auto revision_of = [](const auto& buffer) -> std::uint64_t {
    return buffer ? buffer->revision() : 0;
  };
  return {revision_of(positions), revision_of(indices), revision_of(normals), revision_of(colors)};
}

void Scene::add(std::shared_ptr<SceneObject> object) {
  // The caller's pointer in `object` keeps it alive while the scene lets go of it. The key is read
  // before the move empties that pointer.
  remove(object.get());
  const SceneObject* key = object.get();
  positions_.emplace(key, children_.insert(children_.end(), std::move(object)));
}

void Scene::remove(const SceneObject* object) {
  const auto it = positions_.find(object);
  if (it == positions_.end()) return;
  // List iterators survive the insertion and removal of other children, which is why the map can
  // store them. The list entry goes first, while the map still holds its iterator.
  children_.erase(it->second);
  positions_.erase(it);
}

void Box::extend(const Box& other) {
  min = QVector3D(std::min(min.x(), other.min.x()), std::min(min.y(), other.min.y()),
                  std::min(min.z(), other.min.z()));
  max = QVector3D(std::max(max.x(), other.max.x()), std::max(max.y(), other.max.y()),
                  std::max(max.z(), other.max.z()));
}

// Expects rows of three without testing the width. The infinite starting bounds give way to the
// first finite point, so a single point yields a box with min equal to max.
std::optional<Box> bounding_box(const FloatBuffer& positions) {
  const std::span<const float> p = positions.data();
  constexpr float inf = std::numeric_limits<float>::infinity();
  float lo_x = inf, lo_y = inf, lo_z = inf, hi_x = -inf, hi_y = -inf, hi_z = -inf;
  bool found = false;
  for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
    const float x = p[i], y = p[i + 1], z = p[i + 2];
    // One NaN or infinity would take the whole box with it, and with it the camera and the clip
    // planes of every frame.
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) continue;
    found = true;
    lo_x = std::min(lo_x, x);
    hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y);
    hi_y = std::max(hi_y, y);
    lo_z = std::min(lo_z, z);
    hi_z = std::max(hi_z, z);
  }
  if (!found) return std::nullopt;
  return Box{{lo_x, lo_y, lo_z}, {hi_x, hi_y, hi_z}};
}

// Reads the positions directly instead of through Geometry::extents, so no geometry check can
// throw here. A mesh without a material still counts towards the box.
std::optional<Box> scene_bounding_box(const Scene& scene) {
  std::optional<Box> result;
  for (const auto& child : scene.children()) {
    const auto* mesh = dynamic_cast<const Mesh*>(child.get());
    if (!mesh || !mesh->geometry || !mesh->geometry->positions) continue;
    const auto box = bounding_box(*mesh->geometry->positions);
    if (!box) continue;
    if (result) {
      result->extend(*box);
    } else {
      result = box;
    }
  }
  return result;
}

bool PerspectiveCamera::show_object(const Scene& scene, QVector3D view_dir) {
  const auto box = scene_bounding_box(scene);
  if (!box) return false;
  // A single point still gets a view of some extent.
  const float radius = std::max(box->radius(), 1.0f);
  const float half_vertical = qDegreesToRadians(fov) / 2.0f;
  const float half_horizontal = std::atan(std::tan(half_vertical) * aspect);
  // The sine puts the sphere around the box just inside the edges of the view, and the narrower
  // half angle decides. With radius 1 and fov 60, aspect 1 gives 1 / sin 30° = 2; aspect 0.5
  // narrows the horizontal half angle to about 16.1° and gives about 3.6.
  const float distance = radius / std::sin(std::min(half_vertical, half_horizontal));
  target = box->centre();
  // `view_dir` points from the camera into the scene, hence the subtraction. It must not be zero,
  // or the camera would land on its target.
  local_position = target - view_dir.normalized() * distance;
  return true;
}

QMatrix4x4 PerspectiveCamera::view_matrix() const {
  QMatrix4x4 view;
  view.lookAt(local_position, target, up);
  return view;
}

QMatrix4x4 PerspectiveCamera::projection_matrix(float near_plane, float far_plane) const {
  QMatrix4x4 projection;
  // Qt multiplies onto the identity the matrix starts as, and leaves it so when the two planes are
  // equal or the aspect is 0.
  projection.perspective(fov, aspect, near_plane, far_plane);
  return projection;
}

}  // namespace quarvel_visualizer::presentation::scene_graph
