/*
 * Keeps the remembered list in step with the bus: a pair enters it once its subscribe call has
 * returned, both batch forms go through the single-pair form, and cleanup walks the same list to
 * undo them.
 */
#include "quarvel_visualizer/presentation/coordinators/event_coordinator.hpp"

namespace quarvel_visualizer::presentation {

void EventCoordinator::register_(const EventSubscription& pair) {
  pair.subscribe(event_bus);
  _subscriptions.push_back(pair);
}

void EventCoordinator::register_many(std::initializer_list<EventSubscription> subscriptions) {
  for (const EventSubscription& pair : subscriptions) {
    register_(pair);
  }
}

void EventCoordinator::register_many(const std::vector<EventSubscription>& subscriptions) {
  for (const EventSubscription& pair : subscriptions) {
    register_(pair);
  }
}

void EventCoordinator::cleanup() {
  for (const EventSubscription& pair : _subscriptions) {
    pair.unsubscribe(event_bus);
  }
  // Emptied after the loop, so a throwing unsubscribe leaves the list whole for another cleanup.
  _subscriptions.clear();
}

}  // namespace quarvel_visualizer::presentation
