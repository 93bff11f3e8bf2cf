#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace quarvel_visualizer::support {

// A map that iterates in the order keys were first inserted. Storing under a key that is already
// there replaces the value and leaves the key at its first position, as the records read from a
// takeoff database need. Keys reached through an iterator must not be changed.
//
// Most maps of the program hold a handful of entries (a mesh's metadata, a bid's conditions), so
// a small map is searched from the front and has no index at all; once it outgrows that, an
// open-addressing index of entry positions with their hashes is kept beside the entries.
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
    entries_.reserve(items.size());
    for (const auto& item : items) {
      // A repeated key takes the later value, as insert_or_assign does, without a default value first.
      if (auto [it, inserted] = try_emplace(item.first, item.second); !inserted) it->second = item.second;
    }
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() {
    entries_.clear();
    slots_.clear();
  }
  void reserve(std::size_t n) {
    entries_.reserve(n);
    if (n > kLinearSearchLimit && slots_.size() < slots_for(n)) rebuild_index(slots_for(n));
  }

  bool contains(const K& key) const { return position_of(key) != npos; }

  iterator find(const K& key) {
    const std::size_t pos = position_of(key);
    return pos == npos ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(pos);
  }
  const_iterator find(const K& key) const {
    const std::size_t pos = position_of(key);
    return pos == npos ? entries_.end() : entries_.begin() + static_cast<std::ptrdiff_t>(pos);
  }

  // The value under `key`, or nullptr when there is none.
  V* get(const K& key) {
    const std::size_t pos = position_of(key);
    return pos == npos ? nullptr : &entries_[pos].second;
  }
  const V* get(const K& key) const {
    const std::size_t pos = position_of(key);
    return pos == npos ? nullptr : &entries_[pos].second;
  }

  V& at(const K& key) {
    V* value = get(key);
    if (!value) throw std::out_of_range("OrderedMap::at: key not found");
    return *value;
  }
  const V& at(const K& key) const {
    const V* value = get(key);
    if (!value) throw std::out_of_range("OrderedMap::at: key not found");
    return *value;
  }

  V& operator[](const K& key) { return try_emplace(key).first->second; }

  template <class... Args>
  std::pair<iterator, bool> try_emplace(const K& key, Args&&... args) {
    const std::size_t hash = indexed() || entries_.size() >= kLinearSearchLimit ? hash_(key) : 0;
    const std::size_t pos = indexed() ? indexed_position(key, hash) : linear_position(key);
    if (pos != npos) return {entries_.begin() + static_cast<std::ptrdiff_t>(pos), false};
    // The index grows before the entry is added, so a failed allocation leaves the map as it was.
    const std::size_t count = entries_.size() + 1;
    if (count >= kFreeSlot) throw std::length_error("OrderedMap: too many entries");
    if (count > kLinearSearchLimit && slots_.size() < slots_for(count)) {
      rebuild_index(std::max(slots_for(count), slots_for(entries_.capacity())));
    }
    entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    if (indexed()) place(hash, entries_.size() - 1);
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
    const std::size_t pos = position_of(key);
    if (pos == npos) return 0;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
    if (indexed()) rebuild_index(slots_.size());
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
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Up to this many entries a search from the front beats hashing the key.
  static constexpr std::size_t kLinearSearchLimit = 8;

  // An index slot: the position of an entry and the low bits of its key's hash, small enough for
  // eight slots to a cache line; `pos` kFreeSlot marks a free slot.
  static constexpr std::uint32_t kFreeSlot = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t pos = kFreeSlot;
  };
  static std::uint32_t tag_of(std::size_t hash) { return static_cast<std::uint32_t>(hash); }

  // A power of two at least twice `count`, so that the index is at most half full.
  static std::size_t slots_for(std::size_t count) { return std::bit_ceil(2 * count); }

  bool indexed() const { return !slots_.empty(); }

  // Fibonacci hashing spreads hashes that differ only in their high or low bits (the identity
  // hash of integers, say) over the whole table.
  std::size_t home_slot(std::size_t hash) const {
    const std::uint64_t spread = static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(spread >> (64 - std::countr_zero(slots_.size()))) & (slots_.size() - 1);
  }

  std::size_t position_of(const K& key) const {
    return indexed() ? indexed_position(key, hash_(key)) : linear_position(key);
  }

  std::size_t linear_position(const K& key) const {
    for (std::size_t pos = 0; pos < entries_.size(); ++pos) {
      if (eq_(entries_[pos].first, key)) return pos;
    }
    return npos;
  }

  std::size_t indexed_position(const K& key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = home_slot(hash);; s = (s + 1) & mask) {
      const Slot& slot = slots_[s];
      if (slot.pos == kFreeSlot) return npos;
      if (slot.tag == tag_of(hash) && eq_(entries_[slot.pos].first, key)) return slot.pos;
    }
  }

  void place(std::size_t hash, std::size_t pos) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = home_slot(hash);
    while (slots_[s].pos != kFreeSlot) s = (s + 1) & mask;
    slots_[s] = Slot{tag_of(hash), static_cast<std::uint32_t>(pos)};
  }

  void rebuild_index(std::size_t slot_count) {
    std::vector<Slot> fresh(slot_count);
    slots_.swap(fresh);
    for (std::size_t pos = 0; pos < entries_.size(); ++pos) place(hash_(entries_[pos].first), pos);
  }

  std::vector<value_type> entries_;
  std::vector<Slot> slots_;  // empty while the map is searched from the front
  [[no_unique_address]] Hash hash_;
  [[no_unique_address]] Eq eq_;
};

}  // namespace quarvel_visualizer::support
