#include "quarvel_visualizer/infrastructure/persistence/python_json.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/support/db_value.hpp"

namespace quarvel_visualizer::infrastructure {

namespace {

using nlohmann::ordered_json;
using Members = ordered_json::object_t;

constexpr char32_t kReplacementCharacter = 0xFFFD;

// The object's own insertion searches every key it holds, which makes a reply of a hundred
// thousand keys cost minutes; up to this many keys that search is cheaper than an index.
constexpr std::size_t kKeysSearchedInPlace = 16;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A container entered and not yet left. An object that has grown past kKeysSearchedInPlace keys
// also carries the position of each of its keys, so that reading stays linear in the text.
struct OpenContainer {
  ordered_json* value;
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> key_positions;
};

// One pass over the text. Containers are entered and left through a stack of their own, so that
// the depth of the nesting costs heap, not call stack.
class Reader {
 public:
  Reader(std::string_view text, std::size_t max_depth, LoneSurrogates* lone_surrogates)
      : text_(text), max_depth_(max_depth), lone_surrogates_(lone_surrogates) {}

  ordered_json read() {
    ordered_json root;
    ordered_json* slot = &root;  // where the next value goes
    for (;;) {
      skip_white_space();
      const char c = peek();
      if (c == '[' || c == '{') {
        ++pos_;
        if (open_.size() == max_depth_)
          throw JsonNestingError("JSON nested deeper than " + std::to_string(max_depth_) + " levels");
        *slot = c == '[' ? ordered_json::array() : ordered_json::object();
        open_.push_back({slot, nullptr});
        skip_white_space();
        if (peek() != (c == '[' ? ']' : '}')) {
          slot = next_slot();
          continue;
        }
        ++pos_;
        open_.pop_back();
      } else {
        *slot = scalar();
      }
      // The value is complete: close what ends here, then find the place of the next value.
      for (;;) {
        skip_white_space();
        if (open_.empty()) {
          if (pos_ != text_.size()) fail("Extra data");
          return root;
        }
        const char d = take();
        if (d == ',') {
          skip_white_space();
          slot = next_slot();
          break;
        }
        if (d != (open_.back().value->is_array() ? ']' : '}')) fail("Expecting ',' delimiter");
        open_.pop_back();
      }
    }
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw JsonSyntaxError(std::string(what) + " at character " + std::to_string(pos_));
  }

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char take() {
    if (pos_ >= text_.size()) fail("Unexpected end of text");
    return text_[pos_++];
  }

  void skip_white_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  // The place of the next element of the innermost open container; for an object, after its key.
  // A repeated key gives the place of the first, whose value the new one replaces.
  ordered_json* next_slot() {
    OpenContainer& open = open_.back();
    if (open.value->is_array()) {
      open.value->push_back(nullptr);
      return &open.value->back();
    }
    if (peek() != '"') fail("Expecting property name enclosed in double quotes");
    ++pos_;
    std::string key = string_body();
    skip_white_space();
    if (take() != ':') fail("Expecting ':' delimiter");
    return &member_value(open, std::move(key));
  }

  // The value of `key` in the open object, added last with a null value if the key is new. The
  // members are appended to the object's own vector: its insertion would search them again.
  static ordered_json& member_value(OpenContainer& open, std::string key) {
    Members::Container& in_order = open.value->get_ref<Members&>();
    if (!open.key_positions) {
      for (auto& member : in_order)
        if (member.first == key) return member.second;
      in_order.emplace_back(std::move(key), nullptr);
      if (in_order.size() > kKeysSearchedInPlace) {
        open.key_positions = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        for (std::size_t i = 0; i < in_order.size(); ++i) open.key_positions->emplace(in_order[i].first, i);
      }
      return in_order.back().second;
    }
    const auto [position, added] = open.key_positions->try_emplace(key, in_order.size());
    if (added) in_order.emplace_back(std::move(key), nullptr);
    return in_order[position->second].second;
  }

  bool take_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  ordered_json scalar() {
    if (peek() == '"') {
      ++pos_;
      return string_body();
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    if (take_word("null")) return nullptr;
    if (take_word("true")) return true;
    if (take_word("false")) return false;
    if (take_word("NaN")) return std::numeric_limits<double>::quiet_NaN();
    if (take_word("Infinity")) return kInfinity;
    if (take_word("-Infinity")) return -kInfinity;
    if (peek() == '-' || is_digit(peek())) return number();
    fail("Expecting value");
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?, the longest such text at the position.
  ordered_json number() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (!is_digit(peek())) fail("Expecting value");
    if (take() != '0')
      while (is_digit(peek())) ++pos_;
    bool whole = true;
    if (peek() == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1])) {
      whole = false;
      pos_ += 1;
      while (is_digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      std::size_t k = pos_ + 1;
      if (k < text_.size() && (text_[k] == '+' || text_[k] == '-')) ++k;
      if (k < text_.size() && is_digit(text_[k])) {
        whole = false;
        pos_ = k;
        while (is_digit(peek())) ++pos_;
      }
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    if (whole) {
      const char* const end = literal.data() + literal.size();
      std::int64_t signed_value = 0;
      if (std::from_chars(literal.data(), end, signed_value).ec == std::errc()) return signed_value;
      std::uint64_t unsigned_value = 0;
      if (std::from_chars(literal.data(), end, unsigned_value).ec == std::errc()) return unsigned_value;
    }
    return support::parse_real_literal(literal);
  }

  // The rest of a string whose opening quote has been read, with its escapes resolved.
  std::string string_body() {
    std::string out;
    for (;;) {
      const char c = take();
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("Invalid control character");
      if (c != '\\') {
        out += c;
        continue;
      }
      switch (take()) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': append_utf8(out, escaped_code_point()); break;
        default: fail("Invalid \\escape");
      }
    }
  }

  // The character of a \u escape whose "\u" has been read, joined with a following low surrogate.
  // A lone surrogate, which Python's json module writes for a file name that is not UTF-8, has no
  // UTF-8 form: it reads as U+FFFD, and what follows it reads as it stands, so that one odd entry
  // costs no other.
  char32_t escaped_code_point() {
    const std::size_t escape = pos_ - 2;
    const char32_t unit = hex_unit();
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit <= 0xDBFF) {
      const std::size_t after_high = pos_;
      if (take_word("\\u")) {
        const char32_t low = hex_unit();
        if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
      pos_ = after_high;
    }
    if (lone_surrogates_) lone_surrogates_->push_back(escape);
    return kReplacementCharacter;
  }

  char32_t hex_unit() {
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(peek());
      if (digit < 0) fail("Invalid \\uXXXX escape");
      ++pos_;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  std::string_view text_;
  std::size_t max_depth_;
  LoneSurrogates* lone_surrogates_;
  std::size_t pos_ = 0;
  std::vector<OpenContainer> open_;  // innermost last
};

}  // namespace

ordered_json parse_python_json(std::string_view text, std::size_t max_depth, LoneSurrogates* lone_surrogates) {
  return Reader(text, max_depth, lone_surrogates).read();
}

}  // namespace quarvel_visualizer::infrastructure
