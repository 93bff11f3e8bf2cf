/*
 * Shows triangle meshes in a canvas that fills the widget. Incoming coordinate, normal and index
 * lists are checked, turned to the display's axes, packed into one memory block a mesh and added
 * to a scene that the renderer draws with an orbiting camera. Each new set replaces the one shown,
 * and its lists and colours are checked before the old meshes go. Changes only request a frame,
 * and requests made before that frame is drawn are folded into it. The camera is framed on the
 * first meshes and then left alone until the scene is cleared or a set shows nothing. After
 * cleanup the viewer ignores further meshes.
 */
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"

#include <QCloseEvent>
#include <QEvent>
#include <QScopeGuard>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/scene_graph/orbit_controller.hpp"
#include "quarvel_visualizer/presentation/utils/theme.hpp"
#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::presentation {

namespace sg = scene_graph;

namespace {

// Kept as text so that it takes the same path as a colour given by the caller. It comes out as 128
// / 255, about 0.502, slightly off the 0.5 that _parse_hex_color gives for text of the wrong
// length.
const QString DEFAULT_COLOR = QStringLiteral("#808080");
constexpr const char* MESH_DATA_REFUSED = "Mesh data not shown: %s";

support::Logger& logger() {
  return support::get_logger("quarvel_visualizer.presentation.components.opengl_viewer");
}
// Along the display's -y (down the elevation axis) and +z (model -y), at 45 degrees.
constexpr QVector3D FIT_VIEW_DIRECTION{0.0f, -1.0f, 1.0f};

// min first, then max, so that NaN becomes 1.0.
double clamp_unit(double x) {
  // std::min returns its first argument when the comparison is false, as it is with NaN: min(1.0,
  // NaN) is 1.0, while min(NaN, 1.0) would stay NaN.
  return std::max(0.0, std::min(1.0, x));
}

bool is_map(const QVariant& value) {
  const int type = value.typeId();
  return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}

// The stored type decides, not what Qt could convert: a plain text such as "#808080" converts to a
// string list but must not count as one.
bool is_list(const QVariant& value) {
  const int type = value.typeId();
  return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

bool is_text(const QVariant& value) {
  return value.typeId() == QMetaType::QString;
}

// A number as it is, or a text holding a decimal number; anything else is an error.
double to_float(const QVariant& value) {
  switch (value.typeId()) {
    // A flag counts as a number, true as 1.0 and false as 0.0.
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
      return value.toDouble();
    case QMetaType::QString:
      return support::parse_real_literal(value.toString().toStdString());
    default:
      // An invalid variant has a null type name, which must not be appended to a string, hence the
      // word in its place.
      throw std::invalid_argument(std::string("A colour component or opacity must be a number, not ") +
                                  (value.isValid() ? value.typeName() : "nothing"));
  }
}

// Compares with the ASCII ranges only, so digits of other scripts, which QChar::isDigit accepts,
// give -1 here.
int hex_digit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Two hexadecimal digits of `color`, starting at `start`, as a fraction of 255.
double parse_hex_pair(const QString& color, qsizetype start) {
  // Both characters must exist; _parse_hex_color sees to that by its length check. "80" gives 8 *
  // 16 + 0 = 128, so about 0.502, and "ff" gives 255, so 1.0.
  const int high = hex_digit(color[start]), low = hex_digit(color[start + 1]);
  if (high < 0 || low < 0) throw std::invalid_argument("Not a hexadecimal colour: " + color.toStdString());
  return (high * 16 + low) / 255.0;
}

// `list` names the list, `rows` what its rows of three are.
void check_whole_rows(std::size_t size, const char* list, const char* rows) {
  // An empty list passes, as it holds zero whole rows.
  if (size % 3 != 0) {
    throw std::invalid_argument(std::string(list) + " of " + std::to_string(size) +
                                " numbers does not hold whole " + rows);
  }
}

// Throws as drawing the mesh would: for lists of broken rows, and for an index outside the
// vertex list.
void check_mesh_lists(std::span<const double> vertices, std::span<const std::int64_t> indices) {
  check_whole_rows(vertices.size(), "A coordinate list", "vertices");
  check_whole_rows(indices.size(), "An index list", "triangles");
  // Nine numbers make three vertices, so the indices 0 to 2 are allowed and 3 is refused.
  const std::uint64_t vertex_count = vertices.size() / 3;
  for (const std::int64_t index : indices) {
    // A negative index comes out above every vertex count.
    if (static_cast<std::uint64_t>(index) >= vertex_count) {
      throw std::out_of_range("Triangle index " + std::to_string(index) + " is out of range for " +
                              std::to_string(vertex_count) + " vertices");
    }
  }
}

// Rows (x, y, z) become (x, z, -y) with `invert_y`, (x, z, y) without.
void map_display_axes(std::span<const double> array, bool invert_y, std::span<float> out) {
  // Comes before the loop, which reads and writes three numbers at a time; `out` must be at least
  // as long as `array`. With `invert_y`, (1, 2, 3) becomes (1, 3, -2), which is a rotation and
  // keeps the winding of triangles. Without it the result is (1, 3, 2), a mirror image that turns
  // the winding round.
  check_whole_rows(array.size(), "A coordinate list", "vertices");
  const float y_sign = invert_y ? -1.0f : 1.0f;
  for (std::size_t i = 0; i < array.size(); i += 3) {
    out[i] = static_cast<float>(array[i]);
    out[i + 1] = static_cast<float>(array[i + 2]);
    out[i + 2] = y_sign * static_cast<float>(array[i + 1]);
  }
}

// One piece of memory holding every number of a mesh, handed out in consecutive parts, each of
// which keeps the whole piece alive. Floats and indices are both four bytes wide, so every part
// stays aligned.
class MeshBlock {
 public:
  // `words` must cover all parts taken later, since the block does not grow.
  MeshBlock(sg::BufferMemory& memory, std::size_t words)
      : data_(memory.allocate(words * WORD)), next_(data_.get()), left_(words) {}

  template <class T>
  std::span<T> take(std::size_t count) {
    static_assert(sizeof(T) == WORD && alignof(T) <= WORD && std::is_trivial_v<T>);
    // Tested before the subtraction, as `left_` is unsigned and would wrap to a huge count instead
    // of going negative.
    if (count > left_) throw std::logic_error("A mesh block has no room for its buffers");
    left_ -= count;
    // Begins the lifetime of numbers in memory that may have held others before; makes no code.
    T* first = reinterpret_cast<T*>(next_);
    // The numbers have no defined value yet, so whoever takes a part must write it before reading
    // it.
    std::uninitialized_default_construct_n(first, count);
    next_ += count * WORD;
    return {std::launder(first), count};
  }
  // Wraps a part already taken and uses up no room itself, unlike `indices`, which takes its own
  // part.
  std::shared_ptr<sg::FloatBuffer> buffer(std::span<float> part, std::size_t columns) const {
    return std::make_shared<sg::FloatBuffer>(data_, part, columns);
  }
  std::shared_ptr<sg::IndexBuffer> indices(std::span<const std::int64_t> values) {
    return std::make_shared<sg::IndexBuffer>(data_, take<std::uint32_t>(values.size()), values, 3);
  }

 private:
  static constexpr std::size_t WORD = 4;
  // Must stay declared ahead of `next_`: members are initialised in declaration order, and `next_`
  // starts from this pointer.
  std::shared_ptr<std::byte[]> data_;
  std::byte* next_;
  std::size_t left_;
};

sg::Rgba to_rgba(const ColorTuple& color) {
  return {static_cast<float>(color[0]), static_cast<float>(color[1]), static_cast<float>(color[2]),
          static_cast<float>(color[3])};
}

}  // namespace

// Takes a map with "color" and "opacity", a list of colour then opacity, or a text; anything else
// gives the default grey at full opacity. In a list the components have to be nested: [[255, 0,
// 0], 0.5] becomes (1, 0, 0, 0.5), whereas a flat [255, 0, 0] is read as the colour 255 with
// opacity 0.
ColorTuple _normalize_color_value(const QVariant& color_entry) {
  QVariant color_value = DEFAULT_COLOR;
  QVariant opacity = 1.0;
  if (is_map(color_entry)) {
    const QVariantMap map = color_entry.toMap();
    // The defaults apply only where a key is missing. A key present with an invalid value passes
    // through: as a colour it ends in the default grey, as an opacity it makes to_float throw.
    color_value = map.value(QStringLiteral("color"), DEFAULT_COLOR);
    opacity = map.value(QStringLiteral("opacity"), 1.0);
  } else if (is_list(color_entry)) {
    const QVariantList list = color_entry.toList();
    if (!list.isEmpty()) color_value = list[0];
    if (list.size() >= 2) opacity = list[1];
  } else if (is_text(color_entry)) {
    color_value = color_entry;
  }
  const double entry_opacity = clamp_unit(to_float(opacity));

  if (is_text(color_value)) {
    const QString text = color_value.toString();
    if (text.toLower().startsWith(QStringLiteral("rgb"))) {
      const ColorTuple rgba = _parse_rgba_string(text);
      // The two opacities multiply: "rgba(255,0,0,0.5)" in an entry of opacity 0.5 gives 0.25.
      return {rgba[0], rgba[1], rgba[2], clamp_unit(entry_opacity * rgba[3])};
    }
    const auto [r, g, b] = _parse_hex_color(text);
    return {clamp_unit(r), clamp_unit(g), clamp_unit(b), entry_opacity};
  }
  if (is_list(color_value) && color_value.toList().size() >= 3) {
    const QVariantList list = color_value.toList();
    double r = to_float(list[0]), g = to_float(list[1]), b = to_float(list[2]);
    // One component above 1 marks all three as being on the 0 to 255 scale: [255, 128, 0] becomes
    // about (1, 0.502, 0). [1, 0, 0] is left as it is and means full red.
    if (std::max({r, g, b}) > 1.0) {
      r /= 255.0;
      g /= 255.0;
      b /= 255.0;
    }
    return {clamp_unit(r), clamp_unit(g), clamp_unit(b), entry_opacity};
  }
  const auto [r, g, b] = _parse_hex_color(DEFAULT_COLOR);
  return {r, g, b, entry_opacity};
}

std::array<double, 3> _parse_hex_color(const QString& color) {
  qsizetype start = 0;
  while (start < color.size() && color[start] == QLatin1Char('#')) ++start;
  // Text of another length, such as "#fff" or "red", gives mid grey without an error, while six
  // characters that are not all hexadecimal digits, such as "orange", throw.
  if (color.size() - start != 6) return {0.5, 0.5, 0.5};
  return {parse_hex_pair(color, start), parse_hex_pair(color, start + 2), parse_hex_pair(color, start + 4)};
}

ColorTuple _parse_rgba_string(const QString& color) {
  const qsizetype open = color.indexOf(QLatin1Char('('));
  const qsizetype close = color.lastIndexOf(QLatin1Char(')'));
  if (open < 0 || close < 0) throw std::invalid_argument("Not a functional colour: " + color.toStdString());
  // With the brackets in the wrong order the inside is empty, which splits into a single piece and
  // so fails the count below.
  const QString inside = close > open ? color.mid(open + 1, close - open - 1) : QString();
  const QStringList pieces = inside.split(QLatin1Char(','));
  if (pieces.size() < 3) {
    throw std::invalid_argument("A functional colour needs three components: " + color.toStdString());
  }
  double r = to_float(pieces[0]), g = to_float(pieces[1]), b = to_float(pieces[2]);
  // Alpha is a fraction and takes no part in the rescaling below, so an alpha of 128 is clamped to
  // 1. Pieces after the fourth are ignored.
  const double a = pieces.size() > 3 ? to_float(pieces[3]) : 1.0;
  if (std::max({r, g, b}) > 1.0) {
    r /= 255.0;
    g /= 255.0;
    b /= 255.0;
  }
  return {clamp_unit(r), clamp_unit(g), clamp_unit(b), clamp_unit(a)};
}

OpenGLMeshViewer::OpenGLMeshViewer(QWidget* parent) : QWidget(parent) {
  _canvas = new sg::RenderCanvas(this, MAX_FPS);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(NO_MARGINS);
  layout->addWidget(_canvas);
  renderer = std::make_unique<sg::Renderer>(*_canvas);
  scene = std::make_unique<sg::Scene>();

  // Holds only until the palette's window colour replaces it at the end of the constructor.
  background_color = {0.08, 0.08, 0.08, 1.0};
  background = std::make_shared<sg::Background>(to_rgba(background_color));
  scene->add(background);
  scene->add(std::make_shared<sg::AmbientLight>(0.6f));
  auto key_light = std::make_shared<sg::DirectionalLight>(1.2f);
  key_light->local_position = QVector3D(500.0f, 400.0f, 800.0f);
  scene->add(key_light);

  fov = 45.0;
  // The aspect of 1 is a placeholder, as _draw_frame sets the real one before each render.
  camera = std::make_shared<sg::PerspectiveCamera>(static_cast<float>(fov), 1.0f);
  camera->local_position = QVector3D(0.0f, -2000.0f, 1000.0f);
  // The controller shares this camera, so the user's orbiting and the framing in set_mesh_views
  // move the same object.
  renderer->add_event_handler(std::make_unique<sg::OrbitController>(camera));

  // The two lists are present from here until cleanup resets them; _remove_meshes takes their
  // absence as a sign to do nothing.
  _opaque_meshes.emplace();
  _transparent_meshes.emplace();
  _camera_initialized = false;
  _draw_scheduled = false;
  _is_cleaned_up = false;

  renderer->request_draw([this] { _draw_frame(); });
  // Comes last because it writes to the background object and requests a draw, so both that object
  // and the renderer must exist.
  _apply_palette_background();
}

void OpenGLMeshViewer::_draw_frame() {
  // Cleared before rendering, so that a failed frame cannot block every later request.
  _draw_scheduled = false;
  // cleanup drops all three, so a frame that comes due afterwards draws nothing.
  if (!renderer || !scene || !camera) return;
  const QSize size = renderer->logical_size();
  // A collapsed widget has height 0, which would divide by zero below. A canvas of 800 by 600
  // gives an aspect of about 1.33.
  const int height = size.height() <= 0 ? 1 : size.height();
  camera->aspect = static_cast<float>(size.width() / static_cast<double>(height));
  renderer->render(*scene, *camera);
}

void OpenGLMeshViewer::_request_draw() {
  // The flag stays set until _draw_frame starts, so clearing the scene and loading new meshes in
  // one go costs a single frame.
  if (_draw_scheduled || !renderer) return;
  _draw_scheduled = true;
  renderer->request_draw([this] { _draw_frame(); });
}

void OpenGLMeshViewer::set_background_color(const QColor& color) {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  color.getRgbF(&r, &g, &b, &a);
  store_background_color({r, g, b, a});
}

void OpenGLMeshViewer::set_background_color(const std::vector<double>& color) {
  // Too few components leave the current background as it is; components after the fourth are
  // ignored.
  if (color.size() < 3) return;
  store_background_color({color[0], color[1], color[2], color.size() == 3 ? 1.0 : color[3]});
}

void OpenGLMeshViewer::store_background_color(const ColorTuple& color) {
  background_color = {clamp_unit(color[0]), clamp_unit(color[1]), clamp_unit(color[2]), clamp_unit(color[3])};
  if (background) background->material.color = to_rgba(background_color);
  _request_draw();
}

void OpenGLMeshViewer::_apply_palette_background() {
  set_background_color(get_window_color_from_palette(*this));
}

void OpenGLMeshViewer::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Keeps the background in step with the theme. A colour set through set_background_color
  // therefore lasts only until the next palette change.
  if (event->type() == QEvent::PaletteChange) _apply_palette_background();
}

void OpenGLMeshViewer::_remove_meshes(bool reset_camera) {
  if (!_opaque_meshes || !_transparent_meshes || !scene) return;
  for (auto* meshes : {&*_opaque_meshes, &*_transparent_meshes}) {
    for (const auto& mesh : *meshes) {
      // The mesh leaves the scene before it loses its geometry and material, so the scene does not
      // hold a hollowed-out mesh.
      scene->remove(mesh.get());
      _destroy_mesh(mesh);
    }
  }
  _opaque_meshes->clear();
  _transparent_meshes->clear();
  if (reset_camera) _camera_initialized = false;
}

// Empties the buffers one by one instead of relying on the mesh's end, since they are shared
// pointers and may have other holders. All buffers of a mesh lie in one block, so one that kept
// its data would keep the whole block.
void OpenGLMeshViewer::_destroy_mesh(const std::shared_ptr<sg::Mesh>& mesh) noexcept {
  if (!mesh) return;
  if (const auto& geometry = mesh->geometry) {
    if (geometry->positions) geometry->positions->drop_data();
    if (geometry->normals) geometry->normals->drop_data();
    if (geometry->indices) geometry->indices->drop_data();
    if (geometry->colors) geometry->colors->drop_data();
  }
  mesh->geometry = nullptr;
  mesh->material = nullptr;
}

void OpenGLMeshViewer::clear_scene() {
  _remove_meshes(true);
  // Has to follow the removal, as the meshes' blocks are in use until then.
  buffer_memory_.release_unused();
  _request_draw();
}

void OpenGLMeshViewer::cleanup() {
  if (_is_cleaned_up) return;
  // Set first, so that a repeated call returns at once and set_mesh_views takes nothing more. The
  // meshes go next, while the scene they are removed from still exists.
  _is_cleaned_up = true;
  _remove_meshes(true);
  buffer_memory_.release_unused();
  _opaque_meshes.reset();
  _transparent_meshes.reset();
  // Goes ahead of the scene and the camera, because it was given the orbit controller that shares
  // the camera.
  renderer.reset();
  scene.reset();
  camera.reset();
  background.reset();
}

void OpenGLMeshViewer::closeEvent(QCloseEvent* event) {
  // Closing ends the viewer for good: the renderer and scene are made only in the constructor.
  cleanup();
  QWidget::closeEvent(event);
}

namespace {

// The views own nothing and point into the caller's lists, which is enough because the numbers are
// copied into mesh memory before the call returns.
CoordinateViews views_of(const CoordinateLists& lists) { return {lists.begin(), lists.end()}; }
IndexViews views_of(const IndexLists& lists) { return {lists.begin(), lists.end()}; }

}  // namespace

void OpenGLMeshViewer::apply_mesh_data(const CoordinateLists& vertices_list,
                                       const CoordinateLists& normals_list, const IndexLists& indices_list,
                                       const QVariantList& colors) {
  apply_mesh_views(views_of(vertices_list), views_of(normals_list), views_of(indices_list), colors);
}

// Unlike apply_mesh_data, lets errors reach the caller instead of logging them.
void OpenGLMeshViewer::set_mesh_data(const CoordinateLists& vertices_list, const CoordinateLists& normals_list,
                                     const IndexLists& indices_list, const QVariantList& colors) {
  set_mesh_views(views_of(vertices_list), views_of(normals_list), views_of(indices_list), colors);
}

void OpenGLMeshViewer::apply_mesh_views(const CoordinateViews& vertices_list,
                                       const CoordinateViews& normals_list, const IndexViews& indices_list,
                                       const QVariantList& colors) {
  // A slot, also reached through queued connections: nothing may leave it for Qt's event loop.
  try {
    set_mesh_views(vertices_list, normals_list, indices_list, colors);
  } catch (const std::exception& error) {
    logger().error(MESH_DATA_REFUSED, error.what());
  } catch (...) {
    logger().error(MESH_DATA_REFUSED, "unknown error");
  }
}

void OpenGLMeshViewer::set_mesh_views(const CoordinateViews& vertices_list,
                                     const CoordinateViews& normals_list, const IndexViews& indices_list,
                                     const QVariantList& colors) {
  // Nothing is shown any more once the viewer is cleaned up.
  if (_is_cleaned_up) return;
  // The shortest list decides: three meshes with two colours show two, and the third is ignored
  // without an error.
  const std::size_t count = std::min({vertices_list.size(), normals_list.size(), indices_list.size(),
                                      static_cast<std::size_t>(colors.size())});
  // Every entry is checked before the scene is touched, so that a bad one leaves the scene shown.
  std::vector<std::pair<std::size_t, ColorTuple>> entries;
  for (std::size_t i = 0; i < count; ++i) {
    if (vertices_list[i].empty() || indices_list[i].empty()) continue;
    check_mesh_lists(vertices_list[i], indices_list[i]);
    // The original position is kept because skipped entries leave gaps: if the second of three is
    // empty, the entries hold positions 0 and 2.
    entries.emplace_back(i, _normalize_color_value(colors[static_cast<qsizetype>(i)]));
  }

  // False keeps the camera where it is, so replacing the data does not throw away the user's view.
  _remove_meshes(false);
  // The new meshes take the memory of the old ones; what they leave is freed, also after a failure.
  const auto release_memory = qScopeGuard([this] { buffer_memory_.release_unused(); });
  bool added_any = false;
  for (const auto& [i, color] : entries) {
    auto mesh = _create_mesh(vertices_list[i], normals_list[i], indices_list[i], color);
    if (!mesh) continue;
    // The scene gets a copy of the pointer before the list below takes the original by move; the
    // other way round it would be handed null.
    scene->add(mesh);
    (color[3] >= OPACITY_THRESHOLD ? *_opaque_meshes : *_transparent_meshes).push_back(std::move(mesh));
    added_any = true;
  }
  if (added_any) {
    // A scene without one finite position cannot be framed; the next one is tried again.
    if (!_camera_initialized) _camera_initialized = camera->show_object(*scene, FIT_VIEW_DIRECTION);
  } else {
    // With nothing on show, the next set that brings meshes is framed afresh.
    _camera_initialized = false;
  }
  _request_draw();
}

std::shared_ptr<sg::Mesh> OpenGLMeshViewer::_create_mesh(std::span<const double> vertices,
                                                         std::span<const double> normals,
                                                         std::span<const std::int64_t> indices,
                                                         const ColorTuple& color) {
  // Checks for whole rows only. That every index names a vertex must be settled beforehand, as
  // set_mesh_views does through check_mesh_lists.
  if (vertices.empty() || indices.empty()) return nullptr;
  check_whole_rows(vertices.size(), "A coordinate list", "vertices");
  const std::size_t vertex_count = vertices.size() / 3;
  // Normals of another length than the coordinates are left out, and the mesh is made without them
  // instead of being refused.
  const bool has_normals = !normals.empty() && normals.size() == vertices.size();
  // Uses the same threshold as the sorting in set_mesh_views, so that a mesh built with vertex
  // colours also lands in the translucent list.
  const bool translucent = color[3] < OPACITY_THRESHOLD;

  // One allocation a mesh, each buffer in the form the GPU takes it.
  MeshBlock block(buffer_memory_, vertices.size() + indices.size() + (has_normals ? normals.size() : 0) +
                                      (translucent ? vertex_count * 4 : 0));
  // The parts taken from here on must add up to the size reserved above. One opaque triangle with
  // normals needs 9 + 3 + 9 = 21 numbers, or 84 bytes; a translucent one needs 3 * 4 = 12 more, so
  // 132 bytes.
  const std::span<float> position_data = block.take<float>(vertices.size());
  map_display_axes(vertices, true, position_data);
  check_whole_rows(indices.size(), "An index list", "triangles");
  std::shared_ptr<sg::IndexBuffer> triangles = block.indices(indices);
  std::shared_ptr<sg::FloatBuffer> normal_buffer;
  if (has_normals) {
    const std::span<float> normal_data = block.take<float>(normals.size());
    // Turned exactly as the positions are; otherwise the lighting would not fit the surfaces.
    map_display_axes(normals, true, normal_data);
    normal_buffer = block.buffer(normal_data, 3);
  }

  auto material = std::make_shared<sg::PhongMaterial>();
  std::shared_ptr<sg::FloatBuffer> color_buffer;
  const sg::Rgba rgba = to_rgba(color);
  if (!translucent) {
    material->color = rgba;
  } else {
    // The translucency travels in the vertex colours; the material stays fully opaque.
    const std::span<float> color_data = block.take<float>(vertex_count * 4);
    for (std::size_t i = 0; i < color_data.size(); i += 4)
      std::copy(rgba.begin(), rgba.end(), &color_data[i]);
    color_buffer = block.buffer(color_data, 4);
    material->color_mode = sg::ColorMode::vertex;
    material->opacity = 1.0f;
    // Has to be set explicitly, since the material's own opacity of 1 gives no sign of the alpha
    // in the vertex colours.
    material->transparent = true;
  }
  // Missing normals or colours go in as null pointers, which _destroy_mesh allows for.
  auto geometry = std::make_shared<sg::Geometry>(block.buffer(position_data, 3), std::move(triangles),
                                                 std::move(normal_buffer), std::move(color_buffer));
  return std::make_shared<sg::Mesh>(std::move(geometry), std::move(material));
}

// Runs the same mapping as the mesh buffers, but into a list of its own, and throws for broken
// rows just as they do. Without `invert_y`, [1, 2, 3, 4, 5, 6] gives [1, 3, 2, 4, 6, 5].
std::vector<float> OpenGLMeshViewer::_swap_axes(const std::vector<double>& array, bool invert_y) {
  std::vector<float> result(array.size());
  map_display_axes(array, invert_y, result);
  return result;
}

}  // namespace quarvel_visualizer::presentation
