/*
 * Keeps one entry per name in a hash map and the names in a separate list, since the map has no
 * order and destruction needs one. Both ways of registering go through `_entry`; `_get` then
 * answers from the instance, from the built singleton or by running the factory, in that order.
 * Types are erased to `void` here, so the type check in `_get` is what makes the header's static
 * cast valid.
 */
#include "quarvel_visualizer/application/service_container.hpp"

#include <utility>

namespace quarvel_visualizer::application {

namespace {

// Marks an entry as being built for the length of its factory call, whichever way it ends.
class BuildingMark {
 public:
  explicit BuildingMark(bool& flag) : flag_(flag) { flag_ = true; }
  ~BuildingMark() { flag_ = false; }
  BuildingMark(const BuildingMark&) = delete;
  BuildingMark& operator=(const BuildingMark&) = delete;

 private:
  bool& flag_;
};

}  // namespace

ServiceNotFoundError::ServiceNotFoundError(const std::string& name)
    : std::out_of_range("Service '" + name + "' not found") {}

ServiceContainer::ServiceContainer() : owner_thread_(std::this_thread::get_id()) {}

ServiceContainer::~ServiceContainer() {
  // Released by hand, because destroying the unordered map would let go in an unspecified order.
  // With A, B and C registered in turn, C is released first, while A and B are still held.
  for (auto it = registration_order_.rbegin(); it != registration_order_.rend(); ++it) {
    Entry& entry = entries_.at(*it);
    entry.singleton.reset();
    entry.instance.reset();
    entry.factory = nullptr;  // a factory may hold objects of its own
  }
}

bool ServiceContainer::contains(const std::string& name) const {
  const auto it = entries_.find(name);
  return it != entries_.end() && (it->second.has_instance || it->second.factory);
}

bool ServiceContainer::is_built(const std::string& name) const {
  const auto it = entries_.find(name);
  return it != entries_.end() && it->second.singleton != nullptr;
}

ServiceContainer::Entry& ServiceContainer::_entry(const std::string& name) {
  auto [it, inserted] = entries_.try_emplace(name);
  // Registering a name again keeps its first place, so a replacement is released at the position
  // of what it replaced.
  if (inserted) registration_order_.push_back(name);
  return it->second;
}

void ServiceContainer::_store_instance(const std::string& name, std::type_index type,
                                       std::shared_ptr<void> instance) {
  Entry& entry = _entry(name);
  entry.type = type;
  entry.has_instance = true;
  entry.instance = std::move(instance);
}

void ServiceContainer::_store_factory(const std::string& name, std::type_index type,
                                      std::function<std::shared_ptr<void>()> factory) {
  Entry& entry = _entry(name);
  // While an instance is present `_get` returns it, so the entry keeps the instance's type; with
  // the factory's type, a `get` could pass the check and cast the instance to the wrong class.
  if (!entry.has_instance) entry.type = type;
  entry.factory = std::move(factory);
  entry.singleton.reset();
}

std::shared_ptr<void> ServiceContainer::_get(const std::string& name, std::type_index type) {
  const auto it = entries_.find(name);
  if (it == entries_.end() || (!it->second.has_instance && !it->second.factory)) {
    throw ServiceNotFoundError(name);
  }
  Entry& entry = it->second;
  if (entry.type != type) throw std::logic_error("Service '" + name + "' is registered with another type");
  // Tests the flag and not the pointer, so a null instance is returned as null instead of falling
  // through to the factory.
  if (entry.has_instance) return entry.instance;
  if (entry.singleton) return entry.singleton;
  if (entry.building) throw std::logic_error("Service '" + name + "' is needed to build itself");
  if (std::this_thread::get_id() != owner_thread_) {
    throw std::logic_error("Service '" + name + "' would be built off the container's thread");
  }
  std::shared_ptr<void> built;
  {
    // The inner block clears the mark even when the factory throws, so a later `get` can try
    // again.
    BuildingMark mark(entry.building);
    built = entry.factory();
  }
  // The factory may have registered more keys; `entry` stays valid, as unordered_map keeps
  // references to its elements across insertions.
  entry.singleton = built;
  return built;
}

}  // namespace quarvel_visualizer::application
