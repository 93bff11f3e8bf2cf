#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "value.hpp"

namespace access_odbc {

struct TableEntry {
  std::string name;
  bool system = false;  // MSys* tables, listed as SYSTEM TABLE
  std::uint32_t definition_page = 0;
};

// An Access database file (Jet 3, Jet 4 or ACE) opened for reading through libmdb. The file is
// opened read-only, no lock file is made, and nothing is ever written to it. The table catalog is
// read by the driver itself, with the same checks as every other table, because libmdb's own
// reading of it trusts the file's offsets.
class AccessFile {
 public:
  // Fails with DriverError 08001, naming the path, when the file is missing or is not a readable
  // Access database.
  explicit AccessFile(const std::string& path);
  ~AccessFile();
  AccessFile(const AccessFile&) = delete;
  AccessFile& operator=(const AccessFile&) = delete;

  const std::string& path() const { return path_; }
  const std::vector<TableEntry>& tables() const { return tables_; }
  // The table of that name, compared without regard to case, or nullptr.
  const TableEntry* find_table(std::string_view name) const;

 private:
  friend class TableReader;
  std::vector<TableEntry> read_catalog() const;

  std::string path_;
  std::size_t page_count_ = 0;
  std::unique_ptr<void, void (*)(void*)> mdb_;  // the MdbHandle; libmdb's types stay out of the ODBC layer
  // Every libmdb handle on the file shares its one stream, and a page read is a seek followed by a
  // read on it: readers in different threads take turns through this lock.
  mutable std::mutex stream_mutex_;
  std::vector<TableEntry> tables_;
};

// Reads one table's rows in storage order. Each reader has its own libmdb handle on the shared
// file, so several readers of one connection can be positioned at the same time, also in different
// threads (one reader belongs to one thread at a time).
class TableReader {
 public:
  TableReader(const AccessFile& file, const TableEntry& table);
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  const std::vector<ColumnInfo>& columns() const;
  // The index of the column of that name, compared without regard to case, or -1.
  int find_column(std::string_view name) const;

  // Moves to the next stored row; false after the last one.
  bool next_row();
  // The value of a column of the current row, reusing the storage `out` already holds. A memo or
  // OLE value whose pages are damaged fails with DriverError HY000.
  void read(std::size_t column, Value& out);
  // Whether that value is null, without reading it.
  bool is_null(std::size_t column) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace access_odbc
