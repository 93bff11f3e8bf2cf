#include "quarvel_visualizer/support/ordered_map.hpp"

#include <gtest/gtest.h>

#include <string>

using quarvel_visualizer::support::OrderedMap;

namespace {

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
  EXPECT_EQ(joined(m), "b=9;a=2;c=3;");
  EXPECT_FALSE(m.try_emplace("a", 5).second);
  EXPECT_EQ(m.at("a"), 2);
}

TEST(OrderedMap, EraseKeepsOrderAndLookupsWork) {
  OrderedMap<std::string, int> m{{"x", 1}, {"y", 2}, {"z", 3}, {"x", 4}};
  EXPECT_EQ(joined(m), "x=4;y=2;z=3;");
  EXPECT_EQ(m.erase("y"), 1u);
  EXPECT_EQ(m.erase("y"), 0u);
  EXPECT_EQ(joined(m), "x=4;z=3;");
  ASSERT_NE(m.get("z"), nullptr);
  EXPECT_EQ(*m.get("z"), 3);
  EXPECT_EQ(m.get("y"), nullptr);
  m["y"] = 5;
  EXPECT_EQ(joined(m), "x=4;z=3;y=5;");
  EXPECT_THROW(m.at("nope"), std::out_of_range);
  EXPECT_EQ(m.keys(), (std::vector<std::string>{"x", "z", "y"}));
}

TEST(OrderedMap, EqualityIsOrderSensitive) {
  OrderedMap<std::string, int> a{{"x", 1}, {"y", 2}};
  OrderedMap<std::string, int> b{{"y", 2}, {"x", 1}};
  EXPECT_FALSE(a == b);
  b.erase("y");
  b["y"] = 2;
  EXPECT_TRUE(a == b);
}

}  // namespace
