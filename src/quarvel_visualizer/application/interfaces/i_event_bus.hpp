#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace quarvel_visualizer::application {

// A subscriber to events of record type E. It is called with the published record, whose fields
// are the event's named values, and may not keep it beyond the call.
//
// Identity: every EventCallback made from a callable is a new subscriber, and its copies are that
// same subscriber. Unsubscribing compares this identity, so a component keeps the EventCallback it
// subscribed and hands the same one (or a copy) to unsubscribe; wrapping the same callable again
// makes a different subscriber that is not subscribed.
template <class E>
class EventCallback {
 public:
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, EventCallback> && std::is_invocable_v<const F&, const E&>)
      EventCallback(F callable)  // implicit: a lambda stands for a new callback
      : function_(std::make_shared<const std::function<void(const E&)>>(std::move(callable))) {}

  // What unsubscribe compares; copies share it.
  const void* identity() const { return function_.get(); }

 private:
  friend class IEventBus;
  std::shared_ptr<const std::function<void(const E&)>> function_;
};

// The in-process event bus: synchronous delivery, on the publisher's thread, in subscription
// order. An event type is a record type (the entries of AppEvents); subscriptions to one type are
// never reached by a publication of another.
class IEventBus {
 public:
  virtual ~IEventBus() = default;

  // Appends `callback` to E's subscribers; a callback subscribed twice is called twice.
  template <class E>
  void subscribe(EventCallback<E> callback) {
    add_subscriber(typeid(E), erase(std::move(callback)));
  }

  // Removes the earliest subscription of `callback` to E; nothing happens when there is none.
  template <class E>
  void unsubscribe(const EventCallback<E>& callback) {
    remove_subscriber(typeid(E), callback.identity());
  }

  // Publishes an E made from `fields`, its field values in declaration order (the fields left
  // out take their defaults; a record may be passed whole instead). A value that is not a field
  // of E, or a required field left out, does not compile. The record is made only when E has
  // subscribers, and every subscriber receives that one record.
  template <class E, class... Fields>
  requires requires(Fields&&... fields) { E{std::forward<Fields>(fields)...}; }
  void publish(Fields&&... fields) {
    auto values = std::forward_as_tuple(std::forward<Fields>(fields)...);
    deliver(typeid(E), [&values](const RecordConsumer& consume) {
      const E record =
          std::apply([](auto&&... v) { return E{std::forward<decltype(v)>(v)...}; }, std::move(values));
      consume(&record);
    });
  }

 protected:
  // A subscriber with its record type erased: `target` is the subscriber's function (and its
  // identity), `invoke` calls it with a record of the type it was subscribed to.
  struct ErasedCallback {
    std::shared_ptr<const void> target;
    void (*invoke)(const void* target, const void* record);
  };
  using RecordConsumer = std::function<void(const void* record)>;
  // Makes the record of one publication and hands it to the consumer.
  using RecordMaker = std::function<void(const RecordConsumer& consume)>;

  virtual void add_subscriber(std::type_index event_type, ErasedCallback callback) = 0;
  virtual void remove_subscriber(std::type_index event_type, const void* identity) = 0;
  virtual void deliver(std::type_index event_type, const RecordMaker& make_record) = 0;

 private:
  template <class E>
  static ErasedCallback erase(EventCallback<E> callback) {
    return {std::move(callback.function_), [](const void* target, const void* record) {
              (*static_cast<const std::function<void(const E&)>*>(target))(*static_cast<const E*>(record));
            }};
  }
};

}  // namespace quarvel_visualizer::application
