#pragma once

// The process's registry of shared objects by name: ready-made instances, and singletons that a
// factory builds at their first request. The composition fills it once at start-up on the GUI
// thread; afterwards the orchestrators, the controller and the window layer look services up by
// key at the moment they need them. It takes no lock: every registration and every `get` runs on
// the thread that created it.
//
// Objects are held as shared pointers to their own type; a `get` names the type it expects, and
// asking for another type than the one registered is a wiring fault. Collaborators hold each
// other by reference, so the container destroys its objects in reverse order of registration: an
// object never outlives what was registered before it.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace quarvel_visualizer::application {

// A key that is registered neither as an instance nor as a singleton; the text is
// "Service '<name>' not found".
class ServiceNotFoundError : public std::out_of_range {
 public:
  explicit ServiceNotFoundError(const std::string& name);
};

class ServiceContainer {
 public:
  template <class T>
  using Factory = std::function<std::shared_ptr<T>()>;

  ServiceContainer();
  ~ServiceContainer();
  ServiceContainer(const ServiceContainer&) = delete;
  ServiceContainer& operator=(const ServiceContainer&) = delete;

  // Stores `instance` under `name`, replacing an earlier instance; a null instance is kept as such.
  // Instances take precedence over singletons of the same name.
  template <class T>
  void register_instance(const std::string& name, std::shared_ptr<T> instance) {
    _store_instance(name, std::type_index(typeid(T)), std::move(instance));
  }

  // Stores the factory of a lazily built singleton, replacing an earlier one and dropping what
  // that one built; the factory is not called here.
  template <class T>
  void register_singleton(const std::string& name, Factory<T> factory) {
    _store_factory(name, std::type_index(typeid(T)),
                   [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); });
  }

  // The object under `name`, building a singleton while it holds none (a factory that fails or
  // gives null is called again next time). Throws ServiceNotFoundError for an unknown name, and
  // std::logic_error when `T` is not the registered type, when a factory asks for its own key
  // (directly or through others), or when a singleton would be built on another thread.
  template <class T>
  std::shared_ptr<T> get(const std::string& name) {
    return std::static_pointer_cast<T>(_get(name, std::type_index(typeid(T))));
  }

  // True when `name` is registered in either way, whatever it holds (a null instance counts).
  bool contains(const std::string& name) const;
  // What the start-up wiring left behind, for its checks: the keys in order of first
  // registration, and whether a singleton's factory has built its object yet.
  std::vector<std::string> keys() const { return registration_order_; }
  bool is_built(const std::string& name) const;

 private:
  struct Entry {
    std::type_index type = std::type_index(typeid(void));
    bool has_instance = false;
    std::shared_ptr<void> instance;
    std::function<std::shared_ptr<void>()> factory;  // empty when no singleton is registered
    std::shared_ptr<void> singleton;
    bool building = false;
  };

  void _store_instance(const std::string& name, std::type_index type, std::shared_ptr<void> instance);
  void _store_factory(const std::string& name, std::type_index type,
                      std::function<std::shared_ptr<void>()> factory);
  std::shared_ptr<void> _get(const std::string& name, std::type_index type);
  Entry& _entry(const std::string& name);

  std::thread::id owner_thread_;
  std::unordered_map<std::string, Entry> entries_;
  std::vector<std::string> registration_order_;  // each key once, at its first registration
};

}  // namespace quarvel_visualizer::application
