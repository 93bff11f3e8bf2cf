/*
 * Pins down two text readers: one turns the elevation after an "@" in a name into inches, the
 * other turns a semicolon-separated list into doubles. Tables of exact results cover the accepted
 * forms, and seeded random texts compare the list reader bit for bit with parse_real_literal.
 * Further tests watch the list reader's cache through the identity of the returned pointers: equal
 * texts share a list until enough other texts have pushed it out. The last test runs both readers
 * from four threads.
 */
#include "quarvel_visualizer/infrastructure/parsers/position_parser.hpp"

#include <gtest/gtest.h>
#include <fmt/core.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"

namespace qi = quarvel_visualizer::infrastructure;
using quarvel_visualizer::support::ConversionError;

namespace {

struct ElevationCase {
  std::string name;
  double inches;
};

// A leading sign covers feet and inches together, so "-2' 6"" is -(2 * 12 + 6) = -30. Metric
// values come out as centimetres over 2.54: 2.5 m is 250 / 2.54, about 98.43. An "@" with no
// elevation after it is passed over, which is why "A @ x @ 4'" gives 48. Text that fits no form
// gives 0.
TEST(ExtractZValueFromName, ReadsImperialAndMetricElevations) {
  const ElevationCase cases[] = {
      // feet and inches
      {"Footing @ 10' 6\"", 126},
      {"Slab @ 10'-6 1/2\"", 126.5},
      {"Slab @ 10' - 6\"", 126},
      {"Wall @ -2' 6\"", -30},
      {"Wall @ -10'-6\"", -126},
      {"Curb @ 10′ 6\"", 126},
      {"Curb @ 10′-6 1/2\"", 126.5},
      {"Slab @ 10' 6  1/2\"", 126.5},
      {"Slab @ 10' 6-1/2\"", 120},  // inches joined to their fraction by a dash: the feet alone
      // feet only, inches only
      {"Beam @ 12'", 144},
      {"Wall @ 10' 6", 120},
      {"Pad @ 6 1/2\"", 6.5},
      {"Pad @ 6\"", 6},
      {"Pad @ - 6\"", -6},
      {"Pad @ 1/2\"", 0},
      {"Wall@5'", 60},
      {"A @ x @ 4'", 48},
      {"Wall @ @ 3'", 36},
      {"Wall @ 10.5'", 0},
      {"Wall @ 10' 6.5\"", 120},
      {"Wall @ .5'", 0},
      {"Wall @ +5'", 0},
      // metres and centimetres
      {"Deck @ 2.5 m", 98.4251968503937},
      {"Deck @ 2,5m", 98.4251968503937},
      {"Deck @ 3 meters", 118.11023622047244},
      {"Deck @ 3 meter", 118.11023622047244},
      {"Deck @ - 2 m", -78.74015748031496},
      {"Deck @ 2 m 50 cm", 78.74015748031496},
      {"Deck @ 25 mm", 984.251968503937},
      {"Ledge @ 250 cm", 98.4251968503937},
      {"Ledge @ 250,0cm", 98.4251968503937},
      {"Ledge @ 12 centimeters", 4.724409448818897},
      {"Ledge @ 12 centimeter", 4.724409448818897},
      {"Deck @ 2 M", 0},
      {"Deck @ 2 CM", 0},
      // no elevation
      {"Grade", 0},
      {"", 0},
      {"Grade @", 0},
      {"Grade @ level 2", 0},
      // every Unicode decimal digit counts, as does Unicode white space
      {"Wall @ ١٢'", 144},
      {"Wall @\u00a010'\u00a06\"", 126},
      // beyond a double's range
      {"Deck @ 1" + std::string(400, '0') + " m", std::numeric_limits<double>::infinity()},
      {"Deck @ 0." + std::string(400, '0') + "1 m", 0},
  };
  // Exact equality is meant here; it also holds for infinity, which equals itself.
  for (const auto& c : cases) EXPECT_EQ(qi::extract_z_value_from_name(c.name), c.inches) << c.name;
  EXPECT_EQ(qi::extract_z_value_from_name(std::nullopt), 0.0);
}

TEST(ExtractZValueFromName, FailuresAreRaisedAgainAndNotCached) {
  // The second round shows that a first failure leaves no value behind. A zero denominator raises
  // std::domain_error with or without feet in front.
  for (int call = 0; call < 2; ++call) {
    EXPECT_THROW(qi::extract_z_value_from_name("Pad @ 6 1/0\""), std::domain_error);
    EXPECT_THROW(qi::extract_z_value_from_name("Slab @ 10' 6 1/0\""), std::domain_error);
    // a tab between the whole inches and the fraction is no blank: "6\t1" is no whole number
    EXPECT_THROW(qi::extract_z_value_from_name("Pad @ 6\t1/2\""), ConversionError);
  }
}

TEST(CmToInches, DividesByTwoPointFiveFour) {
  EXPECT_EQ(qi::cm_to_inches(254.0), 100.0);
  EXPECT_EQ(qi::cm_to_inches(-2.54), -1.0);
}

struct PositionCase {
  std::string text;
  std::vector<double> numbers;
};

// If dropping trailing zeros leaves an odd count, one zero stays: "1;0;2;0;0;0" comes down to 1,
// 0, 2 and ends as 1, 0, 2, 0. "1;2;3" keeps three numbers because nothing was dropped. The
// line-feed entities contain a semicolon themselves, so a plain split would leave "&#xA" behind as
// a bad piece.
TEST(ParsePosition, ReadsNumbersAndDropsTrailingZerosButNoHalfPair) {
  const double inf = std::numeric_limits<double>::infinity();
  const PositionCase cases[] = {
      {"1.5;2;3", {1.5, 2, 3}},
      {"&#xA;1.5; 2 ;;3&#10;", {1.5, 2, 3}},
      {"&#xa;1&#x0A;;2", {1, 2}},
      {"1;2;0;0", {1, 2}},
      {"1;0;2;0", {1, 0, 2, 0}},
      {"1;0;2;0;0;0", {1, 0, 2, 0}},
      {"5;0", {5, 0}},
      {"1;2;3;4;5;0;0", {1, 2, 3, 4, 5, 0}},
      {"0;0", {}},
      {"0", {}},
      {"", {}},
      {" ; ;; ", {}},
      {"&#xA;", {}},
      {"1e3;-2.5E-1;+4", {1000, -0.25, 4}},
      {"12345678;-1234567;1234.567;-.5;5.;123456789;-12345678;7",
       {12345678, -1234567, 1234.567, -0.5, 5, 123456789, -12345678, 7}},
      {"inf;-Infinity", {inf, -inf}},
      {"\t1\u00a0;\u20032\n", {1, 2}},
      // beyond a double's range: 0.0 (with the sign) and inf, exponent or not
      {"3;0." + std::string(330, '0') + "1;2", {3, 0, 2}},
      {"4;-0." + std::string(400, '0') + "5e+2;5", {4, -0.0, 5}},
      {"1" + std::string(400, '0') + ";1", {inf, 1}},
  };
  // Vector equality takes -0.0 and 0.0 as equal, so the sign of a zero is checked separately
  // below. NaN equals nothing, not even itself, and so cannot stand in the table.
  for (const auto& c : cases) EXPECT_EQ(*qi::parse_position(c.text), c.numbers) << c.text;
  // No text gives an empty list, not a null pointer.
  EXPECT_TRUE(qi::parse_position(std::nullopt)->empty());

  // The last -0.0 is dropped like any other zero; two numbers remain, an even count, so it does
  // not come back.
  const auto signed_zero = *qi::parse_position("-0;1;-0.0");
  ASSERT_EQ(signed_zero.size(), 2u);
  EXPECT_TRUE(std::signbit(signed_zero[0]));
  // NaN is not equal to 0.0 and therefore does not count as a trailing zero.
  const auto trailing_nan = *qi::parse_position("1;nan");
  ASSERT_EQ(trailing_nan.size(), 2u);
  EXPECT_TRUE(std::isnan(trailing_nan[1]));
}

// Plain decimals take a fast road; every result must be the correctly rounded one that the
// general reader gives.
TEST(ParsePosition, PlainDecimalsReadExactlyAsTheGeneralReaderReadsThem) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  // 9007199254740992 is 2^53, beyond which doubles skip whole numbers: 9007199254740993 lies
  // halfway between two of them and must round to the even one, 9007199254740992. The literals
  // with 22 decimals have more digits than a 64-bit integer can hold.
  std::vector<std::string> texts = {"9007199254740991",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "0.1234567890123456789012",
                                    "1.0000000000000000000001",
                                    "-0.000",
                                    "+17.",
                                    ".5",
                                    "123456789.123456",
                                    "0.3",
                                    "2.675",
                                    "1e22",
                                    "1E-7"};
  for (int i = 0; i < 100000; ++i) {
    std::string digits = std::to_string(rng() % 100000000000000000ull);
    digits = digits.substr(0, 1 + rng() % digits.size());
    // The point may fall before the first digit or after the last, so forms such as ".52" and
    // "52." turn up too.
    const std::size_t point = rng() % (digits.size() + 1);
    std::string text = fmt::format("{}{}.{}", rng() % 3 == 0 ? "-" : "", digits.substr(0, point), digits.substr(point));
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const double expected = quarvel_visualizer::support::parse_real_literal(text);
    // The added 1 keeps a zero such as "-0.000" from being dropped as a trailing one, so each text
    // must give two numbers.
    const auto numbers = qi::parse_position(text + ";1");
    ASSERT_EQ(numbers->size(), 2u) << text;
    // Comparing bits tells -0.0 from 0.0, which == does not.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(numbers->front()), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

// Long texts of many pieces, as the takeoff application writes them: digit runs of every length
// from every place in the text, blanks and empty pieces between them, and the text's end inside a
// number.
TEST(ParsePosition, LongTextsReadEveryPieceAsTheGeneralReaderReadsIt) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    std::vector<double> expected;
    const int pieces = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < pieces; ++i) {
      // The longer separator adds empty pieces; nothing is put into expected for them, since they
      // must yield no number.
      if (i) text += rng() % 8 == 0 ? " ; ;" : ";";
      std::string piece = rng() % 4 == 0 ? "-" : "";
      const std::size_t whole = rng() % 22, fraction = rng() % 12;
      for (std::size_t d = 0; d < whole; ++d) piece += static_cast<char>('0' + rng() % 10);
      if (fraction || whole == 0) piece += ".";
      // Without whole digits at least one digit must follow the point, because a bare "." is
      // rejected.
      for (std::size_t d = 0; d < fraction || (whole == 0 && d == 0); ++d)
        piece += static_cast<char>('0' + rng() % 10);
      text += piece;
      expected.push_back(quarvel_visualizer::support::parse_real_literal(piece));
    }
    // The full list is kept because dropping the zeros may have to give one value back.
    const std::vector<double> all = expected;
    while (!expected.empty() && expected.back() == 0.0) expected.pop_back();
    // The first dropped value returns with its own sign, which the bit comparison needs: 0.5,
    // -0.0, 0.0 is cut to 0.5 and becomes 0.5, -0.0. An odd list from which nothing was dropped
    // stays odd.
    if (expected.size() % 2 == 1 && expected.size() < all.size()) expected.push_back(all[expected.size()]);
    const auto numbers = qi::parse_position(text);
    ASSERT_EQ(numbers->size(), expected.size()) << text;
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint64_t>((*numbers)[i]), std::bit_cast<std::uint64_t>(expected[i]))
          << text << " #" << i;
  }
}

TEST(ParsePosition, RejectsPiecesThatAreNoNumbers) {
  // Decimals need a point here, although elevations also accept a comma, and blanks may surround a
  // number but not split it. The spelling of an entity matters: "&#xA;" is read, "&#XA;" throws.
  for (const char* text : {"1,5;2", "1;2 3", "1;x", "&#XA;1", "&#x0a;1", "1;0x10"})
    EXPECT_THROW(qi::parse_position(text), ConversionError) << text;
  // One bad piece rejects the whole text: in "1;2.;.;3" the "2." is a number, but the lone "." is
  // not.
  for (const char* text : {"1.2.3", "-", "+", ".", "--1", "1-", "1.5e", "1;2.;.;3"})
    EXPECT_THROW(qi::parse_position(text), ConversionError) << text;
}

TEST(ParsePosition, EqualTextsShareOneListWhileCached) {
  const auto first = qi::parse_position("7;8;9");
  EXPECT_EQ(qi::parse_position("7;8;9").get(), first.get());
  // 512 other texts push it out of the cache; the list then read anew is another one.
  for (int i = 0; i < 512; ++i) qi::parse_position(std::to_string(i) + ";1");
  const auto again = qi::parse_position("7;8;9");
  // The old list is still held by first, so its address cannot have been reused for the new one.
  EXPECT_NE(again.get(), first.get());
  EXPECT_EQ(*again, *first);
}

// A full cache hands its oldest entry to the next text; an entry that held a huge text gets a
// buffer of its own size again.
TEST(ParsePosition, HugeAndSmallTextsPassThroughAFullCache) {
  std::string huge;
  // The last value is 39999 % 97 = 35, not zero, so no trailing zeros are dropped and all 40000
  // numbers remain.
  for (int i = 0; i < 40000; ++i) huge += std::to_string(i % 97) + ";";
  const auto huge_numbers = qi::parse_position(huge);
  ASSERT_EQ(huge_numbers->size(), 40000u);
  EXPECT_EQ((*huge_numbers)[39999], 39999 % 97);
  // Each round sends 600 different texts, more than the 512 that pushed an entry out above. The
  // second number changes with the round, so round two cannot be served from round one.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 600; ++i) {
      const auto numbers = qi::parse_position(std::to_string(i) + ";" + std::to_string(round + 1));
      ASSERT_EQ(*numbers, (std::vector<double>{static_cast<double>(i), round + 1.0}));
    }
  EXPECT_EQ(*qi::parse_position(huge), *huge_numbers);
}

// Only one new text comes between two uses of "5;6". Dropping the entry unused for longest keeps
// it; dropping by time of insertion would lose it during the 1000 texts.
TEST(ParsePosition, RecentlyUsedTextsStayCached) {
  const auto kept = qi::parse_position("5;6");
  for (int i = 0; i < 1000; ++i) {
    qi::parse_position(std::to_string(i) + ";2");
    ASSERT_EQ(qi::parse_position("5;6").get(), kept.get());
  }
}

TEST(ParseCaches, ServeSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The copy of t is needed because the loop goes on changing it while the thread runs.
    threads.emplace_back([t] {
      for (int i = 0; i < 3000; ++i) {
        // As 700 is a multiple of 7, n % 7 equals t: each thread cycles through 100 list texts of
        // its own, while the names built from n % 90 overlap between threads.
        const int n = (i * 7 + t) % 700;
        const auto numbers = qi::parse_position(std::to_string(n) + ";1");
        EXPECT_EQ(numbers->front(), n);
        EXPECT_EQ(qi::extract_z_value_from_name("W @ " + std::to_string(n % 90) + "'"), (n % 90) * 12);
      }
    });
  }
  // Destroying a std::thread that was not joined would end the program.
  for (auto& thread : threads) thread.join();
}

}  // namespace
