/*
 * Walks a JSON value recursively and appends its text to a string that the caller owns, so text
 * already there is kept. Objects, strings and single numbers are appended directly, while arrays
 * go through a local buffer that spares the string an append for each number. Floating-point
 * numbers from both routes meet in put_number, which looks them up in a table of fixed size. That
 * table changes during writing, so one instance must not be used by two threads at once.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/page_json.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quarvel_visualizer::visualization {

namespace {

const char* script_escape_of(char c) {
  switch (c) {
    case '<':
      return "\\u003c";
    case '>':
      return "\\u003e";
    case '/':
      return "\\u002f";
    default:
      return nullptr;
  }
}

// Printable ASCII that neither JSON nor the script element escapes.
bool is_plain(char c) {
  // Bytes of 0x80 and above fail one of the first two tests whether char is signed or unsigned, so
  // UTF-8 text beyond ASCII is never plain.
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && !script_escape_of(c);
}

}  // namespace

// 4096 slots, all with length 0; the table never grows.
PageJson::PageJson() : kept_(std::size_t{1} << kKeptBits) {}

void PageJson::write(std::string& out, const nlohmann::ordered_json& value) {
  using Type = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Type::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const nlohmann::ordered_json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write(out, member);
      }
      out += '}';
      return;
    }
    case Type::array:
      write_array(out, value.get_ref<const nlohmann::ordered_json::array_t&>());
      return;
    case Type::string:
      write_string(out, value.get_ref<const std::string&>());
      return;
    case Type::number_float:
      write_number(out, value.get<double>());
      return;
    case Type::number_integer:
    case Type::number_unsigned: {
      // The longest 64-bit integers take 20 characters, sign included, so the conversion cannot
      // run out of room.
      char digits[24];
      const auto end = value.type() == Type::number_integer
                           ? std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr
                           : std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr;
      out.append(digits, end);
      return;
    }
    case Type::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Type::null:
      out += "null";
      return;
    default:  // what a figure never holds (binary, discarded)
      out += value.dump();
      return;
  }
}

std::size_t PageJson::put_number(char* out, double value) {
  // JSON has no text for NaN or infinity. These bypass the table and write only four characters.
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return 4;
  }
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // The product wraps at 64 bits and its top 12 bits pick the slot, from 0 to 4095. Numbers that
  // share a slot simply overwrite each other.
  KeptNumber& kept = kept_[(bits * 0x9E3779B97F4A7C15ULL) >> (64 - kKeptBits)];
  // The length test is needed for 0.0, whose bits are all zero like those of an unused slot.
  // Comparing bits and not values keeps 0.0 and -0.0 apart, since their texts differ.
  if (kept.length == 0 || kept.bits != bits) {
    kept.bits = bits;
    kept.length = static_cast<std::uint8_t>(
        nlohmann::detail::to_chars(kept.text, kept.text + sizeof kept.text, value) - kept.text);
  }
  // Copies the whole slot whatever the length, so the caller needs the full room even for a short
  // number; the next write covers the surplus.
  std::memcpy(out, kept.text, kNumberRoom);
  return kept.length;
}

void PageJson::write_number(std::string& out, double value) {
  char text[kNumberRoom];
  out.append(text, put_number(text, value));
}

void PageJson::write_array(std::string& out, const nlohmann::ordered_json::array_t& array) {
  using Type = nlohmann::ordered_json::value_t;
  // The numbers and nulls of an array (a trace's coordinates and corner numbers) are gathered in
  // a piece of their own and reach `out` a piece at a time.
  constexpr std::size_t kPiece = 4096;
  // The buffer is emptied before an element once it holds 4096 characters. At worst 4095 are in
  // use, then come a comma and a 32-character copy, 4128 in all, which fits in 4129.
  char piece[kPiece + 1 + kNumberRoom];
  std::size_t used = 0;
  out += '[';
  bool first = true;
  for (const auto& element : array) {
    const Type type = element.type();
    if (type == Type::number_float || type == Type::null || type == Type::number_integer ||
        type == Type::number_unsigned) {
      if (used >= kPiece) {
        out.append(piece, used);
        used = 0;
      }
      if (!first) piece[used++] = ',';
      char* at = piece + used;
      if (type == Type::number_float) {
        used += put_number(at, element.get<double>());
      } else if (type == Type::null) {
        std::memcpy(at, "null", 4);
        used += 4;
      } else {
        char* end = type == Type::number_integer
                        ? std::to_chars(at, at + kNumberRoom, element.get<std::int64_t>()).ptr
                        : std::to_chars(at, at + kNumberRoom, element.get<std::uint64_t>()).ptr;
        used = static_cast<std::size_t>(end - piece);
      }
    } else {
      // The gathered numbers must reach the output before the nested element does, or the order of
      // the array would change.
      out.append(piece, used);
      used = 0;
      if (!first) out += ',';
      write(out, element);
    }
    first = false;
  }
  // Writes what is left of the last piece; an empty array adds nothing and gives just the two
  // brackets.
  out.append(piece, used);
  out += ']';
}

void PageJson::write_string(std::string& out, const std::string& text) {
  bool plain = true;
  // An empty string counts as plain and is written as two quotes.
  for (const char c : text) plain = plain && is_plain(c);
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // nlohmann escapes, and refuses text that is not UTF-8, as the serializer does.
  const std::string escaped = nlohmann::ordered_json(text).dump(-1, ' ', true);
  // The dumped text already has its quotes and backslash escapes. This pass changes only the three
  // script characters, so nothing is escaped twice.
  for (const char c : escaped) {
    const char* escape = script_escape_of(c);
    if (escape) {
      out += escape;
    } else {
      out += c;
    }
  }
}

}  // namespace quarvel_visualizer::visualization
