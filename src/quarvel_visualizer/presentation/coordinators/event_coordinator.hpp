#pragma once

// A registrar of event-bus subscriptions: its owner subscribes through it and later releases all
// of them with one `cleanup`. It keeps the very callback objects it subscribed, since the bus
// unsubscribes by identity, and does nothing else: delivery is the bus's. GUI thread only.

#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"

namespace quarvel_visualizer::presentation {

// One (event type, callback) pair as it was subscribed; `unsubscribe` releases exactly one
// subscription of that callback to that type (nothing when the bus holds none).
class EventSubscription {
 public:
  template <class E>
  explicit EventSubscription(application::EventCallback<E> callback)
      : event_name(infrastructure::app_event_name<E>()),
        subscribe_([callback](application::IEventBus& bus) { bus.subscribe<E>(callback); }),
        unsubscribe_([callback](application::IEventBus& bus) { bus.unsubscribe<E>(callback); }) {}

  // The event's catalogue name ("FILE_LOADED").
  std::string_view event_name;
  void subscribe(application::IEventBus& bus) const { subscribe_(bus); }
  void unsubscribe(application::IEventBus& bus) const { unsubscribe_(bus); }

 private:
  std::function<void(application::IEventBus&)> subscribe_;
  std::function<void(application::IEventBus&)> unsubscribe_;
};

// Makes the pair of one event record type and a callback of it.
template <class E>
EventSubscription subscription(application::EventCallback<E> callback) {
  return EventSubscription(std::move(callback));
}

class EventCoordinator {
 public:
  // `event_bus` must outlive the registrar.
  explicit EventCoordinator(application::IEventBus& event_bus) : event_bus(event_bus) {}

  // Subscribes first and remembers the pair only when that worked; a pair may be registered
  // twice, and then runs twice per event.
  void register_(const EventSubscription& pair);
  template <class E>
  void register_(application::EventCallback<E> callback) {
    register_(subscription(std::move(callback)));
  }
  // Registers each pair in order; a failure part-way keeps the pairs registered before it.
  void register_many(std::initializer_list<EventSubscription> subscriptions);
  void register_many(const std::vector<EventSubscription>& subscriptions);
  // Releases every remembered pair in registration order and forgets them; harmless when
  // repeated, and the registrar may register again afterwards.
  void cleanup();

  application::IEventBus& event_bus;
  std::vector<EventSubscription> _subscriptions;
};

}  // namespace quarvel_visualizer::presentation
