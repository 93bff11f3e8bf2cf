/*
 * Pins down how a database value turns into text, a 64-bit integer, a double or a yes/no presence,
 * with Python's results as the model for text and number forms. Most tests walk a table of inputs
 * with expected results, or of inputs that must throw ConversionError, so a new case is usually
 * one more row. The tests share no changing state and can run in any order. The conversion tests
 * label a failing row with text_form, so a fault there also garbles their messages.
 */
#include "quarvel_visualizer/support/db_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qs = quarvel_visualizer::support;
using qs::DbValue;

namespace {

// NaN is unequal even to itself, so rows built on it check the text, the throw or the presence,
// never equality with a NaN result.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A value and the exact text it must give, compared byte for byte.
struct TextCase {
  DbValue value;
  std::string text;
};

TEST(TextForm, MatchesPythonStr) {
  // Doubles keep plain notation from 0.0001 up to below 1e16 and take an exponent outside that
  // range: 1e15 gives 1000000000000000.0, but 1e16 gives 1e+16. Microseconds are padded to six
  // digits, so 120 ends in .000120. Bytes holding a single quote are wrapped in double quotes
  // instead.
  const TextCase cases[] = {
      {DbValue(), "None"},
      {DbValue(""), ""},
      {DbValue("Bäume ✓"), "Bäume ✓"},
      {DbValue(12), "12"},
      {DbValue(-7), "-7"},
      {DbValue(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {DbValue(12.0), "12.0"},
      {DbValue(-0.0), "-0.0"},
      {DbValue(0.0), "0.0"},
      {DbValue(0.0001), "0.0001"},
      {DbValue(0.00001), "1e-05"},
      {DbValue(0.000123), "0.000123"},
      {DbValue(1.5e-7), "1.5e-07"},
      {DbValue(1e15), "1000000000000000.0"},
      {DbValue(1e16), "1e+16"},
      {DbValue(1.5e20), "1.5e+20"},
      {DbValue(1e100), "1e+100"},
      {DbValue(123456789012345678.0), "1.2345678901234568e+17"},
      {DbValue(0.1), "0.1"},
      {DbValue(2.7), "2.7"},
      {DbValue(1.0 / 3.0), "0.3333333333333333"},
      {DbValue(5e-324), "5e-324"},
      {DbValue(kNan), "nan"},
      {DbValue(kInf), "inf"},
      {DbValue(-kInf), "-inf"},
      {DbValue(true), "True"},
      {DbValue(false), "False"},
      {DbValue(qs::DateTime{2024, 3, 5, 14, 30, 0}), "2024-03-05 14:30:00"},
      {DbValue(qs::DateTime{2024, 3, 5, 14, 30, 0, 120}), "2024-03-05 14:30:00.000120"},
      {DbValue(qs::Decimal{"12.5000"}), "12.5000"},
      {DbValue(qs::Guid{"{0A1B2C3D-0000-1111-2222-333344445555}"}), "{0A1B2C3D-0000-1111-2222-333344445555}"},
      {DbValue(qs::Bytes{'a', '\'', 0x00, 0xff}), "b\"a'\\x00\\xff\""},
      {DbValue(qs::Bytes{}), "b''"},
  };
  for (const auto& c : cases) EXPECT_EQ(qs::text_form(c.value), c.text) << c.text;
}

TEST(IntegerConversion, AcceptsNumbersAndWholeTexts) {
  // Fractions are cut toward zero, so -2.7 gives -2. For a Decimal the exponent applies first:
  // -2.25e1 is -22.5 and gives -22. The row at the largest integer needs exact digits, since a
  // detour through double would round it up to 2^63, which no longer fits.
  const std::pair<DbValue, std::int64_t> cases[] = {
      {DbValue(12), 12},
      {DbValue(12.0), 12},
      {DbValue(2.7), 2},
      {DbValue(-2.7), -2},
      {DbValue(-0.0), 0},
      {DbValue(true), 1},
      {DbValue(false), 0},
      {DbValue(" 12 "), 12},
      {DbValue("\t-12\n"), -12},
      {DbValue("+5"), 5},
      {DbValue("9223372036854775807"), std::numeric_limits<std::int64_t>::max()},
      {DbValue("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
      {DbValue(qs::Decimal{"-12.9900"}), -12},
      {DbValue(qs::Decimal{"7"}), 7},
      // An exponent moves the point before the digits are cut, as int(Decimal) does.
      {DbValue(qs::Decimal{"1.5E+3"}), 1500},
      {DbValue(qs::Decimal{"-2.25e1"}), -22},
      {DbValue(qs::Decimal{"0.0015E+3"}), 1},
      {DbValue(qs::Decimal{"123.456E-1"}), 12},
      {DbValue(qs::Decimal{"-1.5E-1"}), 0},
      {DbValue(qs::Decimal{"15E+2"}), 1500},
      {DbValue(qs::Decimal{"9.223372036854775807E+18"}), std::numeric_limits<std::int64_t>::max()},
      {DbValue(qs::Decimal{"0.00000000000000000000000001E+26"}), 1},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(qs::to_integer(value), expected) << qs::text_form(value);
}

TEST(IntegerConversion, RejectsEverythingElse) {
  // Text must be a whole number, so "12.0" throws although the double 12.0 converts.
  // 9223372036854775808 is one past the largest integer and must throw, not wrap, as text and as
  // Decimal alike.
  const DbValue cases[] = {
      DbValue(),
      DbValue(""),
      DbValue("12.0"),
      DbValue("1 2"),
      DbValue("abc"),
      DbValue("-"),
      DbValue("0x10"),
      DbValue(kNan),
      DbValue(kInf),
      DbValue(-kInf),
      DbValue(1e19),
      DbValue("9223372036854775808"),
      DbValue(qs::Decimal{"9.223372036854775808E+18"}),
      DbValue(qs::Decimal{"1E+400"}),
      DbValue(qs::Decimal{"1.5E+x"}),
      DbValue(qs::Bytes{'1'}),
      DbValue(qs::DateTime{}),
  };
  for (const auto& value : cases)
    EXPECT_THROW(qs::to_integer(value), qs::ConversionError) << qs::text_form(value);
}

TEST(RealConversion, AcceptsNumbersAndDecimalLiterals) {
  const std::pair<DbValue, double> cases[] = {
      {DbValue(3), 3.0},        {DbValue(2.5), 2.5},         {DbValue(true), 1.0},
      {DbValue(" 1.5 "), 1.5},  {DbValue("-1e-3"), -0.001},  {DbValue(".5"), 0.5},
      {DbValue("5."), 5.0},     {DbValue("1E5"), 100000.0},  {DbValue(qs::Decimal{"12.5000"}), 12.5},
      {DbValue("-inf"), -kInf}, {DbValue("Infinity"), kInf},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(qs::to_real(value), expected) << qs::text_form(value);
  // Checked apart from the table because equality can't confirm a NaN, nor tell -0.0 from 0.0.
  EXPECT_TRUE(std::isnan(qs::to_real(DbValue("nan"))));
  EXPECT_TRUE(std::signbit(qs::to_real(DbValue("-0.0"))));
}

// Beyond the range of a double, Python's float() gives 0.0 for what is too small, with its sign,
// and inf for what is too large, whether or not the text has an exponent.
TEST(RealConversion, OutOfRangeLiteralsUnderflowToZeroAndOverflowToInfinity) {
  // Long enough to pass a double's range either way, yet the exponent can bring a value back: 400
  // zeros after the point and then 1e+500 make 1e-401 times 1e500, which is 1e99.
  const std::string zeros(400, '0');
  const std::pair<std::string, double> cases[] = {
      {"0." + std::string(330, '0') + "1", 0.0},
      {"-0." + std::string(330, '0') + "1", -0.0},
      {"0." + zeros + "5e+2", 0.0},
      {"1e-400", 0.0},
      {"-1E-400", -0.0},
      {"0.001e-99999999999999999999", 0.0},
      {"1" + zeros, kInf},
      {"-1" + zeros + ".5", -kInf},
      {"0.0001e+400", kInf},
      {"1e99999999999999999999", kInf},
      {"0." + zeros + "1e+500", 1e99},
  };
  for (const auto& [text, expected] : cases) {
    const double value = qs::to_real(DbValue(text));
    EXPECT_EQ(value, expected) << text;
    // The comparison above treats -0.0 and 0.0 as equal, so only this one catches a lost sign.
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
  }
}

TEST(RealConversion, RejectsEverythingElse) {
  // C's strtod would accept "0x1p3" and "nan(1)", so these rows keep the accepted grammar narrower
  // than that.
  const DbValue cases[] = {DbValue(),
                           DbValue(""),
                           DbValue("1,5"),
                           DbValue("1 .5"),
                           DbValue("e5"),
                           DbValue("."),
                           DbValue("1e"),
                           DbValue("0x1p3"),
                           DbValue("nan(1)"),
                           DbValue(qs::Bytes{'1'}),
                           DbValue(qs::DateTime{})};
  for (const auto& value : cases)
    EXPECT_THROW(qs::to_real(value), qs::ConversionError) << qs::text_form(value);
}

TEST(Present, ZeroNullAndEmptyAreAbsent) {
  // Numbers, Decimals included, are judged by value, so 0.00 is absent. Text and bytes are judged
  // by length, so "0", blanks and a single zero byte are present.
  const std::pair<DbValue, bool> cases[] = {
      {DbValue(), false},
      {DbValue(0), false},
      {DbValue(0.0), false},
      {DbValue(-0.0), false},
      {DbValue(false), false},
      {DbValue(""), false},
      {DbValue(qs::Bytes{}), false},
      {DbValue(qs::Decimal{"0.00"}), false},
      {DbValue("0"), true},
      {DbValue("  "), true},
      {DbValue(7), true},
      {DbValue(kNan), true},
      {DbValue(true), true},
      {DbValue(qs::Bytes{0}), true},
      {DbValue(qs::DateTime{}), true},
      {DbValue(qs::Guid{"{X}"}), true},
  };
  for (const auto& [value, present] : cases)
    EXPECT_EQ(qs::is_present(value), present) << qs::text_form(value);
}

TEST(StripWhitespace, StripsUnicodeSpaceOnly) {
  // The escapes are UTF-8 for the no-break space and the ideographic space, both stripped whole,
  // while the space between a and b stays.
  EXPECT_EQ(qs::strip_whitespace("\xC2\xA0 a b\xE3\x80\x80\t"), "a b");
  EXPECT_EQ(qs::strip_whitespace("é"), "é");
  EXPECT_EQ(qs::strip_whitespace(""), "");
  EXPECT_EQ(qs::strip_whitespace(" \n "), "");
}

}  // namespace
