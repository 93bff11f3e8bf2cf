#include "access_file.hpp"

#include <fcntl.h>
#include <mdbtools.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
constexpr std::size_t catalog_page = 2;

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
  if (size % page_size != 0 || size / page_size <= catalog_page) {
    fail_open(path, "its size is not a whole number of pages, the file is truncated or damaged");
  }
  return size / page_size;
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

// libmdb walks a table's data pages through its usage map without checking that the map exists;
// a definition whose map is missing or empty is refused before any row is read.
bool has_usage_map(const MdbTableDef* table) {
  return table->usage_map != nullptr && table->map_sz >= 1;
}

// The system catalog MSysObjects is read by libmdb itself, so its definition is checked first.
bool catalog_definition_is_sound(MdbHandle* mdb) {
  MdbCatalogEntry catalog{};
  catalog.mdb = mdb;
  catalog.object_type = MDB_TABLE;
  catalog.table_pg = catalog_page;
  std::snprintf(catalog.object_name, sizeof catalog.object_name, "%s", "MSysObjects");
  MdbTableDef* table = mdb_read_table(&catalog);
  if (!table) return false;
  const bool sound = has_usage_map(table);
  mdb_free_tabledef(table);
  return sound;
}

}  // namespace

AccessFile::AccessFile(const std::string& path) : path_(path) {
  const std::size_t page_count = check_database_file(path);
  std::unique_ptr<MdbHandle, void (*)(MdbHandle*)> mdb(mdb_open(path.c_str(), MDB_NOFLAGS), mdb_close);
  if (!mdb) fail_open(path, "libmdb cannot read its header");
  // libmdb's stream must not leak into programs that the application starts.
  ::fcntl(fileno(mdb->f->stream), F_SETFD, FD_CLOEXEC);
  if (!catalog_definition_is_sound(mdb.get()) || !mdb_read_catalog(mdb.get(), MDB_TABLE) ||
      mdb->num_catalog == 0) {
    fail_open(path, "its table catalog cannot be read, the file is damaged or truncated");
  }
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->table_pg == 0 || entry->table_pg >= page_count) {
      fail_open(path, "the definition of table '" + std::string(entry->object_name) +
                          "' lies outside the file, the file is damaged or truncated");
    }
    tables_.push_back(TableEntry{entry->object_name, mdb_is_system_table(entry) != 0, i});
  }
  mdb_ = mdb.release();
}

AccessFile::~AccessFile() {
  mdb_close(handle(mdb_));
}

const TableEntry* AccessFile::find_table(std::string_view name) const {
  for (const TableEntry& t : tables_) {
    if (equal_ignoring_case(t.name, name)) return &t;
  }
  return nullptr;
}

struct TableReader::State {
  MdbHandle* mdb = nullptr;
  MdbTableDef* table = nullptr;
  std::vector<ColumnInfo> columns;
  std::vector<MdbColumn*> mdb_columns;
  std::vector<MdbField> fields;
  bool page_loaded = false;
  unsigned rows_on_page = 0;
  unsigned next_row = 0;
  std::size_t row_start = 0;
  std::size_t row_end = 0;  // one past the row's last byte
  std::string long_value;
  std::string jet3_text;

  ~State() {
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

  // Memo and OLE values: a 12-byte header in the row, the data inline or in one or more LVAL rows.
  void read_long_value(const unsigned char* header, std::size_t size, std::string& out) {
    out.clear();
    if (size < long_value_header_size) return;
    const std::uint32_t length_and_flags = le32(header);
    if (length_and_flags & long_value_inline) {
      out.assign(reinterpret_cast<const char*>(header) + long_value_header_size,
                 size - long_value_header_size);
      return;
    }
    int pg_row = static_cast<int>(le32(header + 4));
    void* buf = nullptr;
    int start = 0;
    std::size_t len = 0;
    if (length_and_flags & long_value_single_page) {
      if (mdb_find_pg_row(mdb, pg_row, &buf, &start, &len) == 0) {
        out.assign(static_cast<const char*>(buf) + start, len);
      }
      return;
    }
    if ((length_and_flags & 0xFF000000) != 0) return;  // flags this format does not have
    // A chain of pages; its declared length bounds it, so a damaged chain that loops ends too.
    const std::size_t declared = length_and_flags;
    while (pg_row != 0) {
      if (mdb_find_pg_row(mdb, pg_row, &buf, &start, &len) != 0 || len < 4) break;
      const auto* row = static_cast<const unsigned char*>(buf) + start;
      if (out.size() + (len - 4) > declared) break;
      out.append(reinterpret_cast<const char*>(row) + 4, len - 4);
      pg_row = static_cast<int>(le32(row));
    }
  }
};

TableReader::TableReader(const AccessFile& file, const TableEntry& table)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.mdb = mdb_clone_handle(handle(file.mdb_));
  if (!s.mdb) throw DriverError(general_error, "Could not open another reader on '" + file.path() + "'.");
  auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(s.mdb->catalog, table.catalog_index));
  s.table = mdb_read_table(entry);
  if (!s.table || !has_usage_map(s.table) || !mdb_read_columns(s.table)) {
    throw DriverError(general_error, "The definition of table '" + table.name + "' in '" + file.path() +
                                         "' cannot be read, the file is damaged.");
  }
  mdb_rewind_table(s.table);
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
      if (!mdb_read_next_dpg(s.table)) return false;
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
      s.read_long_value(p, size, s.long_value);
      return s.decode_text(reinterpret_cast<const unsigned char*>(s.long_value.data()), s.long_value.size(),
                           text_slot(out));
    case DataType::ole:
      return s.read_long_value(p, size, bytes_slot(out));
    case DataType::binary:
      return void(bytes_slot(out).assign(reinterpret_cast<const char*>(p), size));
    case DataType::boolean:
      break;
  }
  out = std::monostate{};  // a fixed-size value shorter than its type: a damaged row
}

}  // namespace access_odbc
