#pragma once

// The rows of one table, encoded as Jet 4 rows and streamed onto data pages, with memo and OLE
// values that do not fit in a row on long-value pages.

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "mdb_writer/jet4_pages.hpp"
#include "mdb_writer/table_layout.hpp"

namespace mdb_writer {

// Memo and OLE values, stored as Access stores them: small ones inside the row, others as one row
// of a long-value page, the longest as a chain of rows each filling a page of its own.
class LongValueStore {
 public:
  explicit LongValueStore(jet4::PageFile& file) : file_(file), page_(jet4::long_value_owner) {}
  // Appends to `field` what the row holds for the value: a 12-byte header, then the value itself
  // when it stays in the row.
  void store(std::span<const std::uint8_t> value, std::vector<std::uint8_t>& field);
  void finish();

 private:
  std::uint32_t store_on_shared_page(std::span<const std::uint8_t> value);
  std::uint32_t store_as_chain(std::span<const std::uint8_t> value);

  jet4::PageFile& file_;
  jet4::RowPage page_;
  std::uint32_t page_number_ = 0;
};

class TableWriter {
 public:
  TableWriter(jet4::PageFile& file, const TableLayout& layout, std::uint32_t definition_page);
  // Throws DescriptionError naming the row and column of a value that does not fit its column.
  void add(const nlohmann::ordered_json& row);
  // Writes the pages still being filled.
  void finish();
  std::uint32_t row_count() const { return rows_; }
  const jet4::PageSet& data_pages() const { return data_pages_; }

 private:
  // Where a fault is, for messages: the table and the row being added, and the column if given.
  std::string place(const Column* column = nullptr) const;
  void encode_value(const Column& column, const nlohmann::ordered_json& value);
  void flush_data_page();

  jet4::PageFile& file_;
  const TableLayout& layout_;
  jet4::RowPage page_;
  LongValueStore long_values_;
  jet4::PageSet data_pages_;
  std::uint32_t rows_ = 0;
  std::vector<std::uint8_t> row_;  // the row being encoded
  std::vector<std::uint16_t> variable_offsets_;
  std::vector<std::uint8_t> null_mask_;  // a bit set for each value present
  std::vector<std::uint8_t> value_;      // scratch for a converted value
};

}  // namespace mdb_writer
