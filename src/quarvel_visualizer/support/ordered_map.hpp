#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarvel_visualizer::support {

// A map that iterates in the order keys were first inserted. Storing under a key that is already
// there replaces the value and leaves the key at its first position, as the records read from a
// takeoff database need. Keys reached through an iterator must not be changed.
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class OrderedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> items) {
    for (const auto& item : items) insert_or_assign(item.first, item.second);
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

  bool contains(const K& key) const { return index_.find(key) != index_.end(); }

  iterator find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? entries_.end() : entries_.begin() + it->second;
  }
  const_iterator find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? entries_.end() : entries_.begin() + it->second;
  }

  // The value under `key`, or nullptr when there is none.
  V* get(const K& key) {
    auto it = find(key);
    return it == end() ? nullptr : &it->second;
  }
  const V* get(const K& key) const {
    auto it = find(key);
    return it == end() ? nullptr : &it->second;
  }

  V& at(const K& key) {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("OrderedMap::at: key not found");
    return it->second;
  }
  const V& at(const K& key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("OrderedMap::at: key not found");
    return it->second;
  }

  V& operator[](const K& key) { return try_emplace(key).first->second; }

  template <class... Args>
  std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
    auto it = index_.find(key);
    if (it != index_.end()) return {entries_.begin() + it->second, false};
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    index_.emplace(key, entries_.size() - 1);
    return {entries_.end() - 1, true};
  }

  template <class M>
  std::pair<iterator, bool> insert_or_assign(const K& key, M&& value) {
    auto [it, inserted] = try_emplace(key);
    it->second = std::forward<M>(value);
    return {it, inserted};
  }

  // Removes `key`; later entries keep their relative order. Linear in the size of the map.
  std::size_t erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return 0;
    const std::size_t pos = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (std::size_t i = pos; i < entries_.size(); ++i) index_[entries_[i].first] = i;
    return 1;
  }

  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }

  // Equal when both hold the same keys with equal values in the same order.
  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<K, std::size_t, Hash, Eq> index_;
};

}  // namespace quarvel_visualizer::support
