/*
 * Turns the JSON rows of one table into Jet 4 row bytes and packs them onto pages of the output
 * file. add builds a row in row_: encode_value fills the fixed part in place or appends variable
 * data, then the offset table and null mask close the row and it goes onto the current page. Memo
 * and OLE values pass through LongValueStore, which fills pages of its own and leaves a header in
 * the row. Both classes keep a partly filled page in memory, so finish has to follow the last add;
 * only then does data_pages list every page.
 */
#include "mdb_writer/table_writer.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "mdb_writer/mdb_writer.hpp"
#include "mdb_writer/values.hpp"

namespace mdb_writer {

namespace {

using json = nlohmann::ordered_json;
using jet4::append16;
using jet4::put16;
using jet4::put32;
using jet4::put64;
using jet4::RowPage;

// Memo and OLE values up to this size stay in their row.
constexpr std::size_t inline_long_value_limit = 64;
// The flags sit in the top byte of the length field, above the three bytes a length may use, so
// the two never mix. A length with neither flag means a chain.
constexpr std::uint32_t long_value_inline = 0x80000000;
constexpr std::uint32_t long_value_single_row = 0x40000000;
// libmdb reads a long value's length from the header's lower three bytes only.
constexpr std::size_t max_long_value = 0xFFFFFF;
// A link is a row too, so pointer and data together must not exceed the largest row.
constexpr std::size_t chain_chunk = RowPage::largest_row - 4;  // each link starts with the next's pointer

// A currency value is a 64-bit count of ten-thousandths: 1.25 is stored as 12500.
constexpr std::int64_t currency_scale = 10000;

// Cuts long values so that a message stays readable: 57 bytes and three dots make up the limit of
// 60.
std::string shown(const json& value) {
  std::string text = value.dump();
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// Gives nothing for a number written as a real, even 5.0. Unsigned values are tested first because
// the library also counts them as integers, and one above the signed maximum would turn negative
// in the conversion.
std::optional<std::int64_t> integer_of(const json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Whole numbers are scaled in integer arithmetic, since a double is exact only up to 53 bits and
// would lose the last digits of large amounts. Other numbers, including integers too big for 64
// signed bits, take the double path and its range check.
std::optional<std::int64_t> currency_of(const json& value) {
  if (const auto whole = integer_of(value)) {
    // Compared by division because the product itself could overflow: 922337203685477 passes,
    // 922337203685478 does not.
    if (*whole > std::numeric_limits<std::int64_t>::max() / currency_scale ||
        *whole < std::numeric_limits<std::int64_t>::min() / currency_scale)
      return std::nullopt;
    return *whole * currency_scale;
  }
  if (!value.is_number()) return std::nullopt;
  // Rounded rather than truncated, as a product such as 1.23 * 10000 may land just below 12300.
  const double scaled = std::round(value.get<double>() * static_cast<double>(currency_scale));
  // 2^63 is exactly representable; anything from there on does not fit 64 bits.
  if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

// Copies the bytes, as a cast would convert the number instead. Bits and Real must have the same
// size, as the float with 32 bits and the double with 64 do here.
template <typename Bits, typename Real>
Bits bits_of(Real value) {
  Bits bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

// `value` must not point into `field`, which may reallocate as it grows. For the same reason the
// header's place is kept as an index and its fields are filled in last. A value of 64 bytes adds
// 76 bytes to the row, one of 65 only the 12 of the header, whose last four stay zero.
void LongValueStore::store(std::span<const std::uint8_t> value, std::vector<std::uint8_t>& field) {
  const std::size_t header = field.size();
  field.resize(header + 12, 0);
  auto length_and_flags = static_cast<std::uint32_t>(value.size());
  std::uint32_t pointer = 0;
  if (value.size() <= inline_long_value_limit) {
    length_and_flags |= long_value_inline;
    field.insert(field.end(), value.begin(), value.end());
  } else if (value.size() <= RowPage::largest_row) {
    length_and_flags |= long_value_single_row;
    pointer = store_on_shared_page(value);
  } else {
    pointer = store_as_chain(value);
  }
  put32(&field[header], length_and_flags);
  put32(&field[header + 4], pointer);
}

// Returns the pointer before the page is written: the page stays in memory until a value no longer
// fits or finish is called.
std::uint32_t LongValueStore::store_on_shared_page(std::span<const std::uint8_t> value) {
  if (!page_.empty() && !page_.fits(value.size())) {
    file_.write(page_number_, page_.content());
    page_.clear();
  }
  // The number is needed now, not when the page is written, because the row pointers handed out
  // contain it.
  if (page_.empty()) page_number_ = file_.allocate();
  return jet4::row_pointer(page_number_, page_.add(value));
}

// Splits the value over consecutive pages, one link to a page. Since they are allocated together,
// each link can name the next page before that one is written.
std::uint32_t LongValueStore::store_as_chain(std::span<const std::uint8_t> value) {
  // Rounds up. The shortest value that comes here is one byte over the largest row, which gives
  // two links, the second with 5 bytes of data.
  const auto links = static_cast<std::uint32_t>((value.size() + chain_chunk - 1) / chain_chunk);
  const std::uint32_t first = file_.allocate(links);
  RowPage page(jet4::long_value_owner);
  std::vector<std::uint8_t> link;
  for (std::uint32_t i = 0; i < links; ++i) {
    const auto part = value.subspan(i * chain_chunk, std::min(chain_chunk, value.size() - i * chain_chunk));
    link.assign(4, 0);
    // Each link is row 0 of its page; a zero pointer ends the chain.
    put32(link.data(), i + 1 < links ? jet4::row_pointer(first + i + 1, 0) : 0);
    link.insert(link.end(), part.begin(), part.end());
    page.clear();
    page.add(link);
    file_.write(first + i, page.content());
  }
  return jet4::row_pointer(first, 0);
}

void LongValueStore::finish() {
  if (!page_.empty()) file_.write(page_number_, page_.content());
  page_.clear();
}

// Only references to the file and the layout are kept, so both must outlive the writer. The
// definition page is given to the data pages as their owner.
TableWriter::TableWriter(jet4::PageFile& file, const TableLayout& layout, std::uint32_t definition_page)
    : file_(file), layout_(layout), page_(definition_page), long_values_(file) {}

// The finished row is the column count, the fixed part, the variable data, the offset table if
// there are variable columns, and the null mask. Columns are taken in layout order, so the offsets
// come out in that order as well.
void TableWriter::add(const json& row) {
  const std::size_t columns = layout_.columns.size();
  if (!row.is_array() || row.size() != columns)
    throw DescriptionError(place() + ": expected an array of " + std::to_string(columns) + " values, got " +
                           shown(row));

  // Starts from zeros, so a null fixed column leaves zero bytes in its place and later columns
  // keep their offsets.
  row_.assign(2 + layout_.fixed_size, 0);
  put16(row_.data(), static_cast<std::uint16_t>(columns));
  const std::size_t mask_size = (columns + 7) / 8;
  null_mask_.assign(mask_size, 0);
  variable_offsets_.clear();
  for (std::size_t i = 0; i < columns; ++i) {
    const Column& column = layout_.columns[i];
    const json& value = row[i];
    // An offset past a page is cut short here, but such a row is refused below.
    if (!column.fixed) variable_offsets_.push_back(static_cast<std::uint16_t>(row_.size()));
    if (column.type == ColumnType::boolean) {
      // A boolean's value is its bit in the null mask, so it has no null of its own.
      if (!value.is_boolean())
        throw DescriptionError(place(&column) + (value.is_null()
                                                     ? ": a boolean column cannot hold null"
                                                     : ": expected true or false, got " + shown(value)));
      if (value.get<bool>()) null_mask_[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      continue;
    }
    // A null variable column has its offset recorded already but adds no data, so it shares its
    // offset with whatever follows. Its clear mask bit tells it from an empty value.
    if (value.is_null()) continue;
    null_mask_[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    encode_value(column, value);
  }

  // One entry for each variable column, plus the end of the data and the count, two bytes each:
  // three such columns take 10 bytes.
  const std::size_t trailer = layout_.variable_count > 0 ? 2 * (layout_.variable_count + 2) : 0;
  const std::size_t size = row_.size() + trailer + mask_size;
  if (size > RowPage::largest_row)
    throw DescriptionError(place() + ": the row takes " + std::to_string(size) + " bytes, more than the " +
                           std::to_string(RowPage::largest_row) + " a page holds");
  if (layout_.variable_count > 0) {
    // The offset table is stored backwards: end of the data, last column's offset, ..., first's.
    append16(row_, static_cast<std::uint16_t>(row_.size()));
    for (auto offset = variable_offsets_.rbegin(); offset != variable_offsets_.rend(); ++offset)
      append16(row_, *offset);
    append16(row_, layout_.variable_count);
  }
  row_.insert(row_.end(), null_mask_.begin(), null_mask_.end());

  if (!page_.fits(row_.size())) flush_data_page();
  page_.add(row_);
  // Counted last, so that place, which reports rows_ + 1, names the row being added while it is
  // encoded.
  ++rows_;
}

std::string TableWriter::place(const Column* column) const {
  std::string where = "table " + quoted_name(layout_.name) + ", row " + std::to_string(rows_ + 1);
  if (column) where += ", column " + quoted_name(column->name);
  return where;
}

// Expects a value that is not null. The lambdas check and convert, and report a mismatch through
// fault, which always throws; that is why results can be dereferenced right after it.
void TableWriter::encode_value(const Column& column, const json& value) {
  const auto where = [&] { return place(&column); };
  const auto fault = [&](const std::string& expected) {
    throw DescriptionError(where() + ": expected " + expected + ", got " + shown(value));
  };
  const auto integer_in = [&](std::int64_t low, std::int64_t high) {
    const auto number = integer_of(value);
    if (!number || *number < low || *number > high)
      fault("an integer from " + std::to_string(low) + " to " + std::to_string(high));
    return *number;
  };
  const auto text_of = [&]() -> const std::string& {
    if (!value.is_string()) fault("a string");
    return value.get_ref<const std::string&>();
  };
  const auto units_of = [&](const std::string& text) {
    auto units = utf16le(text);
    if (!units) fault("valid UTF-8 text");
    return std::move(*units);
  };
  const auto bytes_of = [&]() {
    auto bytes = value.is_string() ? hex_bytes(value.get_ref<const std::string&>()) : std::nullopt;
    if (!bytes) fault("a string of hex digits");
    return std::move(*bytes);
  };
  const auto store_long = [&](const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > max_long_value)
      throw DescriptionError(where() + ": the value takes " + std::to_string(bytes.size()) +
                             " bytes, more than the " + std::to_string(max_long_value) +
                             " libmdb reads from a memo or OLE column");
    long_values_.store(bytes, row_);
  };
  std::uint8_t* fixed = &row_[2 + column.fixed_offset];

  switch (column.type) {
    case ColumnType::boolean:
      break;  // kept in the null mask
    case ColumnType::byte:
      *fixed = static_cast<std::uint8_t>(integer_in(0, 255));
      break;
    case ColumnType::integer:
      put16(fixed, static_cast<std::uint16_t>(integer_in(-32768, 32767)));
      break;
    case ColumnType::long_integer:
      put32(fixed, static_cast<std::uint32_t>(integer_in(std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max())));
      break;
    case ColumnType::currency: {
      const auto scaled = currency_of(value);
      if (!scaled) fault("a number from -922337203685477.5808 to 922337203685477.5807");
      put64(fixed, static_cast<std::uint64_t>(*scaled));
      break;
    }
    case ColumnType::single: {
      if (!value.is_number() || std::fabs(value.get<double>()) > FLT_MAX) fault("a number a single can hold");
      put32(fixed, bits_of<std::uint32_t>(static_cast<float>(value.get<double>())));
      break;
    }
    case ColumnType::double_real:
      if (!value.is_number()) fault("a number");
      put64(fixed, bits_of<std::uint64_t>(value.get<double>()));
      break;
    case ColumnType::datetime: {
      const auto days =
          value.is_string() ? access_datetime(value.get_ref<const std::string&>()) : std::nullopt;
      if (!days) fault("a date-time \"YYYY-MM-DD HH:MM:SS\" of the years 100 to 9999");
      put64(fixed, bits_of<std::uint64_t>(*days));
      break;
    }
    case ColumnType::guid: {
      const auto guid = value.is_string() ? guid_bytes(value.get_ref<const std::string&>()) : std::nullopt;
      if (!guid) fault("a GUID \"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\"");
      std::memcpy(fixed, guid->data(), guid->size());
      break;
    }
    case ColumnType::text: {
      value_ = units_of(text_of());
      // Both sizes are in bytes, two for each UTF-16 unit, so a character outside the BMP counts
      // as two in the check and in the message.
      if (value_.size() > column.length)
        throw DescriptionError(where() + ": a text of " + std::to_string(value_.size() / 2) +
                               " characters is longer than the column's size of " +
                               std::to_string(column.length / 2));
      row_.insert(row_.end(), value_.begin(), value_.end());
      break;
    }
    case ColumnType::memo:
      value_ = units_of(text_of());
      store_long(value_);
      break;
    case ColumnType::binary:
      value_ = bytes_of();
      if (value_.size() > column.length)
        throw DescriptionError(where() + ": a binary value of " + std::to_string(value_.size()) +
                               " bytes is longer than the " + std::to_string(column.length) +
                               " a binary column holds");
      row_.insert(row_.end(), value_.begin(), value_.end());
      break;
    case ColumnType::ole:
      value_ = bytes_of();
      store_long(value_);
      break;
  }
}

// The page gets its number only now, since no pointer to its rows is handed out earlier. Recording
// it in data_pages_ is what makes the page known as part of the table.
void TableWriter::flush_data_page() {
  const std::uint32_t number = file_.allocate();
  file_.write(number, page_.content());
  data_pages_.add(number);
  page_.clear();
}

// A table without rows gets no data page. Calling this again writes nothing, because both pages
// are cleared once written.
void TableWriter::finish() {
  if (!page_.empty()) flush_data_page();
  long_values_.finish();
}

}  // namespace mdb_writer
