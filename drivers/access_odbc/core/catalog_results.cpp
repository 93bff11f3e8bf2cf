/*
 * Builds the rows of SQLTables and SQLColumns in memory from the table list of an Access file.
 * Both functions pick tables by pattern, sort pointers to them, append values to one flat vector
 * row after row, and hand it with the column descriptions to a MaterializedResult. The flat vector
 * has no row markers, so each append must supply exactly one value per declared column, in the
 * declared order, with Value{} for NULL. Column rows come from a TableReader opened for each
 * matching table.
 */
#include "catalog_results.hpp"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "odbc_types.hpp"
#include "text.hpp"

namespace access_odbc {
namespace {

ColumnInfo catalog_column(const char* name, DataType type, int size) {
  ColumnInfo c;
  c.name = name;
  c.type = type;
  c.size = size;
  return c;
}

ColumnInfo text_column(const char* name) {
  return catalog_column(name, DataType::text, 128);
}

ColumnInfo small_column(const char* name) {
  return catalog_column(name, DataType::integer, 5);
}

ColumnInfo long_column(const char* name) {
  return catalog_column(name, DataType::long_integer, 10);
}

Value text(std::string_view s) {
  return utf8_to_utf16(s);
}
Value number(std::int64_t n) {
  return n;
}

// Both arguments must already be folded, since characters are compared for plain equality here.
// With text "abcbd" and pattern "%bd", the "b" at index 1 matches but "c" is not "d", so the scan
// resumes at index 2 and finally matches "bd" at index 3.
bool matches_folded(std::u32string_view text, std::u32string_view pattern) {
  // Classic wildcard matching with one backtracking point for the last "%".
  std::size_t t = 0, p = 0, star = std::u32string_view::npos, resume = 0;
  while (t < text.size()) {
    // The "%" first takes an empty run; `star` and `resume` remember where to lengthen it. A later
    // "%" overwrites them, because the earlier run never needs to grow once the part after it has
    // matched.
    if (p < pattern.size() && pattern[p] == U'%') {
      star = p++;
      resume = t;
      continue;
    }
    if (p < pattern.size()) {
      char32_t expected = pattern[p];
      bool any = expected == U'_';
      std::size_t width = 1;
      // An escaped character takes two pattern positions and loses its wildcard meaning, so "\_"
      // matches only an underscore. A backslash that ends the pattern stands for itself.
      if (expected == U'\\' && p + 1 < pattern.size()) {
        expected = pattern[p + 1];
        any = false;
        width = 2;
      }
      if (any || expected == text[t]) {
        p += width;
        ++t;
        continue;
      }
    }
    // On a mismatch the last "%" swallows one more character and the rest of the pattern is tried
    // again; without a "%" there is nothing to retry.
    if (star == std::u32string_view::npos) return false;
    p = star + 1;
    t = ++resume;
  }
  while (p < pattern.size() && pattern[p] == U'%') ++p;
  // Text is used up here, so only trailing "%" signs may remain; any other leftover means no
  // match.
  return p == pattern.size();
}

bool matches(const std::optional<std::string>& pattern, std::string_view name) {
  return !pattern || matches_pattern(name, *pattern);
}

// Blanks and quotes are stripped only at the ends of an item, so "'TABLE','SYSTEM TABLE'" gives
// TABLE and SYSTEM TABLE with the inner space kept. Blank items are dropped, so the result can be
// empty, which tables_result takes as no restriction on type.
std::vector<std::string> listed_types(const std::string& list) {
  std::vector<std::string> types;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string_view item(list.data() + start, end - start);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\'')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\'')) item.remove_suffix(1);
    if (!item.empty()) types.emplace_back(item);
    start = end + 1;
  }
  return types;
}

// Selects the types that get a CHAR_OCTET_LENGTH; for the others columns_result reports NULL.
bool has_octets(DataType type) {
  return type == DataType::text || type == DataType::memo || type == DataType::binary ||
         type == DataType::ole;
}

const char* type_of(const TableEntry& table) {
  return table.system ? "SYSTEM TABLE" : "TABLE";
}

}  // namespace

// Folding to code points first lets "_" stand for one whole character even where UTF-8 needs
// several bytes.
bool matches_pattern(std::string_view text, std::string_view pattern) {
  return matches_folded(folded_code_points(text), folded_code_points(pattern));
}

std::unique_ptr<ResultSet> tables_result(const AccessFile& file, const std::optional<std::string>& catalog,
                                         const std::optional<std::string>& schema,
                                         const std::optional<std::string>& table,
                                         const std::optional<std::string>& table_types) {
  std::vector<ColumnInfo> columns{text_column("TABLE_CAT"), text_column("TABLE_SCHEM"),
                                  text_column("TABLE_NAME"), text_column("TABLE_TYPE"),
                                  text_column("REMARKS")};
  std::vector<Value> values;
  // True only for an argument that is present and empty; an absent one does not count, so it
  // cannot trigger the enumerations below.
  const auto empty = [](const std::optional<std::string>& s) { return s && s->empty(); };
  const auto all = [](const std::optional<std::string>& s) { return s && *s == SQL_ALL_CATALOGS; };
  // The enumerations ODBC defines: an Access file has no catalogs or schemas, and two table types.
  if ((all(catalog) && empty(schema) && empty(table)) || (all(schema) && empty(catalog) && empty(table))) {
    return std::make_unique<MaterializedResult>(std::move(columns), std::move(values));
  }
  // The type enumeration gives one row per type with only TABLE_TYPE filled. It must come before
  // the ordinary path, where an empty table pattern would match only an empty name.
  if (table_types && *table_types == SQL_ALL_TABLE_TYPES && empty(catalog) && empty(schema) && empty(table)) {
    for (const char* type : {"SYSTEM TABLE", "TABLE"}) {
      values.insert(values.end(), {Value{}, Value{}, Value{}, text(type), Value{}});
    }
    return std::make_unique<MaterializedResult>(std::move(columns), std::move(values));
  }
  const std::vector<std::string> types =
      table_types ? listed_types(*table_types) : std::vector<std::string>{};
  std::vector<const TableEntry*> found;
  for (const TableEntry& entry : file.tables()) {
    if (!matches(table, entry.name)) continue;
    const bool typed = types.empty() || std::any_of(types.begin(), types.end(), [&](const std::string& t) {
                         return equal_ignoring_case(t, type_of(entry));
                       });
    if (typed) found.push_back(&entry);
  }
  // ODBC orders the rows by TABLE_TYPE before TABLE_NAME, and "SYSTEM TABLE" sorts before "TABLE",
  // hence system tables first. Names that differ only in case keep the order of the file.
  std::stable_sort(found.begin(), found.end(), [](const TableEntry* a, const TableEntry* b) {
    if (a->system != b->system) return a->system;
    return compare_ignoring_case(utf8_to_utf16(a->name), utf8_to_utf16(b->name)) < 0;
  });
  for (const TableEntry* entry : found) {
    values.insert(values.end(), {Value{}, Value{}, text(entry->name), text(type_of(*entry)), Value{}});
  }
  return std::make_unique<MaterializedResult>(std::move(columns), std::move(values));
}

std::unique_ptr<ResultSet> columns_result(const AccessFile& file, const std::optional<std::string>& table,
                                          const std::optional<std::string>& column) {
  std::vector<ColumnInfo> columns{
      text_column("TABLE_CAT"),         text_column("TABLE_SCHEM"),      text_column("TABLE_NAME"),
      text_column("COLUMN_NAME"),       small_column("DATA_TYPE"),       text_column("TYPE_NAME"),
      long_column("COLUMN_SIZE"),       long_column("BUFFER_LENGTH"),    small_column("DECIMAL_DIGITS"),
      small_column("NUM_PREC_RADIX"),   small_column("NULLABLE"),        text_column("REMARKS"),
      text_column("COLUMN_DEF"),        small_column("SQL_DATA_TYPE"),   small_column("SQL_DATETIME_SUB"),
      long_column("CHAR_OCTET_LENGTH"), long_column("ORDINAL_POSITION"), text_column("IS_NULLABLE")};
  std::vector<const TableEntry*> found;
  for (const TableEntry& entry : file.tables()) {
    if (matches(table, entry.name)) found.push_back(&entry);
  }
  std::stable_sort(found.begin(), found.end(), [](const TableEntry* a, const TableEntry* b) {
    return compare_ignoring_case(utf8_to_utf16(a->name), utf8_to_utf16(b->name)) < 0;
  });
  std::vector<Value> values;
  for (const TableEntry* entry : found) {
    const TableReader reader(file, *entry);
    std::int64_t position = 0;
    for (const ColumnInfo& c : reader.columns()) {
      // Counted before the column filter, so ORDINAL_POSITION is the place in the table: if only
      // the third column matches, its row still says 3.
      ++position;
      if (!matches(column, c.name)) continue;
      const SQLSMALLINT type = sql_type_of(c.type);
      const bool timestamp = type == SQL_TYPE_TIMESTAMP;
      // A radix of 0 marks a type without numeric precision and becomes NULL. DECIMAL_DIGITS
      // follows it, except that timestamps also report their digits.
      const SQLSMALLINT radix_digits = num_prec_radix_of(c.type);
      const Value radix = radix_digits ? number(radix_digits) : Value{};
      // For a timestamp, DATA_TYPE holds the concise code SQL_TYPE_TIMESTAMP, while SQL_DATA_TYPE
      // holds the general SQL_DATETIME with the subcode in SQL_DATETIME_SUB. Other types repeat
      // the same code and leave the subcode NULL.
      values.insert(values.end(), {Value{}, Value{}, text(entry->name), text(c.name), number(type),
                                   text(type_name_of(c.type)), number(c.size), number(octet_length_of(c)),
                                   !is_null(radix) || timestamp ? number(decimal_digits_of(c)) : Value{},
                                   radix, number(c.nullable ? SQL_NULLABLE : SQL_NO_NULLS), Value{}, Value{},
                                   number(timestamp ? SQL_DATETIME : type),
                                   timestamp ? number(SQL_CODE_TIMESTAMP) : Value{},
                                   has_octets(c.type) ? number(octet_length_of(c)) : Value{},
                                   number(position), text(c.nullable ? "YES" : "NO")});
    }
  }
  return std::make_unique<MaterializedResult>(std::move(columns), std::move(values));
}

}  // namespace access_odbc
