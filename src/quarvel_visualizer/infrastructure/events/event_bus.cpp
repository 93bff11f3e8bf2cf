/*
 * Keeps each event type's callbacks in subscription order and calls them in that order for a
 * published record.
 */
#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"

#include <algorithm>

namespace quarvel_visualizer::infrastructure {

void EventBus::add_subscriber(std::type_index event_type, ErasedCallback callback) {
  subscribers_[event_type].push_back(std::move(callback));
}

void EventBus::remove_subscriber(std::type_index event_type, const ErasedCallback& callback) {
  const auto entry = subscribers_.find(event_type);
  if (entry == subscribers_.end()) return;
  auto& callbacks = entry->second;
  const auto first =
      std::find_if(callbacks.begin(), callbacks.end(), [&callback](const ErasedCallback& subscribed) {
        return subscribed.same(subscribed.target.get(), callback.target.get());
      });
  if (first == callbacks.end()) return;
  // Only the first match goes: a callback added twice is still called once per event after one
  // removal.
  callbacks.erase(first);
  if (callbacks.empty()) subscribers_.erase(entry);
}

void EventBus::deliver(std::type_index event_type, const RecordMaker& make_record) {
  const auto entry = subscribers_.find(event_type);
  if (entry == subscribers_.end()) return;
  // Who is called is fixed now: callbacks may subscribe, unsubscribe or publish while this runs.
  const std::vector<ErasedCallback> snapshot = entry->second;
  // Because of the early return above, a record without subscribers is never built. A callback
  // unsubscribed by an earlier one in this round is still called, since the snapshot holds it.
  make_record([&snapshot](const void* record) {
    for (const auto& callback : snapshot) callback.invoke(callback.target.get(), record);
  });
}

}  // namespace quarvel_visualizer::infrastructure
