#pragma once

// Pages of a Jet 4 database file: the fixed 4 KiB frame every structure lives in, the pages that
// carry rows (data, long values, usage maps) and the page-allocation bitmaps.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace mdb_writer::jet4 {

inline constexpr std::size_t page_size = 4096;
using Page = std::array<std::uint8_t, page_size>;

inline constexpr std::uint8_t page_type_data = 0x01;
inline constexpr std::uint8_t page_type_table_definition = 0x02;
inline constexpr std::uint8_t page_type_usage_bitmap = 0x05;

// Long-value pages carry this tag where data pages name their table definition.
inline constexpr std::uint32_t long_value_owner = 0x4C41564C;  // "LVAL"

// A row is addressed by its page and its slot on that page; slots are one byte wide there, so no
// page holds more than 255 rows.
constexpr std::uint32_t row_pointer(std::uint32_t page, std::uint8_t slot) {
  return page << 8 | slot;
}
inline constexpr std::size_t max_rows_per_page = 255;

void put16(std::uint8_t* at, std::uint16_t value);
void put32(std::uint8_t* at, std::uint32_t value);
void put64(std::uint8_t* at, std::uint64_t value);
void append16(std::vector<std::uint8_t>& out, std::uint16_t value);
void append32(std::vector<std::uint8_t>& out, std::uint32_t value);

// The database file, written page by page; a page number is handed out before its page is written
// so that rows can point at pages still being filled.
class PageFile {
 public:
  explicit PageFile(int fd) : fd_(fd) {}
  // Reserves `count` consecutive pages and returns the first.
  std::uint32_t allocate(std::uint32_t count = 1);
  std::uint32_t page_count() const { return next_page_; }
  void write(std::uint32_t page, const Page& content);

 private:
  int fd_;
  std::uint32_t next_page_ = 0;
};

// A page of rows (a data, long-value or usage-map page), filled from its end towards its header
// with the slot table growing behind the header.
class RowPage {
 public:
  explicit RowPage(std::uint32_t owner);
  // The longest row that fits a page of its own.
  static constexpr std::size_t largest_row = page_size - 14 - 2;

  bool fits(std::size_t row_size) const;
  // Stores the row and returns its slot.
  std::uint8_t add(std::span<const std::uint8_t> row);
  std::size_t row_count() const { return rows_; }
  bool empty() const { return rows_ == 0; }
  const Page& content() const { return page_; }
  void clear();

 private:
  std::size_t free_space() const;

  Page page_{};
  std::uint32_t owner_;
  std::size_t rows_ = 0;
  std::size_t data_start_ = page_size;
};

// The set of pages a table owns, as bitmaps of one usage-bitmap page each.
class PageSet {
 public:
  // Pages one usage-bitmap page maps: all bytes after its 4-byte header, a bit each.
  static constexpr std::uint32_t pages_per_bitmap = (page_size - 4) * 8;

  void add(std::uint32_t page);
  // Writes the bitmap pages and returns the usage-map row that points at them.
  std::vector<std::uint8_t> write_usage_map(PageFile& file) const;

 private:
  std::map<std::uint32_t, std::vector<std::uint8_t>> bitmaps_;  // by bitmap number
};

// A usage-map row that maps no page (a table's free-space map; the database's free pages).
std::vector<std::uint8_t> empty_usage_map();

// The database definition page that starts every file.
Page database_header();

}  // namespace mdb_writer::jet4
