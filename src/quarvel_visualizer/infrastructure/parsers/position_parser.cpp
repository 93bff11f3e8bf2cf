#include "quarvel_visualizer/infrastructure/parsers/position_parser.hpp"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"

namespace quarvel_visualizer::infrastructure {

namespace {

using support::strip_whitespace;

// A least-recently-used cache keyed by text, safe to use from several threads. A key's hash is
// computed once per call (position texts run to kilobytes). The value is computed outside the
// lock, so two threads may compute the same entry; a computation that throws caches nothing.
template <class V>
class LruCache {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

  template <class Compute>
  V get_or_compute(std::string_view text, Compute&& compute) {
    const Key key{text, std::hash<std::string_view>{}(text)};
    {
      std::lock_guard lock(mutex_);
      if (auto it = index_.find(key); it != index_.end()) {
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->value;
      }
    }
    V value = compute();
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) {
      entries_.splice(entries_.begin(), entries_, it->second);
      return it->second->value;
    }
    // The index keys view the texts held by the list's nodes, which never move.
    if (entries_.size() < capacity_) {
      entries_.push_front(Entry{std::string(text), key.hash, value});
      index_.emplace(Key{entries_.front().text, key.hash}, entries_.begin());
    } else {
      reuse_least_recent(text, key.hash, value);
    }
    return value;
  }

 private:
  struct Key {
    std::string_view text;
    std::size_t hash;
    bool operator==(const Key& other) const { return hash == other.hash && text == other.text; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.hash; }
  };
  struct Entry {
    std::string text;
    std::size_t hash;
    V value;
  };
  using Entries = std::list<Entry>;

  // A full cache hands its least recently used entry, list node, index node and text buffer, to
  // the new text, so that a stream of new texts allocates nothing here. A buffer far larger than
  // the new text is not kept, lest one huge text hold its memory for good.
  void reuse_least_recent(std::string_view text, std::size_t hash, const V& value) {
    const auto last = std::prev(entries_.end());
    auto index_node = index_.extract(Key{last->text, last->hash});
    try {
      if (last->text.capacity() > kKeptTextCapacity && last->text.capacity() > 2 * text.size())
        last->text = std::string(text);
      else
        last->text.assign(text);
    } catch (...) {
      // Out of memory: the entry leaves the list as it has left the index, so both stay in step.
      entries_.erase(last);
      throw;
    }
    last->hash = hash;
    last->value = value;
    entries_.splice(entries_.begin(), entries_, last);
    index_node.key() = Key{last->text, hash};
    index_.insert(std::move(index_node));
  }

  static constexpr std::size_t kKeptTextCapacity = 1 << 16;

  const std::size_t capacity_;
  std::mutex mutex_;
  Entries entries_;
  std::unordered_map<Key, typename Entries::iterator, KeyHash> index_;
};

// The four spellings of the XML line-feed reference that the takeoff application leaves in
// position texts; other spellings stay and fail the number conversion.
constexpr std::array<std::string_view, 4> POSITION_CLEANUP_PATTERN = {"&#xa;", "&#x0A;", "&#10;", "&#xA;"};

std::size_t line_feed_reference_at(std::string_view text, std::size_t pos) {
  for (std::string_view ref : POSITION_CLEANUP_PATTERN)
    if (text.substr(pos, ref.size()) == ref) return ref.size();
  return 0;
}

// One left-to-right pass, as a regular-expression substitution makes it: text that a removal
// brings together is not searched again.
std::string remove_line_feed_references(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find("&#", pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    if (const std::size_t len = line_feed_reference_at(text, amp)) {
      pos = amp + len;
    } else {
      out.append("&#");
      pos = amp + 2;
    }
  }
  out.append(text.substr(pos));
  return out;
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The ASCII characters that count as white space in Unicode.
bool is_ascii_space(char c) {
  constexpr std::uint64_t kSpaces =
      (std::uint64_t{1} << ' ') | (std::uint64_t{0x1F} << '\t') | (std::uint64_t{0xF} << '\x1c');
  const auto code = static_cast<unsigned char>(c);
  return code <= ' ' && ((kSpaces >> code) & 1) != 0;
}

// Eight characters at a time: XORed with "00000000", a digit byte holds its value 0..9, while any
// other byte keeps a bit in its high nibble or carries into it when 6 is added to its low nibble.
static_assert(std::endian::native == std::endian::little, "the first character is the chunk's low byte");

constexpr std::uint64_t kZeros = 0x3030303030303030;
constexpr std::uint64_t kPointValue = '.' ^ '0';

std::uint64_t read_chunk(const char* q) {
  std::uint64_t chunk;
  std::memcpy(&chunk, q, 8);
  return chunk;
}

std::uint64_t non_digit_bytes(std::uint64_t values) {
  return (values & 0xF0F0F0F0F0F0F0F0) |
         (((values & 0x0F0F0F0F0F0F0F0F) + 0x0606060606060606) & 0x1010101010101010);
}

// The place of the first byte set in `bytes`, 8 when none is.
std::size_t first_byte(std::uint64_t bytes) {
  return bytes ? static_cast<std::size_t>(std::countr_zero(bytes)) / 8 : 8;
}

// The number that the first `length` (1 to 8) digit values of a chunk write: moved to the high
// bytes, with zeros before them standing for leading zeros, then paired, paired again and joined.
std::uint64_t digits_value(std::uint64_t values, std::size_t length) {
  std::uint64_t v = values << (64 - 8 * length);
  v = (v * 10) + (v >> 8);
  v = (((v & 0x000000FF000000FF) * 0x000F424000000064) +
       (((v >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
      32;
  return static_cast<std::uint32_t>(v);
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain piece's number: below 2^53 the digits are a double as they stand, and one division by a
// power of ten up to 10^22 (exact as well) rounds correctly.
double plain_number(bool negative, std::uint64_t digits, std::size_t scale) {
  const double value = static_cast<double>(static_cast<std::int64_t>(digits)) / kPowersOfTen[scale];
  return negative ? -value : value;
}

// Reads the piece at `p` when it has the most common form of a coordinate: an optional minus, then
// at most eight characters of digits with an optional point among them, then the ";" that ends
// the piece (nine characters must remain at `p`). Then `p` moves to the ";". The ";" is looked
// for first, on its own, so that the place of the next piece is known early and pieces are read
// in an overlapping way; the characters before it are then checked and read together, without a
// branch per digit.
bool read_short_piece(const char*& p, double*& out) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighBits = 0x8080808080808080;
  constexpr std::uint64_t kSemicolons = 0x3B3B3B3B3B3B3B3B;
  // The first byte equal to ";" is the lowest one that a subtraction leaves with its high bit set.
  const std::uint64_t from_second = read_chunk(p + 1) ^ kSemicolons;
  const std::uint64_t semicolons = (from_second - kOnes) & ~from_second & kHighBits;
  if (semicolons == 0) return false;
  const char* const stop = p + 1 + first_byte(semicolons);
  const bool negative = *p == '-';
  const char* const q = p + negative;
  const auto length = static_cast<std::size_t>(stop - q);
  if (length == 0) return false;
  const std::uint64_t values = read_chunk(q) ^ kZeros;
  const std::uint64_t others = non_digit_bytes(values) & (~std::uint64_t{0} >> (64 - 8 * length));
  std::uint64_t digits = values;
  std::size_t count = length, scale = 0;
  if (others) {
    const std::size_t point = first_byte(others);
    if (((values >> (8 * point)) & 0xFF) != kPointValue || (others & ~(std::uint64_t{0xFF} << (8 * point))) ||
        length == 1)
      return false;
    // The point taken out, the fraction's digits follow the whole digits.
    const std::uint64_t whole = (std::uint64_t{1} << (8 * point)) - 1;
    digits = (values & whole) | ((values >> 8) & ~whole);
    count = length - 1;
    scale = count - point;
  }
  *out++ = plain_number(negative, digits_value(digits, count), scale);
  p = stop;
  return true;
}

// Adds the run of ASCII digits at `q` to `digits` as further decimal places and moves `q` past it;
// returns the run's length.
std::size_t take_digits(const char*& q, const char* end, std::uint64_t& digits) {
  const char* const start = q;
  for (; q != end && is_ascii_digit(*q); ++q) digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
  return static_cast<std::size_t>(q - start);
}

// Reads the piece at `p` when it is a plain number, an optional sign and digits with an optional
// point, ASCII blanks around it, ending at the next ";" or the end; then `p` moves to that end.
// Such a number is read exactly (`plain_number`). Any other piece leaves `p` alone for the general
// reader.
bool read_plain_piece(const char*& p, const char* end, double*& out) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 53;
  const char* q = p;
  while (q != end && is_ascii_space(*q)) ++q;
  const bool negative = q != end && *q == '-';
  if (q != end && (*q == '-' || *q == '+')) ++q;
  // Up to 19 digits fit 64 bits; longer runs may wrap, and are refused below.
  std::uint64_t digits = 0;
  std::size_t count = take_digits(q, end, digits);
  std::size_t scale = 0;
  if (q != end && *q == '.') {
    ++q;
    scale = take_digits(q, end, digits);
    count += scale;
  }
  if (count == 0 || count > 19 || digits >= kLimit || scale >= std::size(kPowersOfTen)) return false;
  while (q != end && is_ascii_space(*q)) ++q;
  if (q != end && *q != ';') return false;
  *out++ = plain_number(negative, digits, scale);
  p = q;
  return true;
}

std::vector<double> read_position_numbers(std::string_view position_str) {
  std::string cleaned;
  if (position_str.find("&#") != std::string_view::npos) {
    cleaned = remove_line_feed_references(position_str);
    position_str = cleaned;
  }
  // A piece takes at least two characters but the last, so a buffer of half the text's length has a
  // place for every number, and the list is then allocated once, at its size. Buffers of ordinary
  // size are kept for the next text; a huge text does not hold its memory.
  constexpr std::size_t kKeptBuffer = 1 << 16;
  const std::size_t places = position_str.size() / 2 + 1;
  thread_local std::vector<double> kept;
  std::vector<double> own;
  std::vector<double>& numbers = places <= kKeptBuffer ? kept : own;
  if (numbers.size() < places) numbers.resize(places);
  double* out = numbers.data();
  const char* p = position_str.data();
  const char* const end = p + position_str.size();
  while (true) {
    // Blank pieces, rare, take the general road too, and are skipped there.
    if (!(end - p >= 9 && read_short_piece(p, out)) && !read_plain_piece(p, end, out)) {
      const char* piece_end = std::find(p, end, ';');
      const std::string_view piece =
          strip_whitespace(std::string_view(p, static_cast<std::size_t>(piece_end - p)));
      if (!piece.empty()) *out++ = support::parse_real_literal(piece);
      p = piece_end;
    }
    if (p == end) break;
    ++p;
  }
  // Trailing zeros are padding, but the numbers come in coordinate pairs and a pair is never cut
  // in half: a last point on the x axis keeps its y.
  double* const read_end = out;
  while (out != numbers.data() && out[-1] == 0.0) --out;
  if (out != read_end && (out - numbers.data()) % 2 == 1) ++out;
  return std::vector<double>(numbers.data(), out);
}

LruCache<domain::PositionList>& position_cache() {
  static LruCache<domain::PositionList> cache(512);
  return cache;
}

LruCache<double>& elevation_cache() {
  static LruCache<double> cache(2048);
  return cache;
}

// Tried in this order at the first at-sign where one matches; the first alternative that matches
// wins even where a later one would take more text. \s and \d are Unicode classes.
const QRegularExpression& elevation_pattern() {
  static const QRegularExpression pattern(
      QStringLiteral(u"@\\s*("
                     u"-?\\s*\\d+\\s*['′](?:\\s*-\\s*|\\s*-?)\\s*\\d+(?:\\s+\\d+/\\d+)?\\s*\""
                     u"|-?\\s*\\d+\\s*['′]"
                     u"|-?\\s*\\d+(?:\\s+\\d+/\\d+)?\\s*\""
                     u"|-?\\s*\\d+(?:[\\.,]\\d+)?\\s*(?:m|meters?)"
                     u"|-?\\s*\\d+(?:[\\.,]\\d+)?\\s*(?:cm|centimeters?))"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

constexpr std::string_view kApostrophe = "'";
constexpr std::string_view kPrime = "′";
constexpr std::string_view kInchMark = "\"";

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool has_feet_mark(std::string_view text) {
  return contains(text, kApostrophe) || contains(text, kPrime);
}

std::string remove_all(std::string text, std::string_view part) {
  for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos))
    text.erase(pos, part.size());
  return text;
}

// The pattern's \d takes every Unicode decimal digit, and the number conversions read them all,
// so they are turned into their ASCII digits once, up front.
std::string with_ascii_digits(const QString& text) {
  std::u32string code_points;
  for (const uint cp : text.toUcs4()) {
    const char32_t c = cp;
    code_points += QChar::category(c) == QChar::Number_DecimalDigit
                       ? static_cast<char32_t>(U'0' + QChar::digitValue(c))
                       : c;
  }
  return QString::fromUcs4(code_points.data(), static_cast<qsizetype>(code_points.size())).toStdString();
}

std::int64_t whole_number(std::string_view text) {
  return support::to_integer(support::DbValue(text));
}

// Numerator over denominator, split at the one "/" of the text.
double fraction_value(std::string_view fraction) {
  const std::size_t slash = fraction.find('/');
  if (slash == std::string_view::npos || contains(fraction.substr(slash + 1), "/"))
    throw support::ConversionError("a fraction needs exactly one '/': '" + std::string(fraction) + "'");
  const std::int64_t numerator = whole_number(fraction.substr(0, slash));
  const std::int64_t denominator = whole_number(fraction.substr(slash + 1));
  if (denominator == 0) throw std::domain_error("division by zero");
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// "6", "1/2" or "6 1/2".
double inches_value(std::string_view text) {
  if (!contains(text, "/")) return static_cast<double>(whole_number(text));
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return fraction_value(text);
  const std::int64_t whole = whole_number(text.substr(0, blank));
  return static_cast<double>(whole) + fraction_value(text.substr(blank + 1));
}

// A leading minus belongs to the whole elevation; it is taken off and reported.
std::pair<bool, std::string_view> split_sign(std::string_view text) {
  text = strip_whitespace(text);
  if (!text.starts_with('-')) return {false, text};
  return {true, strip_whitespace(text.substr(1))};
}

// A value of whole numbers negates like an integer (zero stays 0, never -0.0); one with a
// fraction like a real.
double signed_value(bool negative, double value, bool whole) {
  if (!negative) return value;
  return whole ? 0.0 - value : -value;
}

bool is_whole_inches(std::string_view text) {
  return !contains(text, "/");
}

double _parse_imperial_elevation(const std::string& elevation_text) {
  const bool feet = has_feet_mark(elevation_text);
  const bool inches = contains(elevation_text, kInchMark);
  if (feet && inches) {
    const std::size_t apostrophe = elevation_text.find(kApostrophe);
    const std::size_t prime = elevation_text.find(kPrime);
    const bool apostrophe_first = apostrophe < prime;
    const std::size_t mark = apostrophe_first ? apostrophe : prime;
    const std::size_t mark_size = apostrophe_first ? kApostrophe.size() : kPrime.size();
    const auto [negative, feet_text] = split_sign(std::string_view(elevation_text).substr(0, mark));
    const std::int64_t feet_value = whole_number(feet_text);
    // A dash between feet and inches separates them; it is never a sign.
    std::string rest = elevation_text.substr(mark + mark_size);
    for (char& c : rest)
      if (c == '-') c = ' ';
    const std::string inch_text = remove_all(std::string(strip_whitespace(rest)), kInchMark);
    const std::string_view inches_text = strip_whitespace(inch_text);
    const double total = static_cast<double>(feet_value * 12) + inches_value(inches_text);
    return signed_value(negative, total, is_whole_inches(inches_text));
  }
  if (feet) {
    const std::string text = remove_all(remove_all(elevation_text, kApostrophe), kPrime);
    const auto [negative, digits] = split_sign(text);
    return signed_value(negative, static_cast<double>(whole_number(digits) * 12), true);
  }
  if (inches) {
    const std::string text = remove_all(elevation_text, kInchMark);
    const auto [negative, number] = split_sign(text);
    return signed_value(negative, inches_value(number), is_whole_inches(number));
  }
  return 0.0;
}

// The first decimal number of the text ("-?\s*\d+(?:\.\d+)?"); a minus before it, blanks between
// them or not, makes it negative.
std::optional<double> first_decimal_number(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && !is_ascii_digit(text[begin])) ++begin;
  if (begin == text.size()) return std::nullopt;
  std::size_t end = begin;
  while (end < text.size() && is_ascii_digit(text[end])) ++end;
  if (end + 1 < text.size() && text[end] == '.' && is_ascii_digit(text[end + 1])) {
    end += 1;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
  }
  // Out of a double's range the general reader's inf or 0.0, as Python's float() has them.
  const double value = support::parse_real_literal(text.substr(begin, end - begin));
  const bool negative = strip_whitespace(text.substr(0, begin)).ends_with('-');
  return signed_value(negative, value, false);
}

// Only ASCII letters can lower-case into the unit letters looked for.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Centimetres.
double _parse_metric_elevation(std::string elevation_text) {
  for (char& c : elevation_text)
    if (c == ',') c = '.';
  const std::optional<double> number = first_decimal_number(elevation_text);
  if (!number) return 0.0;
  const std::string lower = ascii_lower(elevation_text);
  if (contains(lower, "cm") || contains(lower, "centimeter")) return *number;
  if (contains(lower, "m")) return *number * 100;
  return 0.0;
}

double read_elevation(std::string_view name) {
  if (!contains(name, "@")) return 0.0;
  const QRegularExpressionMatch match =
      elevation_pattern().match(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  if (!match.hasMatch()) return 0.0;
  const std::string elevation_text(strip_whitespace(with_ascii_digits(match.captured(1))));
  if (has_feet_mark(elevation_text) || contains(elevation_text, kInchMark))
    return _parse_imperial_elevation(elevation_text);
  if (contains(ascii_lower(elevation_text), "m"))
    return cm_to_inches(_parse_metric_elevation(elevation_text));
  return 0.0;
}

}  // namespace

domain::PositionList parse_position(std::optional<std::string_view> position_str) {
  if (!position_str || position_str->empty()) return std::make_shared<const std::vector<double>>();
  return position_cache().get_or_compute(*position_str, [&] {
    return std::make_shared<const std::vector<double>>(read_position_numbers(*position_str));
  });
}

double extract_z_value_from_name(std::optional<std::string_view> name) {
  if (!name || name->empty()) return 0.0;
  return elevation_cache().get_or_compute(*name, [&] { return read_elevation(*name); });
}

double cm_to_inches(double cm) {
  return cm / 2.54;
}

}  // namespace quarvel_visualizer::infrastructure
