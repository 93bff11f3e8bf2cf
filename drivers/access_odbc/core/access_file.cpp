#include "access_file.hpp"

#include <fcntl.h>
#include <mdbtools.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "driver_error.hpp"
#include "text.hpp"

namespace access_odbc {
namespace {

constexpr const char* connection_failed = "08001";
constexpr const char* general_error = "HY000";

// Flags of a row's entry in a data page's offset table, and of a long value's header.
constexpr int deleted_row_flag = 0x4000;
constexpr int row_offset_mask = 0x1FFF;
constexpr std::uint32_t long_value_inline = 0x80000000;
constexpr std::uint32_t long_value_single_page = 0x40000000;
constexpr std::size_t long_value_header_size = 12;

constexpr std::size_t header_size = 0x80;
constexpr std::size_t version_offset = 0x14;
constexpr std::uint32_t catalog_page = 2;
// The catalog's Id holds the definition page in its lower three bytes; Flags marks system tables.
constexpr std::uint32_t catalog_page_mask = 0x00FFFFFF;
constexpr std::uint32_t system_object_flags = 0x80000002;

MdbHandle* handle(void* p) {
  return static_cast<MdbHandle*>(p);
}

std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}
double le_double(const unsigned char* p) {
  const std::uint64_t bits = le64(p);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
float le_float(const unsigned char* p) {
  const std::uint32_t bits = le32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

[[noreturn]] void fail_open(const std::string& path, const std::string& reason) {
  throw DriverError(connection_failed,
                    "Could not open '" + path + "' as an Access database: " + reason + ".");
}

// Checks what libmdb takes on trust, so that an arbitrary file is refused before libmdb reads it.
// Returns the number of pages.
std::size_t check_database_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      throw DriverError(connection_failed, "Could not find file '" + path + "'.");
    }
    fail_open(path, std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) fail_open(path, "it is a directory");
  if (!S_ISREG(st.st_mode)) fail_open(path, "it is not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_open(path, std::strerror(errno));
  std::array<unsigned char, header_size> header{};
  const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
  ::close(fd);
  if (st.st_size == 0) fail_open(path, "the file is empty");
  if (got < static_cast<ssize_t>(header.size())) fail_open(path, "the file is too short");
  static constexpr char jet_signature[] = "Standard Jet DB";
  static constexpr char ace_signature[] = "Standard ACE DB";
  const bool signed_ok = header[0] == 0 && (std::memcmp(header.data() + 4, jet_signature, 16) == 0 ||
                                            std::memcmp(header.data() + 4, ace_signature, 16) == 0);
  if (!signed_ok) fail_open(path, "the file is not a Jet 3, Jet 4 or ACE database");
  const unsigned version = header[version_offset];
  if (version > MDB_VER_ACCDB_2019)
    fail_open(path, "its format version " + std::to_string(version) + " is unknown");
  const std::size_t page_size = version == MDB_VER_JET3 ? 2048 : 4096;
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size % page_size != 0) {
    fail_open(path, "its size is not a whole number of pages, the file is truncated or damaged");
  }
  const std::size_t pages = size / page_size;
  if (pages <= catalog_page) {
    fail_open(path, "it has " + std::to_string(pages) + " pages and ends before its table catalog (page " +
                        std::to_string(catalog_page) + "), the file is truncated");
  }
  return pages;
}

DataType data_type_of(int mdb_type) {
  switch (mdb_type) {
    case MDB_BOOL:
      return DataType::boolean;
    case MDB_BYTE:
      return DataType::byte;
    case MDB_INT:
      return DataType::integer;
    case MDB_LONGINT:
    case MDB_COMPLEX:
      return DataType::long_integer;
    case MDB_MONEY:
      return DataType::currency;
    case MDB_FLOAT:
      return DataType::single;
    case MDB_DOUBLE:
      return DataType::real;
    case MDB_DATETIME:
      return DataType::datetime;
    case MDB_TEXT:
      return DataType::text;
    case MDB_MEMO:
      return DataType::memo;
    case MDB_OLE:
      return DataType::ole;
    case MDB_REPID:
      return DataType::guid;
    case MDB_NUMERIC:
      return DataType::numeric;
    default:
      return DataType::binary;  // raw bytes for types this driver does not know
  }
}

// Column sizes as the Microsoft driver reports them: characters, bytes or decimal digits.
int column_size_of(const MdbColumn& col, DataType type, bool jet3) {
  constexpr int long_value_size = 1073741823;
  switch (type) {
    case DataType::boolean:
      return 1;
    case DataType::byte:
      return 3;
    case DataType::integer:
      return 5;
    case DataType::long_integer:
      return 10;
    case DataType::currency:
      return 19;
    case DataType::single:
      return 7;
    case DataType::real:
      return 15;
    case DataType::datetime:
      return 19;
    case DataType::text:
      return jet3 ? col.col_size : col.col_size / 2;
    case DataType::memo:
    case DataType::ole:
      return long_value_size;
    case DataType::guid:
      return 36;
    case DataType::numeric:
      return col.col_prec;
    case DataType::binary:
      return col.col_size;
  }
  return 0;
}

bool page_exists(std::uint64_t page, std::size_t page_count) {
  return page < page_count;
}

// Whether a row pointer (page << 8 | slot) names a row of a page inside the file; libmdb would
// complain on stderr about a page beyond the end.
bool row_exists(MdbHandle* mdb, std::uint32_t pg_row, std::size_t page_count) {
  void* buf = nullptr;
  int start = 0;
  std::size_t len = 0;
  return page_exists(pg_row >> 8, page_count) &&
         mdb_find_pg_row(mdb, static_cast<int>(pg_row), &buf, &start, &len) == 0;
}

std::size_t page_size_of(const MdbHandle* mdb) {
  return mdb->fmt->pg_size;
}

// What mdb_read_table and mdb_read_columns take on trust, and report on stderr when it is wrong:
// the page is a table definition inside the file, its usage map and free-space map are rows that
// exist, and the pages the definition goes on in (each names the next at offset 4) lie inside the
// file without coming round again. Leaves the definition in the handle's page buffer, where
// mdb_read_table finds it.
bool definition_page_is_sound(MdbHandle* mdb, std::uint32_t page, std::size_t page_count) {
  const auto page_size = static_cast<ssize_t>(page_size_of(mdb));
  if (page == 0 || !page_exists(page, page_count) || mdb_read_pg(mdb, page) != page_size ||
      mdb->pg_buf[0] != MDB_PAGE_TABLE) {
    return false;
  }
  std::uint32_t next = le32(mdb->pg_buf + 4);
  for (std::size_t hops = 0; next != 0; ++hops) {
    if (hops >= page_count || !page_exists(next, page_count) || mdb_read_alt_pg(mdb, next) != page_size) {
      return false;
    }
    next = le32(mdb->alt_pg_buf + 4);
  }
  const std::uint32_t usage_map = le32(mdb->pg_buf + mdb->fmt->tab_usage_map_offset);
  const std::uint32_t free_map = le32(mdb->pg_buf + mdb->fmt->tab_free_map_offset);
  return row_exists(mdb, usage_map, page_count) && row_exists(mdb, free_map, page_count);
}

// The usage map lists a table's pages either inline as a bitmap (type 0: the first page number,
// then one bit per page) or as the numbers of bitmap pages (type 1). Other types and maps too short
// for their type are refused before any row is read.
constexpr unsigned char inline_usage_map = 0;
constexpr unsigned char paged_usage_map = 1;
constexpr std::size_t inline_usage_map_header = 5;

bool has_usage_map(const MdbTableDef* table) {
  if (table->usage_map == nullptr || table->map_sz < 1) return false;
  const unsigned char type = static_cast<const unsigned char*>(table->usage_map)[0];
  return (type == inline_usage_map && table->map_sz >= inline_usage_map_header) || type == paged_usage_map;
}

void close_handle(void* mdb) {
  mdb_close(handle(mdb));
}

}  // namespace

AccessFile::AccessFile(const std::string& path) : path_(path), mdb_(nullptr, close_handle) {
  page_count_ = check_database_file(path);
  mdb_.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!mdb_) fail_open(path, "libmdb cannot read its header");
  // libmdb's stream must not leak into programs that the application starts.
  ::fcntl(fileno(handle(mdb_.get())->f->stream), F_SETFD, FD_CLOEXEC);
  tables_ = read_catalog();
  for (const TableEntry& table : tables_) {
    if (table.definition_page == 0 || !page_exists(table.definition_page, page_count_)) {
      fail_open(path, "the definition of table '" + table.name +
                          "' lies outside the file, the file is damaged or truncated");
    }
  }
}

AccessFile::~AccessFile() = default;

// The tables of MSysObjects (Type 1), read like any other table so that a damaged catalog row is
// skipped or read as null instead of being trusted.
std::vector<TableEntry> AccessFile::read_catalog() const {
  const auto unreadable = [&] {
    fail_open(path_, "its table catalog cannot be read, the file is damaged or truncated");
  };
  std::unique_ptr<TableReader> reader;
  try {
    reader = std::make_unique<TableReader>(*this, TableEntry{"MSysObjects", true, catalog_page});
  } catch (const DriverError&) {
    unreadable();
  }
  const auto column = [&](const char* name, std::initializer_list<DataType> types) {
    const int index = reader->find_column(name);
    if (index < 0) unreadable();
    const DataType type = reader->columns()[static_cast<std::size_t>(index)].type;
    if (std::find(types.begin(), types.end(), type) == types.end()) unreadable();
    return static_cast<std::size_t>(index);
  };
  const std::initializer_list<DataType> integers = {DataType::byte, DataType::integer,
                                                    DataType::long_integer};
  const std::size_t id = column("Id", integers);
  const std::size_t name = column("Name", {DataType::text});
  const std::size_t type = column("Type", integers);
  const std::size_t flags = column("Flags", integers);
  const auto integer = [&](std::size_t column_index, Value& value) {
    reader->read(column_index, value);
    const auto* number = std::get_if<std::int64_t>(&value);
    return number ? static_cast<std::uint32_t>(*number) : std::uint32_t{0};
  };
  std::vector<TableEntry> tables;
  Value value;
  while (reader->next_row()) {
    if (reader->is_null(type) || integer(type, value) != std::uint32_t{MDB_TABLE}) continue;
    TableEntry& table = tables.emplace_back();
    reader->read(name, value);
    if (const auto* text = std::get_if<std::u16string>(&value)) table.name = utf16_to_utf8(*text);
    table.definition_page = integer(id, value) & catalog_page_mask;
    table.system = (integer(flags, value) & system_object_flags) != 0;
  }
  if (tables.empty()) unreadable();
  return tables;
}

const TableEntry* AccessFile::find_table(std::string_view name) const {
  for (const TableEntry& t : tables_) {
    if (equal_ignoring_case(t.name, name)) return &t;
  }
  return nullptr;
}

struct TableReader::State {
  std::mutex* stream = nullptr;  // the file's stream lock
  std::size_t page_count = 0;
  std::string path;
  std::string table_name;
  MdbHandle* mdb = nullptr;
  MdbCatalogEntry entry{};  // what libmdb knows of the table, pointing at this reader's handle
  MdbTableDef* table = nullptr;
  std::vector<ColumnInfo> columns;
  std::vector<MdbColumn*> mdb_columns;
  std::vector<MdbField> fields;
  std::uint64_t data_page = 0;  // the data page in the page buffer, 0 before the first
  bool pages_done = false;
  bool page_loaded = false;
  unsigned rows_on_page = 0;
  unsigned next_row = 0;
  std::size_t row_start = 0;
  std::size_t row_end = 0;  // one past the row's last byte
  std::string long_value;
  std::string jet3_text;
  std::unordered_set<std::uint32_t> chain_rows;  // the rows of a long value's chain read so far

  ~State() {
    if (!stream) return;
    // Closing a handle counts down the references to the shared stream.
    const std::lock_guard lock(*stream);
    if (table) mdb_free_tabledef(table);
    if (mdb) mdb_close(mdb);
  }

  bool jet3() const { return mdb->f->jet_version == MDB_VER_JET3; }

  // A field that libmdb found outside its row (a damaged page) reads as null.
  bool in_row(const MdbField& f) const {
    return f.siz >= 0 && f.value != nullptr && static_cast<std::size_t>(f.start) >= row_start &&
           static_cast<std::size_t>(f.start) + static_cast<std::size_t>(f.siz) <= row_end;
  }

  void decode_text(const unsigned char* data, std::size_t size, std::u16string& out) {
    out.clear();
    if (jet3()) {
      // Jet 3 stores texts in the file's code page; libmdb's converter knows it.
      jet3_text.resize(size * 4 + 1);
      const int n = mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(data), size, jet3_text.data(),
                                      jet3_text.size());
      out = utf8_to_utf16(std::string_view(jet3_text.data(), static_cast<std::size_t>(n)));
      return;
    }
    // Jet 4 stores UTF-16LE, optionally "compressed": after the marker FF FE, each zero byte
    // switches between one-byte characters (Latin-1) and two-byte ones.
    out.reserve(size);
    std::size_t i = 0;
    bool compressed = false;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
      compressed = true;
      i = 2;
      while (i < size) {
        if (data[i] == 0) {
          compressed = !compressed;
          ++i;
        } else if (compressed) {
          out += static_cast<char16_t>(data[i++]);
        } else if (i + 1 < size) {
          out += static_cast<char16_t>(le16(data + i));
          i += 2;
        } else {
          break;
        }
      }
      return;
    }
    for (; i + 1 < size; i += 2) out += static_cast<char16_t>(le16(data + i));
  }

  // The smallest page after `after` that the table's usage map lists, or 0 when there is none.
  // Bitmap pages are read into the spare page buffer, with the stream lock held.
  std::uint64_t next_mapped_page(std::uint64_t after) {
    const auto* map = static_cast<const unsigned char*>(table->usage_map);
    const std::size_t map_size = table->map_sz;
    const auto is_set = [](const unsigned char* bits, std::uint64_t i) {
      return (bits[i / 8] >> (i % 8)) & 1;
    };
    if (map[0] == inline_usage_map) {
      const std::uint64_t first = le32(map + 1);
      const std::uint64_t bit_count = (map_size - inline_usage_map_header) * 8;
      for (std::uint64_t i = after >= first ? after - first + 1 : 0; i < bit_count; ++i) {
        if (is_set(map + inline_usage_map_header, i)) return first + i;
      }
      return 0;
    }
    const std::uint64_t pages_per_bitmap = (page_size_of(mdb) - 4) * 8;
    std::uint64_t i = (after + 1) % pages_per_bitmap;
    for (std::uint64_t bitmap = (after + 1) / pages_per_bitmap; bitmap < (map_size - 1) / 4;
         ++bitmap, i = 0) {
      const std::uint32_t bitmap_page = le32(map + 1 + bitmap * 4);
      if (bitmap_page == 0 || !page_exists(bitmap_page, page_count) ||
          mdb_read_alt_pg(mdb, bitmap_page) != static_cast<ssize_t>(page_size_of(mdb))) {
        continue;
      }
      for (; i < pages_per_bitmap; ++i) {
        if (is_set(mdb->alt_pg_buf + 4, i)) return bitmap * pages_per_bitmap + i;
      }
    }
    return 0;
  }

  // Reads the table's next data page into the page buffer; false after the last. The walk goes up
  // through the page numbers and ends at the end of the file, so a damaged map can neither send it
  // round in circles nor make libmdb read beyond the file; listed pages of other tables are skipped.
  bool load_next_data_page() {
    const std::lock_guard lock(*stream);
    while (!pages_done) {
      data_page = next_mapped_page(data_page);
      pages_done =
          data_page == 0 || !page_exists(data_page, page_count) ||
          mdb_read_pg(mdb, static_cast<unsigned long>(data_page)) != static_cast<ssize_t>(page_size_of(mdb));
      if (pages_done) break;
      if (mdb->pg_buf[0] == MDB_PAGE_DATA && le32(mdb->pg_buf + 4) == entry.table_pg) return true;
    }
    return false;
  }

  [[noreturn]] void damaged_value(std::size_t column, const char* reason) const {
    throw DriverError(general_error, "A value of column '" + columns[column].name + "' in table '" +
                                         table_name + "' in '" + path +
                                         "' cannot be read, the file is damaged: " + reason + ".");
  }

  // Memo and OLE values: a 12-byte header in the row, the data inline, in one LVAL row or in a
  // chain of them. A chain is walked until it ends, and is damaged when it comes back to a row it
  // has read, needs more rows than its declared length can fill (each adds at least one byte), or
  // holds more or less than that length.
  void read_long_value(std::size_t column, const unsigned char* header, std::size_t size, std::string& out) {
    out.clear();
    if (size < long_value_header_size) return;
    const std::uint32_t length_and_flags = le32(header);
    if (length_and_flags & long_value_inline) {
      out.assign(reinterpret_cast<const char*>(header) + long_value_header_size,
                 size - long_value_header_size);
      return;
    }
    std::uint32_t pg_row = le32(header + 4);
    void* buf = nullptr;
    int start = 0;
    std::size_t len = 0;
    const std::lock_guard lock(*stream);
    const auto find_row = [&] {
      if (!page_exists(pg_row >> 8, page_count) ||
          mdb_find_pg_row(mdb, static_cast<int>(pg_row), &buf, &start, &len) != 0) {
        damaged_value(column, "it points at a row that does not exist");
      }
      return static_cast<const unsigned char*>(buf) + start;
    };
    if (length_and_flags & long_value_single_page) {
      const unsigned char* row = find_row();
      out.assign(reinterpret_cast<const char*>(row), len);
      return;
    }
    if ((length_and_flags & 0xFF000000) != 0) return;  // flags this format does not have
    const std::size_t declared = length_and_flags;
    chain_rows.clear();
    for (std::size_t hops = 1; pg_row != 0; ++hops) {
      if (hops > declared) damaged_value(column, "its chain of pages is longer than its length can need");
      if (!chain_rows.insert(pg_row).second) damaged_value(column, "its chain of pages runs in a circle");
      const unsigned char* row = find_row();
      if (len < 4) damaged_value(column, "a page of its chain has no link to the next");
      if (out.size() + (len - 4) > declared)
        damaged_value(column, "its chain of pages holds more than its length");
      out.append(reinterpret_cast<const char*>(row) + 4, len - 4);
      pg_row = le32(row);
    }
    if (out.size() != declared) damaged_value(column, "its chain of pages ends before its length");
  }
};

TableReader::TableReader(const AccessFile& file, const TableEntry& table)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.stream = &file.stream_mutex_;
  s.page_count = file.page_count_;
  s.path = file.path();
  s.table_name = table.name;
  {
    const std::lock_guard lock(*s.stream);
    s.mdb = mdb_clone_handle(handle(file.mdb_.get()));
    if (!s.mdb) throw DriverError(general_error, "Could not open another reader on '" + file.path() + "'.");
    s.entry.mdb = s.mdb;
    s.entry.object_type = MDB_TABLE;
    s.entry.table_pg = table.definition_page;
    std::snprintf(s.entry.object_name, sizeof s.entry.object_name, "%s", table.name.c_str());
    if (!definition_page_is_sound(s.mdb, table.definition_page, s.page_count) ||
        !(s.table = mdb_read_table(&s.entry)) || !has_usage_map(s.table) || !mdb_read_columns(s.table)) {
      throw DriverError(general_error, "The definition of table '" + table.name + "' in '" + file.path() +
                                           "' cannot be read, the file is damaged.");
    }
  }
  const bool jet3 = s.jet3();
  for (unsigned i = 0; i < s.table->num_cols; ++i) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(s.table->columns, i));
    ColumnInfo info;
    info.name = col->name;
    info.base_name = col->name;
    info.table_name = table.name;
    info.type = data_type_of(col->col_type);
    info.size = column_size_of(*col, info.type, jet3);
    info.scale = info.type == DataType::currency ? 4 : (info.type == DataType::numeric ? col->col_scale : 0);
    info.nullable = info.type != DataType::boolean;
    s.columns.push_back(std::move(info));
    s.mdb_columns.push_back(col);
  }
  s.fields.resize(s.table->num_cols);
}

TableReader::~TableReader() = default;

const std::vector<ColumnInfo>& TableReader::columns() const {
  return state_->columns;
}

int TableReader::find_column(std::string_view name) const {
  for (std::size_t i = 0; i < state_->columns.size(); ++i) {
    if (equal_ignoring_case(state_->columns[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool TableReader::next_row() {
  State& s = *state_;
  if (s.fields.empty()) return false;
  MdbHandle* mdb = s.mdb;
  for (;;) {
    if (!s.page_loaded) {
      if (!s.load_next_data_page()) return false;
      s.page_loaded = true;
      s.next_row = 0;
      s.rows_on_page = static_cast<unsigned>(mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset));
    }
    if (s.next_row >= s.rows_on_page) {
      s.page_loaded = false;
      continue;
    }
    int start = 0;
    std::size_t size = 0;
    if (mdb_find_row(mdb, static_cast<int>(s.next_row++), &start, &size) != 0 || size == 0) continue;
    if (start & deleted_row_flag) continue;
    start &= row_offset_mask;
    if (mdb_crack_row(s.table, start, size, s.fields.data()) < 0) continue;
    s.row_start = static_cast<std::size_t>(start);
    s.row_end = s.row_start + size;
    return true;
  }
}

namespace {

std::u16string& text_slot(Value& v) {
  if (auto* t = std::get_if<std::u16string>(&v)) return *t;
  return v.emplace<std::u16string>();
}

Bytes& bytes_slot(Value& v) {
  if (auto* b = std::get_if<Bytes>(&v)) return *b;
  return v.emplace<Bytes>();
}

}  // namespace

bool TableReader::is_null(std::size_t column) const {
  const MdbField& f = state_->fields[column];
  return state_->columns[column].type != DataType::boolean && (f.is_null || !state_->in_row(f));
}

void TableReader::read(std::size_t column, Value& out) {
  State& s = *state_;
  const MdbField& f = s.fields[column];
  const DataType type = s.columns[column].type;
  // A Yes/No value lives in the row's null mask: a set bit is Yes.
  if (type == DataType::boolean) {
    out = static_cast<std::int64_t>(f.is_null ? 0 : 1);
    return;
  }
  if (f.is_null || !s.in_row(f)) {
    out = std::monostate{};
    return;
  }
  const auto* p = static_cast<const unsigned char*>(f.value);
  const auto size = static_cast<std::size_t>(f.siz);
  const auto fixed = [&](std::size_t needed) { return size >= needed; };
  switch (type) {
    case DataType::byte:
      if (fixed(1)) return void(out = static_cast<std::int64_t>(p[0]));
      break;
    case DataType::integer:
      if (fixed(2)) return void(out = static_cast<std::int64_t>(static_cast<std::int16_t>(le16(p))));
      break;
    case DataType::long_integer:
      if (fixed(4)) return void(out = static_cast<std::int64_t>(static_cast<std::int32_t>(le32(p))));
      break;
    case DataType::currency:
      if (fixed(8)) return void(out = static_cast<std::int64_t>(le64(p)));
      break;
    case DataType::single:
      if (fixed(4)) return void(out = static_cast<double>(le_float(p)));
      break;
    case DataType::real:
    case DataType::datetime:
      if (fixed(8)) return void(out = le_double(p));
      break;
    case DataType::guid:
      if (fixed(16)) return void(bytes_slot(out).assign(reinterpret_cast<const char*>(p), 16));
      break;
    case DataType::numeric:
      if (fixed(17)) {
        char* digits = mdb_numeric_to_string(s.mdb, f.start, s.mdb_columns[column]->col_scale,
                                             s.mdb_columns[column]->col_prec);
        text_slot(out) = utf8_to_utf16(digits);
        g_free(digits);
        return;
      }
      break;
    case DataType::text:
      return s.decode_text(p, size, text_slot(out));
    case DataType::memo:
      s.read_long_value(column, p, size, s.long_value);
      return s.decode_text(reinterpret_cast<const unsigned char*>(s.long_value.data()), s.long_value.size(),
                           text_slot(out));
    case DataType::ole:
      return s.read_long_value(column, p, size, bytes_slot(out));
    case DataType::binary:
      return void(bytes_slot(out).assign(reinterpret_cast<const char*>(p), size));
    case DataType::boolean:
      break;
  }
  out = std::monostate{};  // a fixed-size value shorter than its type: a damaged row
}

}  // namespace access_odbc
