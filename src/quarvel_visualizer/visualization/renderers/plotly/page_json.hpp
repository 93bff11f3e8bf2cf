#pragma once

// The JSON text of a figure as the page carries it: compact and plain ASCII, exactly as nlohmann's
// dump with ensure_ascii writes it (its number text included), with "<", ">" and "/" in strings
// written as \u escapes, so that no name can end the script element it stands in. Outside strings
// JSON has none of them.
//
// A large bid's page holds tens of millions of numbers, most of them a solid's vertex coordinates
// written again in its outline: the text of each number is kept for a while and reused when the
// same number comes again.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel_visualizer::visualization {

class PageJson {
 public:
  PageJson();

  // Appends the text of `value` to `out`.
  void write(std::string& out, const nlohmann::ordered_json& value);

 private:
  void write_number(std::string& out, double value);
  static void write_string(std::string& out, const std::string& text);

  struct KeptNumber {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;  // 0: nothing kept
    char text[27];
  };
  static constexpr int kKeptBits = 12;
  std::vector<KeptNumber> kept_;
};

}  // namespace quarvel_visualizer::visualization
