#include "quarvel_visualizer/infrastructure/persistence/python_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace qi = quarvel_visualizer::infrastructure;
using nlohmann::ordered_json;

namespace {

constexpr std::size_t kDepth = 512;
constexpr double kInf = std::numeric_limits<double>::infinity();

ordered_json parse(const std::string& text) {
  return qi::parse_python_json(text, kDepth);
}

TEST(PythonJson, ReadsWhatPythonsJsonReads) {
  struct Case {
    std::string text;
    ordered_json expected;
  };
  const Case cases[] = {
      {R"({"a": [1, -2.5, true, false, null, "x"], "b": {}})",
       ordered_json{{"a", {1, -2.5, true, false, nullptr, "x"}}, {"b", ordered_json::object()}}},
      {" \t\r\n[ ]\n", ordered_json::array()},
      {"[Infinity, -Infinity]", ordered_json{kInf, -kInf}},
      // a repeated key keeps its first place and takes the last value, as a dict does
      {R"({"a": 1, "b": 2, "a": [3]})", ordered_json{{"a", {3}}, {"b", 2}}},
      {"[-0, 1E2, 2e-1, 1e400, -1e400, 1e-400]", ordered_json{0, 100.0, 0.2, kInf, -kInf, 0.0}},
      {"[9223372036854775807, 18446744073709551615, 18446744073709551616]",
       ordered_json{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max(),
                    18446744073709551616.0}},
      {R"(["\u00e9\ud83d\ude00\/\\\"\b\f\n\r\t", "é😀"])", ordered_json{"é😀/\\\"\b\f\n\r\t", "é😀"}},
      {R"("top-level text")", "top-level text"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;

  const ordered_json nan = parse(R"({"x": NaN})");
  ASSERT_TRUE(nan.at("x").is_number_float());
  EXPECT_TRUE(std::isnan(nan.at("x").get<double>()));
  EXPECT_TRUE(parse("-0").is_number_integer());
  EXPECT_TRUE(parse("-0.0").is_number_float());
}

// Objects of many keys, some repeated early and some late, as a dict takes them: each key where it
// first came, with the value it last had. Inner objects of as many keys are read the same way.
TEST(PythonJson, AnObjectOfManyRepeatedKeysKeepsFirstPlacesAndLastValues) {
  for (const int distinct : {3, 16, 17, 40, 5000}) {
    std::string text = "{";
    for (int round = 0; round < 3; ++round) {
      for (int k = 0; k < distinct; ++k) {
        if (round == 1 && k % 2) continue;  // the second round repeats every other key only
        const std::string key = fmt::format("\"k{}\": ", k);
        if (text.size() > 1) text += ", ";
        text += key;
        if (k == distinct - 1)
          text.append("{").append(key).append(std::to_string(round)).append("}");
        else
          text += std::to_string(100 * round + k);
      }
    }
    text += "}";

    ordered_json expected = ordered_json::object();
    for (int k = 0; k < distinct; ++k) {
      const std::string key = fmt::format("k{}", k);
      expected[key] = k == distinct - 1 ? ordered_json{{key, 2}} : ordered_json(200 + k);
    }
    const ordered_json read = parse(text);
    EXPECT_EQ(read, expected) << distinct << " keys";
    EXPECT_EQ(read.dump(), expected.dump()) << distinct << " keys: the order of the keys";
  }
}

// Python's json module writes a text that holds a lone surrogate (a file name that is not UTF-8)
// with its escape. UTF-8 cannot hold it: it reads as U+FFFD, and what follows reads as written.
TEST(PythonJson, ALoneSurrogateReadsAsTheReplacementCharacter) {
  struct Case {
    std::string text;
    std::string expected;
    qi::LoneSurrogates positions;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {R"("caf\udce9.mdb")", "caf" + fffd + ".mdb", {4}},
      {R"("\ud800")", fffd, {1}},
      {R"("\udc00\ud800")", fffd + fffd, {1, 7}},
      {R"("\ud800\u0041")", fffd + "A", {1}},
      {R"("\ud800\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80", {1}},
      {R"("\ud800\\u0041")", fffd + "\\u0041", {1}},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", {}},
  };
  for (const Case& c : cases) {
    qi::LoneSurrogates positions;
    EXPECT_EQ(qi::parse_python_json(c.text, kDepth, &positions), c.expected) << c.text;
    EXPECT_EQ(positions, c.positions) << c.text;
  }
  EXPECT_EQ(parse(R"({"a": "\udce9", "b": 2})"), (ordered_json{{"a", fffd}, {"b", 2}}));
}

TEST(PythonJson, RefusesWhatPythonsJsonRefuses) {
  const std::string cases[] = {
      "",
      "   ",
      "01",
      "+1",
      ".5",
      "1.",
      "1e",
      "-",
      "nan",
      "infinity",
      "-NaN",
      "tru",
      "[1,]",
      "[1 2]",
      "[1",
      R"({"a": 1,})",
      R"({"a" 1})",
      R"({a: 1})",
      "{'a': 1}",
      "[1] x",
      "{} {}",
      "\xEF\xBB\xBF{}",
      "\"tab\there\"",
      R"("\x")",
      R"("\u12")",
      R"("\ud800\u12")",
      "\"open",
      "\f[]",
  };
  for (const auto& text : cases) EXPECT_THROW(parse(text), qi::JsonSyntaxError) << text;
}

TEST(PythonJson, NestingIsFollowedToTheLimitAndRefusedBeyond) {
  const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  ordered_json at_limit = parse(nested(kDepth / 2, R"({"k": [)", "]}"));
  for (std::size_t i = 0; i < kDepth / 2; ++i) at_limit = ordered_json(at_limit.at("k").at(0));
  EXPECT_EQ(at_limit, 1);

  EXPECT_THROW(parse(nested(kDepth + 1, "[", "]")), qi::JsonNestingError);
  // Far deeper than any call stack goes: refused, not followed.
  EXPECT_THROW(parse(nested(1'000'000, "[", "]")), qi::JsonNestingError);
  EXPECT_THROW(parse(std::string(1'000'000, '[')), qi::JsonNestingError);
}

}  // namespace
