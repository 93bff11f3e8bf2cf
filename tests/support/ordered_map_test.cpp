/*
 * Checks a map that iterates in the order in which keys were first inserted. Short tests pin down
 * single rules: what replacing, erasing and inserting again do to a key's place, and that equality
 * depends on order. A longer one runs random operations on the map and on a plain vector of pairs
 * side by side, with a normal hash and with one that always collides. The last uses widely spaced
 * integer keys, then clears the map and fills it again.
 */
#include "quarvel_visualizer/support/ordered_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

using quarvel_visualizer::support::OrderedMap;

namespace {

// Writes the entries in iteration order, so one string comparison checks keys, values and order
// together.
std::string joined(const OrderedMap<std::string, int>& m) {
  std::string out;
  for (const auto& [k, v] : m) out += k + "=" + std::to_string(v) + ";";
  return out;
}

TEST(OrderedMap, ReplacingKeepsFirstPosition) {
  OrderedMap<std::string, int> m;
  m.insert_or_assign("b", 1);
  m.insert_or_assign("a", 2);
  m["c"] = 3;
  m.insert_or_assign("b", 9);
  // The second "b" changed the value from 1 to 9 but not the place. try_emplace below does not
  // even change the value: "a" stays 2.
  EXPECT_EQ(joined(m), "b=9;a=2;c=3;");
  EXPECT_FALSE(m.try_emplace("a", 5).second);
  EXPECT_EQ(m.at("a"), 2);
}

TEST(OrderedMap, EraseKeepsOrderAndLookupsWork) {
  // A repeated key in the list acts like a replacement: "x" keeps its first place and takes the
  // last value, 4.
  OrderedMap<std::string, int> m{{"x", 1}, {"y", 2}, {"z", 3}, {"x", 4}};
  EXPECT_EQ(joined(m), "x=4;y=2;z=3;");
  EXPECT_EQ(m.erase("y"), 1u);
  EXPECT_EQ(m.erase("y"), 0u);
  EXPECT_EQ(joined(m), "x=4;z=3;");
  ASSERT_NE(m.get("z"), nullptr);
  EXPECT_EQ(*m.get("z"), 3);
  EXPECT_EQ(m.get("y"), nullptr);
  // Erasing forgets the old place, so "y" comes back at the end, behind "z".
  m["y"] = 5;
  EXPECT_EQ(joined(m), "x=4;z=3;y=5;");
  EXPECT_THROW(m.at("nope"), std::out_of_range);
  EXPECT_EQ(m.keys(), (std::vector<std::string>{"x", "z", "y"}));
}

TEST(OrderedMap, EqualityIsOrderSensitive) {
  OrderedMap<std::string, int> a{{"x", 1}, {"y", 2}};
  OrderedMap<std::string, int> b{{"y", 2}, {"x", 1}};
  EXPECT_FALSE(a == b);
  // Erasing and inserting "y" again moves it behind "x". Now b has a's order, and the two compare
  // equal.
  b.erase("y");
  b["y"] = 2;
  EXPECT_TRUE(a == b);
}

// Every key in one bucket: lookups must walk past the others.
struct SameHash {
  std::size_t operator()(const std::string&) const { return 42; }
};

// Random inserts, replacements, erasures and look-ups, checked against a list searched from the
// front, across the size at which the map starts to keep an index.
template <class Map>
void check_against_a_plain_list(unsigned seed, int key_range, bool reserve_first) {
  // A fixed seed gives the same sequence of operations on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> key_of(0, key_range - 1);
  std::uniform_int_distribution<int> action(0, 9);
  Map map;
  if (reserve_first) map.reserve(static_cast<std::size_t>(key_range));
  std::vector<std::pair<std::string, int>> plain;
  const auto plain_find = [&plain](const std::string& key) {
    return std::find_if(plain.begin(), plain.end(), [&key](const auto& e) { return e.first == key; });
  };
  for (int step = 0; step < 4000; ++step) {
    const std::string key = "{key-" + std::to_string(key_of(rng)) + "}";
    const int a = action(rng);
    // Of the ten equally likely actions, 0 to 5 insert or replace, 6 erases and 7 to 9 look up.
    // Insertions outnumber erasures six to one, so the map tends to fill up to its key range.
    if (a < 6) {
      // The step number serves as the value, so each write stores a new one and a replacement that
      // did not happen is noticed.
      const bool inserted = map.insert_or_assign(key, step).second;
      const auto it = plain_find(key);
      EXPECT_EQ(inserted, it == plain.end());
      if (it == plain.end())
        plain.emplace_back(key, step);
      else
        it->second = step;
    } else if (a < 7) {
      const auto it = plain_find(key);
      // The map erases first and its count is compared with the list before the list drops the
      // entry. Erasing from the middle of the vector keeps the order of the rest, which the map
      // must match.
      ASSERT_EQ(map.erase(key), it == plain.end() ? 0u : 1u);
      if (it != plain.end()) plain.erase(it);
    } else {
      const auto it = plain_find(key);
      const int* value = map.get(key);
      ASSERT_EQ(value != nullptr, it != plain.end()) << key;
      if (value) {
        EXPECT_EQ(*value, it->second);
      }
      EXPECT_EQ(map.contains(key), it != plain.end());
    }
    ASSERT_EQ(map.size(), plain.size());
  }
  // Compares pair by pair from the front, so the order must agree as well as the content.
  ASSERT_TRUE(std::equal(map.begin(), map.end(), plain.begin(), plain.end()));
  // Look-ups in the copy must work by themselves, and adding to it must leave the original alone.
  // "{new}" cannot clash with a generated key, since those start with "{key-".
  Map copy = map;
  for (const auto& [key, value] : plain) {
    ASSERT_NE(copy.get(key), nullptr) << key;
    EXPECT_EQ(*copy.get(key), value);
  }
  copy["{new}"] = 1;
  EXPECT_EQ(map.get("{new}"), nullptr);
  EXPECT_FALSE(copy == map);
}

TEST(OrderedMap, SmallAndIndexedMapsBehaveAlike) {
  // The range caps the size: with 5 possible keys the map never holds more than 5 entries, while
  // 600 lets it grow large. Reserving first must make no difference to the results.
  for (const int key_range : {5, 9, 40, 600}) {
    for (const bool reserve_first : {false, true}) {
      SCOPED_TRACE(testing::Message() << key_range << " keys, reserved " << reserve_first);
      check_against_a_plain_list<OrderedMap<std::string, int>>(static_cast<unsigned>(key_range), key_range,
                                                               reserve_first);
      check_against_a_plain_list<OrderedMap<std::string, int, SameHash>>(7, key_range, reserve_first);
    }
  }
}

TEST(OrderedMap, ManyIntegerKeysInStridesStayReachable) {
  OrderedMap<std::int64_t, std::int64_t> m;
  // The keys are multiples of 1,048,576, so their low 20 bits are all zero. An index that picked
  // slots by the low bits of an unmixed hash would crowd them together. The largest, 4999 << 20,
  // also exceeds 32 bits.
  for (std::int64_t k = 0; k < 5000; ++k) m[k << 20] = k;
  for (std::int64_t k = 0; k < 5000; ++k) ASSERT_EQ(m.at(k << 20), k);
  EXPECT_EQ(m.get(1), nullptr);
  EXPECT_EQ(m.begin()->first, 0);
  EXPECT_EQ((m.end() - 1)->second, 4999);
  // Key 0 was present before, so finding it after clear() would mean that a stale index entry
  // survived. The map must then accept new keys as usual.
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.get(0), nullptr);
  m[7] = 1;
  EXPECT_EQ(m.at(7), 1);
}

}  // namespace
