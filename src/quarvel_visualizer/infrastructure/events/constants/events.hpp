#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quarvel_visualizer/visualization/core/bounds.hpp"

namespace quarvel_visualizer::visualization {
struct SceneGeometry;  // one mesh ready for the viewer, made by the mesh conversion
}

namespace quarvel_visualizer::infrastructure {

// The notifications that components exchange over the event bus. Each record's fields are the
// event's named values in declaration order; fields with a default may be left out when
// publishing, the others (constructor parameters without a default) may not.

// A takeoff database was loaded, or re-read by a refresh.
struct FileLoadedEvent {
  std::string file_path;
  bool is_refresh = false;
  friend bool operator==(const FileLoadedEvent&, const FileLoadedEvent&) = default;
};

// A database was unloaded.
struct FileUnloadedEvent {
  friend bool operator==(const FileUnloadedEvent&, const FileUnloadedEvent&) = default;
};

// A database root (file_path set) or a project (project_uid set) was selected in the Bids tree.
struct FileSelectedEvent {
  std::optional<std::string> file_path;
  std::optional<std::string> project_uid;
  bool is_database_root = false;
  friend bool operator==(const FileSelectedEvent&, const FileSelectedEvent&) = default;
};

// The new value of a display preference: the show-outlines flag, a colour mode, or "reset".
using PreferenceValue = std::variant<bool, std::string>;

// A display preference changed: `setting` is "show_outlines", "color_mode" or "all".
struct PreferencesUpdatedEvent {
  PreferencesUpdatedEvent(std::string setting, PreferenceValue value)
      : setting(std::move(setting)), value(std::move(value)) {}
  std::string setting;
  PreferenceValue value;
  friend bool operator==(const PreferencesUpdatedEvent&, const PreferencesUpdatedEvent&) = default;
};

using SceneGeometries = std::vector<visualization::SceneGeometry>;

// A new scene to show. The list is shared, not copied, so that the subscriber reads the very
// geometries the publisher made; a null list stands for an empty scene.
struct NativeSceneUpdatedEvent {
  explicit NativeSceneUpdatedEvent(std::shared_ptr<const SceneGeometries> geometries,
                                   std::optional<visualization::Bounds> bounds = std::nullopt)
      : geometries(std::move(geometries)), bounds(bounds) {}
  std::shared_ptr<const SceneGeometries> geometries;
  std::optional<visualization::Bounds> bounds;
  friend bool operator==(const NativeSceneUpdatedEvent&, const NativeSceneUpdatedEvent&) = default;
};

// The main window is closing.
struct ApplicationQuitRequestedEvent {
  friend bool operator==(const ApplicationQuitRequestedEvent&,
                         const ApplicationQuitRequestedEvent&) = default;
};

// The catalogue: publishers and subscribers name events only through these entries, which are
// the record types themselves (bus.subscribe<AppEvents::FILE_LOADED>(...)).
struct AppEvents {
  AppEvents() = delete;
  using FILE_LOADED = FileLoadedEvent;
  using FILE_UNLOADED = FileUnloadedEvent;
  using FILE_SELECTED = FileSelectedEvent;
  using PREFERENCES_UPDATED = PreferencesUpdatedEvent;
  using NATIVE_SCENE_UPDATED = NativeSceneUpdatedEvent;
  using APPLICATION_QUIT_REQUESTED = ApplicationQuitRequestedEvent;
};

// The catalogue name of an event record type ("FILE_LOADED"), as log lines write it.
template <class E>
constexpr std::string_view app_event_name() {
  if constexpr (std::is_same_v<E, AppEvents::FILE_LOADED>) {
    return "FILE_LOADED";
  } else if constexpr (std::is_same_v<E, AppEvents::FILE_UNLOADED>) {
    return "FILE_UNLOADED";
  } else if constexpr (std::is_same_v<E, AppEvents::FILE_SELECTED>) {
    return "FILE_SELECTED";
  } else if constexpr (std::is_same_v<E, AppEvents::PREFERENCES_UPDATED>) {
    return "PREFERENCES_UPDATED";
  } else if constexpr (std::is_same_v<E, AppEvents::NATIVE_SCENE_UPDATED>) {
    return "NATIVE_SCENE_UPDATED";
  } else {
    static_assert(std::is_same_v<E, AppEvents::APPLICATION_QUIT_REQUESTED>, "not an entry of AppEvents");
    return "APPLICATION_QUIT_REQUESTED";
  }
}

}  // namespace quarvel_visualizer::infrastructure
