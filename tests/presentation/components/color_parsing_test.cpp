#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>
#include <string>

#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"

namespace qp = quarvel_visualizer::presentation;
using qp::ColorTuple;

namespace {

constexpr double G = 128 / 255.0;  // the grey of "#808080"

QVariantMap map_of(std::initializer_list<std::pair<const char*, QVariant>> items) {
  QVariantMap map;
  for (const auto& [key, value] : items) map.insert(QString::fromUtf8(key), value);
  return map;
}

struct ColorCase {
  std::string label;
  QVariant entry;
  ColorTuple expected;
};

}  // namespace

TEST(NormalizeColorValue, LooseEntriesGiveTheirComponents) {
  const QVariant nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<ColorCase> cases = {
      {"hex with #", QString("#FF8000"), {1.0, G, 0.0, 1.0}},
      {"hex without #", QString("ff8000"), {1.0, G, 0.0, 1.0}},
      {"hex with ##", QString("##ff8000"), {1.0, G, 0.0, 1.0}},
      {"three digits", QString("#f80"), {0.5, 0.5, 0.5, 1.0}},
      {"eight digits", QString("#ff800080"), {0.5, 0.5, 0.5, 1.0}},
      {"empty text", QString(""), {0.5, 0.5, 0.5, 1.0}},
      {"map with colour and opacity",
       map_of({{"color", "#00ff00"}, {"opacity", 0.25}}),
       {0.0, 1.0, 0.0, 0.25}},
      {"map with opacity only", map_of({{"opacity", 0.3}}), {G, G, G, 0.3}},
      {"opacity above one", map_of({{"opacity", 1.5}}), {G, G, G, 1.0}},
      {"opacity below zero", map_of({{"opacity", -1}}), {G, G, G, 0.0}},
      {"opacity as text", map_of({{"opacity", " 0.5 "}}), {G, G, G, 0.5}},
      {"NaN opacity", map_of({{"opacity", nan}}), {G, G, G, 1.0}},
      {"rgba text times opacity",
       map_of({{"color", "rgba(255, 0, 0, 0.5)"}, {"opacity", 0.5}}),
       {1.0, 0.0, 0.0, 0.25}},
      {"RGB in capitals, 0-1 scale", QString("RGB(0.2, 0.4, 0.6)"), {0.2, 0.4, 0.6, 1.0}},
      {"rgb of ones is white", QString("rgb(1, 1, 1)"), {1.0, 1.0, 1.0, 1.0}},
      {"rgb above one is 0-255", QString("rgb(2, 2, 2)"), {2 / 255.0, 2 / 255.0, 2 / 255.0, 1.0}},
      {"alpha clamped, never scaled", QString("rgba(255, 0, 0, 128)"), {1.0, 0.0, 0.0, 1.0}},
      {"scaled then clamped", QString("rgb(300, -5, 0)"), {1.0, 0.0, 0.0, 1.0}},
      {"fifth component ignored", QString("rgba(0, 0, 0, 0.5, 0.9)"), {0.0, 0.0, 0.0, 0.5}},
      {"list of text and opacity", QVariantList{"#0000ff", 0.5}, {0.0, 0.0, 1.0, 0.5}},
      {"list of a 0-255 list", QVariantList{QVariantList{255, 128, 0}, 2}, {1.0, G, 0.0, 1.0}},
      {"three numbers are colour and opacity", QVariantList{1.0, 0.0, 0.0}, {G, G, G, 0.0}},
      {"colour list of four", map_of({{"color", QVariantList{0.2, 0.4, 0.6, 0.1}}}), {0.2, 0.4, 0.6, 1.0}},
      {"colour list of two", map_of({{"color", QVariantList{0.2, 0.4}}}), {G, G, G, 1.0}},
      {"null colour", map_of({{"color", QVariant()}}), {G, G, G, 1.0}},
      {"null entry", QVariant(), {G, G, G, 1.0}},
      {"number entry", QVariant(42), {G, G, G, 1.0}},
      {"empty list", QVariantList{}, {G, G, G, 1.0}},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ColorTuple actual = qp::_normalize_color_value(c.entry);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(actual[i], c.expected[i]) << "component " << i;
  }
}

TEST(NormalizeColorValue, MalformedPartsOfKnownFormsAreErrors) {
  const std::vector<std::pair<std::string, QVariant>> cases = {
      {"no parentheses", QString("rgb 1, 2, 3")},
      {"two components", QString("rgb(1, 2)")},
      {"component not a number", QString("rgb(1, x, 3)")},
      {"parentheses the wrong way round", QString("rgb)1, 2, 3(")},
      {"not hexadecimal", QString("#GG0000")},
      {"null opacity", map_of({{"opacity", QVariant()}})},
      {"opacity not numeric", map_of({{"opacity", "half"}})},
      {"list component not a number", QVariantList{QVariant(QVariantList{"red", 0, 0})}},
  };
  for (const auto& [label, entry] : cases) {
    SCOPED_TRACE(label);
    EXPECT_ANY_THROW(qp::_normalize_color_value(entry));
  }
}

TEST(ParseColorTexts, TheTwoTextFormsDirectly) {
  EXPECT_EQ(qp::_parse_hex_color("#000000"), (std::array<double, 3>{0.0, 0.0, 0.0}));
  EXPECT_EQ(qp::_parse_hex_color("aBcDeF"),
            (std::array<double, 3>{0xab / 255.0, 0xcd / 255.0, 0xef / 255.0}));
  // The text before "(" is not examined.
  EXPECT_EQ(qp::_parse_rgba_string("anything(0.1, 0.2, 0.3, 0.4)"), (ColorTuple{0.1, 0.2, 0.3, 0.4}));
}
