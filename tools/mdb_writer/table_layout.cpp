/*
 * Turns the JSON description of a table into a TableLayout, and a layout into the bytes of a Jet 4
 * table definition. table_layout checks names, keys, types and sizes, stops at the first problem
 * with a DescriptionError, and places each column in either the fixed or the variable part of a
 * row. table_definition then relies on those checks and serialises header, column entries and
 * names in that order. write_definition spreads the result over consecutive pages, which the
 * caller must have reserved using definition_page_count.
 */
#include "mdb_writer/table_layout.hpp"

#include <algorithm>
#include <set>

#include "mdb_writer/mdb_writer.hpp"
#include "mdb_writer/values.hpp"

namespace mdb_writer {

namespace {

using json = nlohmann::ordered_json;

// For a fixed type, length is the number of bytes it takes in a row. For a variable type it is the
// length stored in the column's entry, which column_of replaces for text.
struct TypeName {
  const char* name;
  ColumnType type;
  bool fixed;
  std::uint16_t length;
};

// A boolean keeps its value in the row's null mask, so it takes no bytes of the fixed part.
constexpr TypeName type_names[] = {
    {"boolean", ColumnType::boolean, true, 0},    {"byte", ColumnType::byte, true, 1},
    {"integer", ColumnType::integer, true, 2},    {"long", ColumnType::long_integer, true, 4},
    {"currency", ColumnType::currency, true, 8},  {"single", ColumnType::single, true, 4},
    {"double", ColumnType::double_real, true, 8}, {"datetime", ColumnType::datetime, true, 8},
    {"guid", ColumnType::guid, true, 16},         {"text", ColumnType::text, false, 0},
    {"memo", ColumnType::memo, false, 0},         {"binary", ColumnType::binary, false, binary_length},
    {"ole", ColumnType::ole, false, 0},
};

// The most columns a table has in Access, and all a column number byte can tell apart.
constexpr std::size_t max_columns = 255;
// Counted in UTF-16 units, so a character outside the BMP uses up two of the 64.
constexpr std::size_t max_name_units = 64;
// Access's "General" sort order, stored with every text column.
constexpr std::uint16_t general_sort_order = 0x0409;

constexpr std::uint8_t column_fixed_length = 0x01;
constexpr std::uint8_t column_updatable = 0x02;

// As this never returns, callers can go on to use what they just checked without an else, as
// column_of does with the type it looked up.
[[noreturn]] void fail(const std::string& where, const std::string& problem) {
  throw DescriptionError(where + ": " + problem);
}

// Refusing unlisted keys makes a misspelt optional one, such as "Size", an error instead of
// letting the default apply unnoticed.
void check_keys(const json& object, std::initializer_list<const char*> allowed, const std::string& where) {
  for (const auto& item : object.items()) {
    const std::string& key = item.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return key == k; }))
      fail(where, "unknown key " + quoted_name(key));
  }
}

std::string name_of(const json& object, const std::string& where) {
  if (!object.contains("name") || !object["name"].is_string()) fail(where, "\"name\" must be a string");
  return object["name"].get<std::string>();
}

Column column_of(const json& description, const std::string& where) {
  check_keys(description, {"name", "type", "size"}, where);
  Column column;
  // Read without a check because table_layout has already passed the same object through name_of.
  column.name = description["name"].get<std::string>();
  if (!description.contains("type") || !description["type"].is_string())
    fail(where, "\"type\" must be a string");
  const auto type_text = description["type"].get<std::string>();
  const auto* type = std::find_if(std::begin(type_names), std::end(type_names),
                                  [&](const TypeName& t) { return type_text == t.name; });
  if (type == std::end(type_names)) fail(where, "unknown type " + quoted_name(type_text));
  column.type = type->type;
  column.fixed = type->fixed;
  column.length = type->length;
  if (column.type == ColumnType::text) {
    int size = max_text_size;
    if (description.contains("size")) {
      const auto& given = description["size"];
      // The range is tested on 64 bits before narrowing to int; otherwise 4294967297 could turn
      // into 1 and pass. A value written as 80.0 is refused, as JSON parsing makes it a float.
      if (!given.is_number_integer() || given.get<std::int64_t>() < 1 ||
          given.get<std::int64_t>() > max_text_size)
        fail(where, "\"size\" must be an integer from 1 to 255, got " + given.dump());
      size = given.get<int>();
    }
    // A size of 80 is stored as 160 bytes, and the largest, 255, as 510.
    column.length = static_cast<std::uint16_t>(2 * size);  // UTF-16 units
  } else if (description.contains("size")) {
    fail(where, "only text columns take a \"size\"");
  }
  return column;
}

// Each entry is 25 bytes long and its fields are found by position, so neither their order nor
// their widths may change. A fixed column leaves its variable index at 0, and a variable column
// its fixed offset.
void put_column_entry(std::vector<std::uint8_t>& out, const Column& column, std::uint16_t number) {
  using jet4::append16;
  using jet4::append32;
  out.push_back(static_cast<std::uint8_t>(column.type));
  append32(out, 0);
  append16(out, number);
  append16(out, column.fixed ? 0 : column.variable_index);
  append16(out, number);
  const bool textual = column.type == ColumnType::text || column.type == ColumnType::memo;
  append16(out, textual ? general_sort_order : 0);
  append16(out, 0);
  out.push_back(column.fixed ? column_fixed_length | column_updatable : column_updatable);
  out.push_back(0);  // texts are stored as plain UTF-16, never compressed
  append32(out, 0);
  append16(out, column.fixed ? column.fixed_offset : 0);
  append16(out, column.length);
}

void put_name(std::vector<std::uint8_t>& out, const std::string& name) {
  // The result is dereferenced unchecked because name_fault has already refused names that are not
  // valid UTF-8. The stored length counts bytes, not characters: "Bids" gives 8.
  const auto units = *utf16le(name);
  jet4::append16(out, static_cast<std::uint16_t>(units.size()));
  out.insert(out.end(), units.begin(), units.end());
}

}  // namespace

std::string quoted_name(const std::string& name) {
  // Dumping as JSON adds the quotes and escapes quotes and control characters inside the name, so
  // a message stays on one line.
  return json(name).dump();
}

// Returns the problem as text, or an empty string for a usable name. The empty name is dealt with
// first because front() below needs at least one character.
std::string name_fault(const std::string& name) {
  if (name.empty()) return "the name is empty";
  const auto units = utf16le(name);
  if (!units) return "the name is not valid UTF-8";
  if (units->size() > 2 * max_name_units) return "the name is longer than 64 characters";
  if (name.front() == ' ') return "the name starts with a space";
  for (const char c : name) {
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
    // negative and pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20) return "the name contains a control character";
    if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
      return std::string("the name contains \"") + c + "\"";
  }
  return {};
}

// Folds A to Z only, whatever the locale, so "BIDS" and "Bids" share the key "bids" while accented
// letters keep their case.
std::string name_key(const std::string& name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return key;
}

// The position serves only to name the table in messages until its own name has been read.
TableLayout table_layout(const json& table, std::size_t position) {
  const std::string numbered = "table " + std::to_string(position);
  if (!table.is_object())
    fail(numbered, "expected an object with \"name\" and \"columns\", got " + table.dump());
  TableLayout layout;
  layout.name = name_of(table, numbered);
  const std::string where = "table " + quoted_name(layout.name);
  if (const auto fault = name_fault(layout.name); !fault.empty()) fail(where, fault);
  // "rows" is let through here but not looked at; its form is checked by the code that writes the
  // rows.
  check_keys(table, {"name", "columns", "rows"}, where);
  if (!table.contains("columns") || !table["columns"].is_array() || table["columns"].empty())
    fail(where, "\"columns\" must be a non-empty array");
  const auto& columns = table["columns"];
  if (columns.size() > max_columns) fail(where, "more than 255 columns");

  std::set<std::string> names;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string numbered_column = where + ", column " + std::to_string(i + 1);
    if (!columns[i].is_object())
      fail(numbered_column, "expected an object with \"name\" and \"type\", got " + columns[i].dump());
    const std::string name = name_of(columns[i], numbered_column);
    const std::string column_where = where + ", column " + quoted_name(name);
    if (const auto fault = name_fault(name); !fault.empty()) fail(column_where, fault);
    if (!names.insert(name_key(name)).second) fail(column_where, "duplicate column name");
    Column column = column_of(columns[i], column_where);
    // With a long at offset 0, a boolean and then a double both get offset 4, since the boolean
    // adds no length. Variable columns are numbered separately, in order of appearance. Even 255
    // columns of 16 bytes make 4080, which fits the 16-bit size.
    if (column.fixed) {
      column.fixed_offset = layout.fixed_size;
      layout.fixed_size = static_cast<std::uint16_t>(layout.fixed_size + column.length);
    } else {
      column.variable_index = layout.variable_count++;
    }
    layout.columns.push_back(std::move(column));
  }
  return layout;
}

// The size of the result depends on the columns alone, not on the row count or map pointers.
// write_rows uses this: it passes zeros to learn how many pages to reserve, and the real values
// follow once the rows are written.
std::vector<std::uint8_t> table_definition(const TableLayout& table, TableKind kind, std::uint32_t rows,
                                           std::uint32_t used_pages_map, std::uint32_t free_pages_map) {
  using jet4::append16;
  using jet4::append32;
  std::vector<std::uint8_t> out;
  append32(out, 0);  // length of the definition, set below
  append32(out, 0);
  append32(out, rows);
  append32(out, 0);              // next autonumber
  out.insert(out.end(), 16, 0);  // autonumber flags and complex-column counters
  out.push_back(static_cast<std::uint8_t>(kind));
  const auto columns = static_cast<std::uint16_t>(table.columns.size());
  append16(out, columns);  // most columns a row has
  append16(out, table.variable_count);
  append16(out, columns);
  append32(out, 0);  // logical indexes
  append32(out, 0);  // index entries
  append32(out, used_pages_map);
  append32(out, free_pages_map);
  for (std::uint16_t i = 0; i < columns; ++i) put_column_entry(out, table.columns[i], i);
  // Names follow in a separate run after the last entry and are matched to columns by order alone,
  // so both loops must go through the columns the same way.
  for (const auto& column : table.columns) put_name(out, column.name);
  append16(out, 0xFFFF);  // end of the long-value columns' page maps, of which there are none
  // The total is known only now, and it includes these four length bytes.
  jet4::put32(out.data(), static_cast<std::uint32_t>(out.size()));
  return out;
}

std::uint32_t definition_page_count(std::size_t definition_size) {
  constexpr std::size_t per_page = jet4::page_size - 8;
  // Rounds up, with 4088 bytes left on a page after its 8-byte header: 4088 bytes need one page,
  // 4089 need two.
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, (definition_size + per_page - 1) / per_page));
}

void write_definition(jet4::PageFile& file, std::uint32_t first_page,
                      const std::vector<std::uint8_t>& definition) {
  constexpr std::size_t per_page = jet4::page_size - 8;
  const std::uint32_t pages = definition_page_count(definition.size());
  for (std::uint32_t i = 0; i < pages; ++i) {
    jet4::Page page{};
    const std::size_t start = i * per_page;
    // A definition of 5000 bytes puts 4088 on the first page and 912 on the second, which then
    // records 3176 - 8 = 3168 bytes free.
    const std::size_t length = std::min(per_page, definition.size() - start);
    page[0] = jet4::page_type_table_definition;
    page[1] = 0x01;
    // Free space on the page, less the 8 bytes Jet 4 keeps in reserve there.
    const std::size_t free = per_page - length;
    // The test keeps a full or nearly full page at 0, where the unsigned subtraction would wrap
    // round.
    jet4::put16(&page[2], static_cast<std::uint16_t>(free > 8 ? free - 8 : 0));
    // Each page names the next and the last one holds 0. The link is simply the following number,
    // which is why the pages have to be consecutive.
    jet4::put32(&page[4], i + 1 < pages ? first_page + i + 1 : 0);
    std::copy_n(definition.begin() + static_cast<std::ptrdiff_t>(start), length, page.begin() + 8);
    file.write(first_page + i, page);
  }
}

}  // namespace mdb_writer
