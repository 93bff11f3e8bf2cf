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
  void write_array(std::string& out, const nlohmann::ordered_json::array_t& array);
  // Writes the text of a number into `out`, which has room for kNumberRoom characters, and gives
  // its length: a fixed-size copy, for the millions of numbers of a large bid.
  std::size_t put_number(char* out, double value);
  static void write_string(std::string& out, const std::string& text);

  static constexpr std::size_t kNumberRoom = 32;
  struct KeptNumber {
    std::uint64_t bits = 0;
    std::uint8_t length = 0;  // 0: nothing kept
    char text[kNumberRoom];
  };
  static constexpr int kKeptBits = 12;
  std::vector<KeptNumber> kept_;
};

}  // namespace quarvel_visualizer::visualization
