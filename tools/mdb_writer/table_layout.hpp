#pragma once

// A table as Jet 4 lays it out: its columns with their types, where each sits in a row, and the
// table definition (TDEF) that describes them in the file.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mdb_writer/jet4_pages.hpp"

namespace mdb_writer {

// Jet 4's own type codes.
enum class ColumnType : std::uint8_t {
  boolean = 0x01,
  byte = 0x02,
  integer = 0x03,
  long_integer = 0x04,
  currency = 0x05,
  single = 0x06,
  double_real = 0x07,
  datetime = 0x08,
  binary = 0x09,
  text = 0x0A,
  ole = 0x0B,
  memo = 0x0C,
  guid = 0x0F,
};

struct Column {
  std::string name;
  ColumnType type = ColumnType::long_integer;
  // Fixed-length columns sit at `fixed_offset` in every row; the others are stored after them,
  // reached through the row's offset table at `variable_index`.
  bool fixed = false;
  // Bytes: the value's size for fixed columns, the most a text or binary column holds.
  std::uint16_t length = 0;
  std::uint16_t fixed_offset = 0;
  std::uint16_t variable_index = 0;
};

struct TableLayout {
  std::string name;
  std::vector<Column> columns;
  std::uint16_t fixed_size = 0;  // bytes of the fixed-length part of a row
  std::uint16_t variable_count = 0;
};

// The most characters a text column holds.
inline constexpr int max_text_size = 255;
// Binary columns are variable-length up to this many bytes.
inline constexpr std::uint16_t binary_length = 255;

// "table \"Bids\"" and the like: how error messages name where the fault is.
std::string quoted_name(const std::string& name);

// Reads the "name" and "columns" of a table description (the `position`-th, counting from 1).
// Throws DescriptionError.
TableLayout table_layout(const nlohmann::ordered_json& table, std::size_t position);

// Why `name` cannot name a table or column in Access, or empty when it can.
std::string name_fault(const std::string& name);

// Table names and a table's column names are compared as Access and libmdb compare them.
std::string name_key(const std::string& name);

enum class TableKind : std::uint8_t { user = 0x4E, system = 0x53 };

// The definition of a table as stored after the 8-byte header of its first page, with the row
// count and the rows holding its usage maps.
std::vector<std::uint8_t> table_definition(const TableLayout& table, TableKind kind, std::uint32_t rows,
                                           std::uint32_t used_pages_map, std::uint32_t free_pages_map);

// Pages a definition spans: each page holds 8 header bytes and then the definition's next part.
std::uint32_t definition_page_count(std::size_t definition_size);

// Writes a definition onto the `definition_page_count` pages from `first_page` on.
void write_definition(jet4::PageFile& file, std::uint32_t first_page,
                      const std::vector<std::uint8_t>& definition);

}  // namespace mdb_writer
