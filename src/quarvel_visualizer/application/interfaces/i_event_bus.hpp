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

namespace event_bus_detail {

// What a subscriber calls, and what says whether two subscribers are the same.
template <class E>
class CallbackTarget {
 public:
  virtual ~CallbackTarget() = default;
  virtual void call(const E& record) const = 0;
  virtual bool same_as(const CallbackTarget& other) const = 0;
};

// A closure is only ever the same as itself: its copies share it.
template <class E, class F>
class ClosureTarget final : public CallbackTarget<E> {
 public:
  explicit ClosureTarget(F closure) : closure_(std::move(closure)) {}
  void call(const E& record) const override { std::invoke(closure_, record); }
  bool same_as(const CallbackTarget<E>& other) const override { return &other == this; }

 private:
  F closure_;
};

template <class E>
class FunctionTarget final : public CallbackTarget<E> {
 public:
  explicit FunctionTarget(void (*function)(const E&)) : function_(function) {}
  void call(const E& record) const override { function_(record); }
  bool same_as(const CallbackTarget<E>& other) const override {
    const auto* function = dynamic_cast<const FunctionTarget*>(&other);
    return function && function->function_ == function_;
  }

 private:
  void (*function_)(const E&);
};

template <class E, class R, class Operation>
class OperationTarget final : public CallbackTarget<E> {
 public:
  OperationTarget(R* receiver, Operation operation) : receiver_(receiver), operation_(operation) {}
  void call(const E& record) const override { std::invoke(operation_, receiver_, record); }
  bool same_as(const CallbackTarget<E>& other) const override {
    const auto* bound = dynamic_cast<const OperationTarget*>(&other);
    return bound && bound->receiver_ == receiver_ && bound->operation_ == operation_;
  }

 private:
  R* receiver_;
  Operation operation_;
};

}  // namespace event_bus_detail

// A subscriber to events of record type E. It is called with the published record, whose fields
// are the event's named values, and may not keep it beyond the call; what it gives back is
// ignored.
//
// Identity, which unsubscribe compares: a callback made from an operation of a receiver is the
// same as every other made from that operation of that receiver, and one made from a free
// function the same as every other made from that function, however often each is wrapped. A
// closure (a lambda) is the same only as its copies, so a component that subscribes one keeps
// the EventCallback and hands it, or a copy, to unsubscribe.
//
// A subscription holds the receiver by its address only: the receiver unsubscribes before it
// goes away, or lives as long as the bus.
template <class E>
class EventCallback {
 public:
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, EventCallback> && std::is_invocable_v<const F&, const E&>)
      EventCallback(F closure)  // implicit: a lambda stands for a new callback
      : target_(std::make_shared<const event_bus_detail::ClosureTarget<E, F>>(std::move(closure))) {}

  EventCallback(void (*function)(const E&))  // implicit, as a function stands for itself
      : target_(std::make_shared<const event_bus_detail::FunctionTarget<E>>(function)) {}

  template <class R, class Operation>
  requires std::is_member_function_pointer_v<Operation> && std::is_invocable_v<Operation, R*, const E&>
  EventCallback(R* receiver, Operation operation)
      : target_(std::make_shared<const event_bus_detail::OperationTarget<E, R, Operation>>(receiver,
                                                                                           operation)) {}

 private:
  friend class IEventBus;
  std::shared_ptr<const event_bus_detail::CallbackTarget<E>> target_;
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
    remove_subscriber(typeid(E), erase(callback));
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
  // A subscriber with its record type erased: `invoke` calls `target` with a record of the type
  // it was subscribed to, `same` tells whether two targets of that type are the same subscriber.
  struct ErasedCallback {
    std::shared_ptr<const void> target;
    void (*invoke)(const void* target, const void* record);
    bool (*same)(const void* target, const void* other);
  };
  using RecordConsumer = std::function<void(const void* record)>;
  // Makes the record of one publication and hands it to the consumer.
  using RecordMaker = std::function<void(const RecordConsumer& consume)>;

  virtual void add_subscriber(std::type_index event_type, ErasedCallback callback) = 0;
  virtual void remove_subscriber(std::type_index event_type, const ErasedCallback& callback) = 0;
  virtual void deliver(std::type_index event_type, const RecordMaker& make_record) = 0;

 private:
  template <class E>
  static ErasedCallback erase(EventCallback<E> callback) {
    using Target = event_bus_detail::CallbackTarget<E>;
    return {std::move(callback.target_),
            [](const void* target, const void* record) {
              static_cast<const Target*>(target)->call(*static_cast<const E*>(record));
            },
            [](const void* target, const void* other) {
              return static_cast<const Target*>(target)->same_as(*static_cast<const Target*>(other));
            }};
  }
};

}  // namespace quarvel_visualizer::application
