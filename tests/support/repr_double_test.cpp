#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "common/test_env.hpp"
#include "quarvel_visualizer/support/db_value.hpp"

namespace qs = quarvel_visualizer::support;

namespace {

// Our text of each value, one a line, against Python's repr of the same values.
void expect_python_repr(const std::vector<double>& values) {
  qv_test::TempDir dir;
  std::string hex_lines;
  std::string ours;
  for (const double value : values) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a\n", value);
    hex_lines += hex;
    qs::append_repr_double(ours, value);
    ours += '\n';
  }
  qv_test::write_file(dir / "values", hex_lines);
  const auto python = qv_test::run_command(
      "/usr/bin/python3 -c \"import sys; sys.stdout.writelines(repr(float.fromhex(l)) + '\\n' for l in "
      "open(sys.argv[1]))\" " +
      qv_test::shell_quote((dir / "values").string()));
  ASSERT_EQ(python.exit_code, 0) << python.errors;
  std::istringstream expected(python.output), actual(ours);
  std::string want, got;
  for (const double value : values) {
    std::getline(expected, want);
    std::getline(actual, got);
    ASSERT_EQ(got, want) << std::hexfloat << value;
  }
}

// Python's own repr is the reference, for values of every magnitude and the whole numbers around
// the switch to exponent form.
TEST(ReprDouble, MatchesPythonOnEveryMagnitude) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                12.0,
                                1e15,
                                9999999999999998.0,
                                1e16,
                                -1e16,
                                1e16 - 2,
                                123456789012345.0,
                                0.1,
                                1e-5,
                                1e-4,
                                5e-324,
                                1.7976931348623157e308};
  for (int i = 0; i < 20000; ++i) {
    const double scaled = unit(random) * std::pow(10.0, static_cast<double>(i % 40) - 20.0);
    values.push_back(scaled);
    values.push_back(std::trunc(scaled));
  }
  expect_python_repr(values);
  EXPECT_EQ(qs::repr_double(-0.0), "-0.0");
}

// The text takes the shorter of the fixed and the exponent form where it can and Python's layout
// elsewhere: any bit pattern, the neighbours of every power of ten (where the forms change places)
// and drawing coordinates with few decimals must all read as Python reads them.
TEST(ReprDouble, MatchesPythonOnAnyBitPatternAndAtTheSwitchesOfForm) {
  std::mt19937_64 random(29);
  std::vector<double> values;
  for (int i = 0; i < 400000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  for (int exponent = -330; exponent <= 310; ++exponent) {
    const double power = std::pow(10.0, exponent);
    double below = power, above = power;
    for (int step = 0; step < 40; ++step) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, HUGE_VAL);
      values.insert(values.end(), {below, above, -below, -above, power * 1.5, power * 9.999999999999});
    }
  }
  std::uniform_int_distribution<std::int64_t> hundredths(-100'000'000, 100'000'000);
  for (int i = 0; i < 400000; ++i) values.push_back(static_cast<double>(hundredths(random)) / 100.0);
  expect_python_repr(values);
}

}  // namespace
