/*
 * Builds the JSON description that the writer's tests turn into a database, and the text they
 * expect mdb-export to print for its largest table. Takeoff rows are computed from their index
 * alone, so takeoff_row and takeoff_export_line can be called separately, in any order, and still
 * agree. They share the helpers for date and position but work out the other columns
 * independently, so a change to one needs the same change in the other. fixture_description either
 * embeds those rows or leaves them for the caller to supply one at a time.
 */
#include "mdb_writer_fixture.hpp"
#include <fmt/core.h>

#include "common/test_env.hpp"

namespace mdb_writer_test {

using json = nlohmann::ordered_json;

// Each piece carries its own offset ("Position 0;", then "Position 11;", then "Position 23;"), so
// a page that is lost, repeated or swapped on the way changes the text.
std::string memo_64k() {
  std::string memo;
  while (memo.size() < 65536) memo += "Position " + std::to_string(memo.size()) + ";";
  // The loop overshoots by part of a piece; this cuts the memo to the exact length.
  memo.resize(65536);
  return memo;
}

namespace {

// Days run from 01 to 28 and start again, so the date is valid for any index: 27 gives the 28th,
// 28 gives the 1st.
std::string takeoff_date(std::size_t i) {
  return fmt::format("2024-02-{:02} 08:15:30", 1 + i % 28);
}

// At most 13 characters, or 26 bytes as stored, so this memo stays inside its row. Its commas make
// the quotes in the export necessary.
std::string takeoff_position(std::size_t i) {
  return fmt::format("[{}, 2.5, 0]", i % 1000);
}

}  // namespace

// For i = 1: 2, "Takeoff 2", "[1, 2.5, 0]", 0.5, 1, false, "2024-02-02 08:15:30".
json takeoff_row(std::size_t i) {
  const json curve = i % 7 == 0 ? json(nullptr) : json(i % 3);
  return json::array({i + 1, "Takeoff " + std::to_string(i + 1), takeoff_position(i), (i % 360) * 0.5, curve,
                      i % 2 == 0, takeoff_date(i)});
}

std::string takeoff_export_line(std::size_t i) {
  // Worked out in integers so that the expected text does not depend on floating-point formatting:
  // 361 leaves 1 and gives "0.5", 90 gives "45".
  const std::size_t half_degrees = i % 360;
  const std::string rotation = std::to_string(half_degrees / 2) + (half_degrees % 2 ? ".5" : "");
  // A null is exported as nothing between two commas.
  const std::string curve = i % 7 == 0 ? "" : std::to_string(i % 3);
  return std::to_string(i + 1) + ",\"Takeoff " + std::to_string(i + 1) + "\",\"" + takeoff_position(i) +
         "\"," + rotation + "," + curve + "," + (i % 2 == 0 ? "1" : "0") + ",\"" + takeoff_date(i) + "\"";
}

json fixture_description(bool with_takeoff_rows) {
  // These lengths sit on both sides of two storage limits, at two bytes a character. Each memo
  // repeats a different letter, so a mix-up between them shows.
  const std::string memo_inline(32, 'i');       // 64 bytes: the longest kept inside its row
  const std::string memo_own_row(33, 'r');      // the shortest on a long-value page
  const std::string memo_one_page(2040, 'p');   // 4080 bytes: the longest on a single page
  const std::string memo_two_pages(2041, 'q');  // the shortest chain of pages
  json takeoffs = {{"name", "Takeoffs"},
                   {"columns",
                    {{{"name", "UID"}, {"type", "long"}},
                     {{"name", "Name"}, {"type", "text"}, {"size", 50}},
                     {{"name", "Position"}, {"type", "memo"}},
                     {{"name", "Rotation"}, {"type", "double"}},
                     {{"name", "Curve"}, {"type", "long"}},
                     {{"name", "Show"}, {"type", "boolean"}},
                     {{"name", "BidDate"}, {"type", "datetime"}}}}};
  // Without rows the "rows" key is absent, not an empty array.
  if (with_takeoff_rows) {
    json rows = json::array();
    for (std::size_t i = 0; i < takeoff_count; ++i) rows.push_back(takeoff_row(i));
    takeoffs["rows"] = std::move(rows);
  }
  // "Takeoffs" has to stay last, because a test attaches its row source to the last table. In
  // "Every", the row of nulls still has a false flag, since a boolean cannot be null. The 510 hex
  // digits in "Blobs" are 255 bytes, the most a binary column holds.
  return {
      {"tables",
       {{{"name", "Every"},
         {"columns",
          {{{"name", "Flag"}, {"type", "boolean"}},
           {{"name", "Small"}, {"type", "byte"}},
           {{"name", "Count"}, {"type", "integer"}},
           {{"name", "UID"}, {"type", "long"}},
           {{"name", "Price"}, {"type", "currency"}},
           {{"name", "Ratio"}, {"type", "single"}},
           {{"name", "Rotation"}, {"type", "double"}},
           {{"name", "BidDate"}, {"type", "datetime"}},
           {{"name", "Name"}, {"type", "text"}, {"size", 40}},
           {{"name", "Notes"}, {"type", "memo"}},
           {{"name", "Key"}, {"type", "guid"}}}},
         {"rows",
          {{true, 7, -32768, 2147483647, 12.3456, 1.5, 3.141592653589793, "2024-03-05 14:30:00", "B-two",
            "a long note", "{01234567-89AB-CDEF-0123-456789ABCDEF}"},
           {false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
           {true, 255, 32767, -2147483648, -0.5, -0.25, 1e300, "1899-12-30 00:00:00", "", "",
            "{ffffffff-0000-1111-2222-333344445555}"},
           {false, 0, 0, 0, 922337203685477, 0, -0.1, "2699-12-31 23:59:59", "He said \"hi\", twice",
            "Bäume ✓ 日本語", "{00000000-0000-0000-0000-000000000000}"}}}},
        {{"name", "Blobs"},
         {"columns",
          {{{"name", "UID"}, {"type", "long"}},
           {{"name", "Data"}, {"type", "binary"}},
           {{"name", "Picture"}, {"type", "ole"}}}},
         {"rows",
          {{1, "0102ff", "DEADBEEF"},
           {2, nullptr, nullptr},
           {3, "", ""},
           {4, std::string(510, 'A'), std::string(40000, '7')}}}},
        {{"name", "Texts"},
         {"columns",
          {{{"name", "UID"}, {"type", "long"}},
           {{"name", "Name"}, {"type", "text"}, {"size", 10}},
           {{"name", "Notes"}, {"type", "memo"}}}},
         {"rows",
          {{1, "", ""},
           {2, nullptr, nullptr},
           {3, "0123456789", memo_64k()},
           {4, "Bäume ✓", memo_one_page},
           {5, "日本語", memo_two_pages},
           {6, "x😀y", memo_inline},
           {7, "Größe", memo_own_row}}}},
        {{"name", "Empty"},
         {"columns", {{{"name", "UID"}, {"type", "long"}}, {{"name", "Name"}, {"type", "text"}}}}},
        takeoffs}}};
}

std::filesystem::path mdb_writer_command() {
  return qv_test::build_dir() / "bin" / "mdb_writer";
}

}  // namespace mdb_writer_test
