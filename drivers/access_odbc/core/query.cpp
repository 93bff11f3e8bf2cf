/*
 * Checks a parsed SELECT against one table and runs it. The PreparedSelect constructor resolves
 * names to column indexes once; run() then converts the parameters into criteria, opens a new
 * reader and takes one of four paths: streaming scan, count, grouping or sorting. All four let
 * Filter decide which rows count. A run owns its reader and criteria, so one PreparedSelect can be
 * run repeatedly with different parameters, but it refers to the AccessFile, which must outlive
 * it.
 */
#include "query.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "datetime.hpp"
#include "driver_error.hpp"
#include "text.hpp"

namespace access_odbc {
namespace {

constexpr const char* count_column_name = "Expr1000";

// One WHERE condition ready to be tested on rows. The parameter is converted to the column's type
// once per run, not once per row. For the two null tests, target and never keep their defaults and
// are not looked at.
struct Criterion {
  std::size_t column = 0;
  ConditionKind kind = ConditionKind::equals_parameter;
  Value target;
  bool never = false;  // the parameter equals no value the column can hold
};

std::string at(const SqlName& name) {
  return " at position " + std::to_string(name.position);
}

std::size_t resolve(const TableReader& reader, const TableEntry& table, const SqlName& name) {
  const int index = reader.find_column(name.text);
  // The sign is tested before the cast, since a negative index would turn into a huge std::size_t.
  if (index < 0)
    throw DriverError("42S22",
                      "Unknown column '" + name.text + "' in table '" + table.name + "'" + at(name) + ".");
  return static_cast<std::size_t>(index);
}

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts a text only if all of it is a number: " +1.5 " gives 1.5, while "12abc" and an empty
// text give nullopt. Blanks and a leading plus are removed first because std::from_chars accepts
// neither. It also ignores the locale, so the decimal separator is always a point.
std::optional<double> number_of_text(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double result = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), result);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return result;
}

// The parameter must not be null, because std::get would throw on it. set_target deals with null
// before it comes here.
std::optional<double> number_of(const ParameterValue& p) {
  if (const auto* i = std::get_if<std::int64_t>(&p)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&p)) return *d;
  return number_of_text(std::get<std::string>(p));
}

// Numbers are written in the shortest form that reads back to the same value, so 0.1 gives "0.1".
// The buffer has room for any 64-bit integer or double in that form. As in number_of, null must be
// excluded beforehand.
std::string text_of(const ParameterValue& p) {
  char buffer[64];
  if (const auto* i = std::get_if<std::int64_t>(&p)) {
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, *i).ptr);
  }
  if (const auto* d = std::get_if<double>(&p)) {
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, *d).ptr);
  }
  return std::get<std::string>(p);
}

// A decimal text as Currency's integer of ten-thousandths: nullopt when the text is no plain
// decimal number, an empty inner value when it has digits that Currency cannot hold.
std::optional<std::optional<std::int64_t>> scaled_currency(std::string_view text) {
  // For example "-12.5" splits into whole "12" and fraction "5". The digits accumulate to 12, the
  // four fraction steps make it 125000, and the sign turns that into -125000.
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  const auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // One side of the point may be empty but not both, so ".5" and "5." pass and "." does not. An
  // exponent as in "1e3" is not made of digits, so the caller tries the text as a double instead.
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return std::nullopt;
  while (fraction.size() > 4 && fraction.back() == '0') fraction.remove_suffix(1);
  // Zeros after the fourth decimal have been dropped, so "1.50000" is still exact. What remains
  // too long, such as "1.00001", is a number that no Currency value equals.
  if (fraction.size() > 4) return std::optional<std::int64_t>();
  unsigned __int128 value = 0;
  for (char c : whole) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Stopping here keeps long digit strings from overflowing the 128-bit value. The four fraction
    // digits still to come multiply it by 10000, which fits easily.
    if (value > (static_cast<unsigned __int128>(1) << 64)) return std::optional<std::int64_t>();
  }
  for (std::size_t i = 0; i < 4; ++i)
    value = value * 10 + (i < fraction.size() ? static_cast<unsigned>(fraction[i] - '0') : 0);
  // The negative side reaches one further, to -2^63.
  const auto limit =
      static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  if (value > limit) return std::optional<std::int64_t>();
  // The negation is done in unsigned arithmetic because 2^63 has no positive std::int64_t to
  // negate.
  return std::optional<std::int64_t>(negative
                                         ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(value))
                                         : static_cast<std::int64_t>(value));
}

// Words are tried first, then numbers, where anything but zero is true: "yes", 1 and -1 all give
// true. A text that is neither gives nullopt, which set_target reports as a mismatch.
std::optional<bool> boolean_of(const ParameterValue& p) {
  if (const auto* t = std::get_if<std::string>(&p)) {
    const std::string_view word = trimmed(*t);
    for (const char* yes : {"true", "yes", "on"}) {
      if (equal_ignoring_case(word, yes)) return true;
    }
    for (const char* no : {"false", "no", "off"}) {
      if (equal_ignoring_case(word, no)) return false;
    }
  }
  const auto number = number_of(p);
  if (!number) return std::nullopt;
  return *number != 0;
}

const char* type_word(DataType type) {
  switch (type) {
    case DataType::boolean:
      return "Yes/No";
    case DataType::byte:
      return "Byte";
    case DataType::integer:
      return "Integer";
    case DataType::long_integer:
      return "Long Integer";
    case DataType::currency:
      return "Currency";
    case DataType::single:
      return "Single";
    case DataType::real:
      return "Double";
    case DataType::datetime:
      return "Date/Time";
    case DataType::text:
      return "Text";
    case DataType::memo:
      return "Memo";
    case DataType::binary:
      return "Binary";
    case DataType::ole:
      return "OLE Object";
    case DataType::guid:
      return "GUID";
    case DataType::numeric:
      return "Decimal";
  }
  return "value";
}

// Converts a parameter to the type of the column it is compared with, as Access does before
// comparing; an integer column never equals a fractional number.
void set_target(Criterion& criterion, DataType type, const ParameterValue& p, const SqlCondition& condition,
                const std::string& column_name) {
  if (std::holds_alternative<std::monostate>(p)) {
    criterion.never = true;  // "= NULL" is true for no row
    return;
  }
  // A lambda, so that the message is only built when a conversion fails. The parameter index
  // counts from 0 and is shown counting from 1.
  const auto mismatch = [&]() -> DriverError {
    return DriverError("22018", "Data type mismatch in criteria expression: parameter " +
                                    std::to_string(condition.parameter + 1) + " ('" + text_of(p) +
                                    "') cannot be read as a " + type_word(type) + " value for column '" +
                                    column_name + "'" + at(condition.column) + ".");
  };
  switch (type) {
    case DataType::boolean: {
      const auto b = boolean_of(p);
      if (!b) throw mismatch();
      // A Yes/No target is held as the integer 1 or 0.
      criterion.target = static_cast<std::int64_t>(*b ? 1 : 0);
      return;
    }
    case DataType::currency:
      if (const auto* text = std::get_if<std::string>(&p)) {
        // Four decimals exactly, as Currency holds them; a double would lose the last digits.
        const auto scaled = scaled_currency(trimmed(*text));
        if (scaled) {
          // This looks at the inner optional: the text is a number, but Currency cannot hold it,
          // so the condition matches no row and raises no error. When the outer optional is empty,
          // control goes on to the conversion through double below.
          if (*scaled == std::nullopt) {
            criterion.never = true;
          } else {
            criterion.target = **scaled;
          }
          return;
        }
      }
      [[fallthrough]];
    case DataType::byte:
    case DataType::integer:
    case DataType::long_integer: {
      const auto number = number_of(p);
      if (!number) throw mismatch();
      // Currency is compared in ten-thousandths, so the number 12.5 becomes 125000.
      const double scaled = type == DataType::currency ? *number * 10000.0 : *number;
      // A number the column cannot hold is no mismatch, it just matches nothing: 2.5 against an
      // Integer column sets never. The bound 9.2e18 lies just under 2^63, so the cast below stays
      // in range, and the first test catches infinities and NaN.
      if (!std::isfinite(scaled) || std::trunc(scaled) != scaled || std::fabs(scaled) > 9.2e18) {
        criterion.never = true;
        return;
      }
      criterion.target = static_cast<std::int64_t>(scaled);
      return;
    }
    case DataType::single:
    case DataType::real:
    case DataType::numeric: {
      const auto number = number_of(p);
      if (!number) throw mismatch();
      if (type == DataType::single) {
        // Passing through float rounds the parameter as a Single column would. Without it the
        // double 0.1 would differ from the nearest single, which is about 0.1000000015.
        criterion.target = static_cast<double>(static_cast<float>(*number));
      } else if (type == DataType::numeric) {
        // Decimal targets are UTF-16 text in the shortest form, so a parameter "2.50" becomes
        // "2.5". The characters are plain ASCII and can be widened one by one.
        char buffer[64];
        const std::string digits(buffer, std::to_chars(buffer, buffer + sizeof buffer, *number).ptr);
        criterion.target = std::u16string(digits.begin(), digits.end());
      } else {
        criterion.target = *number;
      }
      return;
    }
    case DataType::datetime: {
      // A text is tried as a timestamp first. Failing that, it is read like any number and taken
      // as a count of days, the unit days_from_timestamp also produces.
      if (const auto* t = std::get_if<std::string>(&p)) {
        const auto stamp = parse_timestamp(trimmed(*t));
        if (stamp) {
          criterion.target = days_from_timestamp(*stamp);
          return;
        }
      }
      const auto number = number_of(p);
      if (!number) throw mismatch();
      criterion.target = *number;
      return;
    }
    case DataType::text:
    case DataType::memo:
      // Numbers are compared with text columns by their text, so the integer 5 looks for "5".
      criterion.target = utf8_to_utf16(text_of(p));
      return;
    case DataType::guid: {
      const auto guid = guid_from_text(trimmed(text_of(p)));
      if (!guid) throw mismatch();
      criterion.target = *guid;
      return;
    }
    case DataType::binary:
    case DataType::ole:
      // The bytes of the text are taken as they are, with no hexadecimal decoding.
      criterion.target = Bytes(text_of(p));
      return;
  }
}

// Dates are compared in whole milliseconds, because two day counts for the same moment can differ
// in the last bits of the double. Both values must be present: std::get<double> throws for a null
// date.
bool equal_for_criteria(DataType type, const Value& stored, const Value& target) {
  if (type == DataType::datetime) {
    return milliseconds_from_days(std::get<double>(stored)) ==
           milliseconds_from_days(std::get<double>(target));
  }
  return compare_values(type, stored, target) == 0;
}

// Tests the reader's current row against criteria joined by AND, stopping at the first that fails.
// With no criteria every row passes. It keeps a reference to the reader, which must outlive it and
// be moved to a row before accepts() is called.
class Filter {
 public:
  Filter(TableReader& reader, std::vector<Criterion> criteria)
      : reader_(reader), criteria_(std::move(criteria)) {}

  bool accepts() {
    for (const Criterion& c : criteria_) {
      switch (c.kind) {
        case ConditionKind::is_null:
          if (!reader_.is_null(c.column)) return false;
          break;
        case ConditionKind::is_not_null:
          if (reader_.is_null(c.column)) return false;
          break;
        case ConditionKind::equals_parameter:
          // The null test has to precede the read, since a null equals nothing and
          // equal_for_criteria needs a real value.
          if (c.never || reader_.is_null(c.column)) return false;
          reader_.read(c.column, scratch_);
          if (!equal_for_criteria(reader_.columns()[c.column].type, scratch_, c.target)) return false;
          break;
      }
    }
    return true;
  }

 private:
  TableReader& reader_;
  std::vector<Criterion> criteria_;
  // Kept between calls so that a new Value is not built for each comparison.
  Value scratch_;
};

// Rows delivered as they are read from the table: the plain SELECT ... WHERE.
class TableScanResult : public ResultSet {
 public:
  TableScanResult(std::unique_ptr<TableReader> reader, std::vector<Criterion> criteria,
                  std::vector<std::size_t> selected, std::vector<ColumnInfo> columns)
      : reader_(std::move(reader)),
        filter_(*reader_, std::move(criteria)),
        selected_(std::move(selected)),
        columns_(std::move(columns)),
        row_(selected_.size()) {}

  const std::vector<ColumnInfo>& columns() const override { return columns_; }

  // Skips rejected rows and reads only the selected columns of an accepted one. The values
  // overwrite row_, so a reference obtained from value() shows the new row's data after the next
  // call.
  bool next() override {
    while (reader_->next_row()) {
      if (!filter_.accepts()) continue;
      for (std::size_t i = 0; i < selected_.size(); ++i) reader_->read(selected_[i], row_[i]);
      return true;
    }
    return false;
  }

  const Value& value(std::size_t column) const override { return row_[column]; }

 private:
  // Members are initialised in the order declared here: filter_ refers to *reader_, and row_ takes
  // its length from selected_. Moving either one below its user would break the constructor.
  std::unique_ptr<TableReader> reader_;
  Filter filter_;
  std::vector<std::size_t> selected_;
  std::vector<ColumnInfo> columns_;
  std::vector<Value> row_;
};

// A slot is an offset inside one row of the flat value array, not a table column index.
struct SortKey {
  std::size_t slot = 0;
  bool descending = false;
  DataType type = DataType::text;
};

// Stable, so that rows equal in every key keep their storage order, as in Access.
std::vector<std::size_t> sorted_rows(const std::vector<Value>& values, std::size_t width,
                                     const std::vector<SortKey>& keys) {
  // A width of 0 means no rows and avoids a division by zero.
  std::vector<std::size_t> order(width ? values.size() / width : 0);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Row numbers are sorted and the values stay in place. With a width of 3, the key in slot 2 of
  // row 4 is values[14].
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    for (const SortKey& key : keys) {
      const int c = compare_values(key.type, values[a * width + key.slot], values[b * width + key.slot]);
      // Descending turns the comparison round instead of reversing the finished order, which would
      // also reverse the rows with equal keys.
      if (c != 0) return key.descending ? c > 0 : c < 0;
    }
    return false;
  });
  return order;
}

// One run of a prepared query: its own reader on the table and the converted parameters.
class Run {
 public:
  // Good for a single call of scan, count or read_rows, because each gives away the criteria and
  // either hands over the reader or reads it to its end.
  Run(const AccessFile& file, const TableEntry& table, std::vector<Criterion> criteria)
      : reader_(std::make_unique<TableReader>(file, table)), criteria_(std::move(criteria)) {}

  std::unique_ptr<ResultSet> scan(std::vector<std::size_t> selected, std::vector<ColumnInfo> columns) {
    // The reader moves into the result, which goes on reading after this Run is gone.
    return std::make_unique<TableScanResult>(std::move(reader_), std::move(criteria_), std::move(selected),
                                             std::move(columns));
  }

  std::unique_ptr<ResultSet> count(std::vector<ColumnInfo> columns) {
    std::int64_t count = 0;
    Filter filter(*reader_, std::move(criteria_));
    while (reader_->next_row()) count += filter.accepts() ? 1 : 0;
    // There is one row even when nothing matches, holding 0.
    return std::make_unique<MaterializedResult>(std::move(columns), std::vector<Value>{Value(count)});
  }

  // Every accepted row's values of the table columns `slots`, row after row.
  std::vector<Value> read_rows(const std::vector<std::size_t>& slots) {
    std::vector<Value> values;
    Filter filter(*reader_, std::move(criteria_));
    while (reader_->next_row()) {
      if (!filter.accepts()) continue;
      // emplace_back appends an empty Value and returns a reference to it, so the reader fills it
      // in place.
      for (std::size_t column : slots) reader_->read(column, values.emplace_back());
    }
    return values;
  }

 private:
  std::unique_ptr<TableReader> reader_;
  std::vector<Criterion> criteria_;
};

std::unique_ptr<ResultSet> ordered(Run& run, const std::vector<std::size_t>& selected,
                                   const std::vector<std::size_t>& order_columns,
                                   const std::vector<SqlOrderItem>& order_by,
                                   const std::vector<ColumnInfo>& table_columns,
                                   std::vector<ColumnInfo> columns) {
  // The sorted-on columns that are not selected ride along after the selected ones.
  std::vector<std::size_t> slots = selected;
  std::vector<SortKey> keys;
  for (std::size_t i = 0; i < order_columns.size(); ++i) {
    // The size before the push is the slot the key will get. Selecting columns 0 and 2 and sorting
    // by column 1 gives slots {0, 2, 1} and a key in slot 2. A column both selected and sorted on
    // is read twice.
    keys.push_back({slots.size(), order_by[i].descending, table_columns[order_columns[i]].type});
    slots.push_back(order_columns[i]);
  }
  std::vector<Value> values = run.read_rows(slots);
  const std::vector<std::size_t> order = sorted_rows(values, slots.size(), keys);
  std::vector<Value> result;
  result.reserve(order.size() * selected.size());
  for (std::size_t row : order) {
    // Only the selected slots are copied out, which drops the extra sort columns. The values can
    // be moved because sorting is over and each row number occurs once in order.
    for (std::size_t i = 0; i < selected.size(); ++i)
      result.push_back(std::move(values[row * slots.size() + i]));
  }
  return std::make_unique<MaterializedResult>(std::move(columns), std::move(result));
}

// One row per distinct value of the grouped column, in that column's order; texts equal but for
// case are one group, shown as first stored.
std::unique_ptr<ResultSet> grouped(Run& run, std::size_t group_column, DataType type, bool count_all,
                                   std::size_t selected_count, bool descending,
                                   std::vector<ColumnInfo> columns) {
  std::vector<Value> keys = run.read_rows({group_column});
  const std::vector<std::size_t> order = sorted_rows(keys, 1, {{0, descending, type}});
  std::vector<Value> result;
  // Sorting has put equal keys side by side, so a group is the stretch from i up to end. Keys a,
  // B, A are ordered a, A, B and form two groups, of 2 rows and 1 row.
  for (std::size_t i = 0; i < order.size();) {
    std::size_t end = i + 1;
    while (end < order.size() && compare_values(type, keys[order[i]], keys[order[end]]) == 0) ++end;
    if (count_all) {
      result.emplace_back(static_cast<std::int64_t>(end - i));
    } else {
      // check_aggregation has made sure that each selected column is the grouped one, so its key
      // is repeated for each. It is copied, not moved, as it may be needed again.
      for (std::size_t k = 0; k < selected_count; ++k) result.push_back(keys[order[i]]);
    }
    i = end;
  }
  return std::make_unique<MaterializedResult>(std::move(columns), std::move(result));
}

}  // namespace

PreparedSelect::PreparedSelect(const AccessFile& file, SelectStatement statement)
    : file_(file), statement_(std::move(statement)) {
  table_ = file.find_table(statement_.table.text);
  if (!table_) {
    throw DriverError("42S02", "The table '" + statement_.table.text + "'" + at(statement_.table) +
                                   " does not exist in '" + file.path() + "'.");
  }
  // This reader only supplies the columns and resolves names. Each run opens its own.
  const TableReader reader(file, *table_);
  table_columns_ = reader.columns();
  for (const SqlName& name : statement_.columns) selected_.push_back(resolve(reader, *table_, name));
  for (const SqlCondition& condition : statement_.conditions) {
    condition_columns_.push_back(resolve(reader, *table_, condition.column));
  }
  if (statement_.group_by) group_column_ = resolve(reader, *table_, *statement_.group_by);
  for (const SqlOrderItem& item : statement_.order_by)
    order_columns_.push_back(resolve(reader, *table_, item.column));
  // Has to follow the lookups above, because it compares resolved column indexes and not names.
  check_aggregation();
  if (statement_.count_all) {
    ColumnInfo count;
    count.name = count_column_name;
    count.type = DataType::long_integer;
    count.size = 10;
    count.nullable = false;
    columns_.push_back(std::move(count));
  }
  for (std::size_t i = 0; i < selected_.size(); ++i) {
    ColumnInfo info = table_columns_[selected_[i]];
    // The result column is titled as the statement spells it, not as the table does.
    info.name = statement_.columns[i].text;
    columns_.push_back(std::move(info));
  }
}

// Outside a plain SELECT, only the grouped column may be selected or sorted on.
void PreparedSelect::check_aggregation() const {
  if (!aggregated()) return;
  const auto check = [&](const SqlName& name, std::size_t column) {
    // An empty optional differs from every index, so with COUNT(*) and no GROUP BY a sort column
    // is refused too.
    if (group_column_ != column) {
      throw DriverError("42000", "The column '" + name.text + "'" + at(name) +
                                     " is neither grouped nor counted; with COUNT(*) or GROUP BY only the "
                                     "grouped column may be selected or sorted on.");
    }
  };
  for (std::size_t i = 0; i < selected_.size(); ++i) check(statement_.columns[i], selected_[i]);
  for (std::size_t i = 0; i < order_columns_.size(); ++i)
    check(statement_.order_by[i].column, order_columns_[i]);
}

std::unique_ptr<ResultSet> PreparedSelect::run(const std::vector<ParameterValue>& parameters) const {
  // Too few parameters would make the lookup below read past the end of the vector. Extra ones are
  // ignored.
  if (parameters.size() < statement_.parameter_count) {
    throw DriverError("07002", "The statement has " + std::to_string(statement_.parameter_count) +
                                   " parameter markers but only " + std::to_string(parameters.size()) +
                                   " parameters are bound.");
  }
  std::vector<Criterion> criteria;
  for (std::size_t i = 0; i < statement_.conditions.size(); ++i) {
    const SqlCondition& condition = statement_.conditions[i];
    Criterion criterion;
    criterion.column = condition_columns_[i];
    criterion.kind = condition.kind;
    if (condition.kind == ConditionKind::equals_parameter) {
      const ColumnInfo& info = table_columns_[criterion.column];
      set_target(criterion, info.type, parameters[condition.parameter], condition, info.name);
    }
    criteria.push_back(std::move(criterion));
  }
  Run run(file_, *table_, std::move(criteria));
  // The order of these tests matters. Once plain scans, a lone COUNT(*) and grouping are taken,
  // what is left is an unaggregated SELECT with ORDER BY.
  if (!aggregated() && statement_.order_by.empty()) return run.scan(selected_, columns_);
  if (statement_.count_all && !group_column_) return run.count(columns_);
  if (group_column_) {
    // The first sort item decides, since any further ones can only name the grouped column again.
    const bool descending = !statement_.order_by.empty() && statement_.order_by.front().descending;
    return grouped(run, *group_column_, table_columns_[*group_column_].type, statement_.count_all,
                   selected_.size(), descending, columns_);
  }
  return ordered(run, selected_, order_columns_, statement_.order_by, table_columns_, columns_);
}

}  // namespace access_odbc
