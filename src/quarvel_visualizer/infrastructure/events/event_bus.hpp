#pragma once

#include <typeindex>
#include <unordered_map>
#include <vector>

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"

namespace quarvel_visualizer::infrastructure {

// The one event bus of the process. It takes no lock: every subscription and publication happens
// on the GUI thread. A subscription keeps its callback, and what the callback holds, alive until
// it is unsubscribed.
class EventBus final : public application::IEventBus {
 public:
  EventBus() = default;

 protected:
  void add_subscriber(std::type_index event_type, ErasedCallback callback) override;
  void remove_subscriber(std::type_index event_type, const ErasedCallback& callback) override;
  void deliver(std::type_index event_type, const RecordMaker& make_record) override;

 private:
  // No event type maps to an empty list: an entry lives from the first subscription to the
  // removal of the last.
  std::unordered_map<std::type_index, std::vector<ErasedCallback>> subscribers_;
};

}  // namespace quarvel_visualizer::infrastructure
