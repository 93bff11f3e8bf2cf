#pragma once

// Writes new Jet 4 (Access 2000) database files holding chosen tables and rows: the fixtures of the
// tests and the sample database. The files are read by mdbtools' libmdb and everything on it.
//
// A description is JSON:
//   {"tables": [
//     {"name": "Bids",
//      "columns": [{"name": "UID", "type": "long"}, {"name": "JobName", "type": "text", "size": 80}],
//      "rows": [[10, "B-two"], [11, null]]}
//   ]}
// Column types and the JSON values they take:
//   "boolean"                          true or false (never null)
//   "byte", "integer", "long"          integers of 0..255, 16 bits, 32 bits
//   "currency"                         a number, kept to 4 decimal places
//   "single", "double"                 a number
//   "datetime"                         "YYYY-MM-DD HH:MM:SS"
//   "text"                             a string of at most "size" UTF-16 units (size 1..255, 255 if
//                                      not given)
//   "memo"                             a string of any length
//   "binary"                           hex digits for at most 255 bytes
//   "ole"                              hex digits for any number of bytes
//   "guid"                             "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// null is allowed in every column but a boolean one. Rows keep their order (the table's natural
// order when read back). No keys, indexes or constraints are written. Names are at most 64
// characters, without . ! ` [ ] or control characters and not starting with a space; table names
// and the column names of a table are unique ignoring ASCII case, as Access and libmdb compare them.
//
// Texts are stored as UTF-16 like Access stores them. libmdb's own conversion goes through iconv's
// UCS-2, which shows a character outside the BMP as "??"; and libmdb's bound values make an empty
// text look like null. A reader that needs either tells them apart from the row (mdb_crack_row).

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

namespace mdb_writer {

// A description the writer cannot follow. The message names the table, and where it applies the
// row (counting from 1) and the column: `table "Bids", row 2, column "UID": expected ...`.
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the database `description` holds to `out`, replacing any file there. The file is written
// beside `out` under a temporary name and renamed when complete, so a failure leaves no file.
// Throws DescriptionError for a bad description, std::runtime_error when the file cannot be written.
void write_database(const nlohmann::ordered_json& description, const std::filesystem::path& out);

// Streaming: the rows of a large table come one at a time from a callback, so that memory does not
// grow with their number. The source fills `row` with the next row (a JSON array with one value per
// column, as in "rows") and returns true, or returns false once the table has no more rows.
using RowSource = std::function<bool(nlohmann::ordered_json& row)>;

struct TableSource {
  // One table of a description: "name", "columns", and "rows" when `rows` is not set.
  nlohmann::ordered_json table;
  RowSource rows;
};

// As above, for tables whose rows may come from sources. Every table is checked before the first
// row is written; rows are checked as they come.
void write_database(const std::vector<TableSource>& tables, const std::filesystem::path& out);

}  // namespace mdb_writer
