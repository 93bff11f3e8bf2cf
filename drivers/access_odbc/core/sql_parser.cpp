/*
 * Parses one SELECT by recursive descent: COUNT(*) or a column list, one table, then optional
 * WHERE, GROUP BY and ORDER BY in that order. Parser holds a single current token, which advance()
 * replaces; the accept methods consume it if it matches and the expect methods throw if it does
 * not. Tokens are views into the statement text, which must stay alive while parsing, whereas
 * names are copied out as strings. The first error ends the parse with its position in the text.
 */
#include "sql_parser.hpp"

#include <array>

#include "driver_error.hpp"
#include "text.hpp"

namespace access_odbc {
namespace {

constexpr const char* syntax_error = "42000";

enum class TokenKind { word, comma, open, close, star, equals, parameter, semicolon, end, other };

struct Token {
  TokenKind kind = TokenKind::end;
  std::string_view text;
  std::size_t offset = 0;  // byte offset in the statement
};

// Words that structure the statement and so cannot name a table or column. ASC, DESC and COUNT are
// recognised only where they can stand, so columns may carry those names.
constexpr std::array reserved_words = {"SELECT", "FROM", "WHERE", "AND", "GROUP",
                                       "ORDER",  "BY",   "IS",    "NOT", "NULL"};

// Statements that change a database or its schema, named as such in the refusal.
constexpr std::array writing_words = {"INSERT", "UPDATE",    "DELETE",    "CREATE",     "DROP",   "ALTER",
                                      "GRANT",  "REVOKE",    "MERGE",     "TRUNCATE",   "EXEC",   "EXECUTE",
                                      "CALL",   "PROCEDURE", "TRANSFORM", "PARAMETERS", "COMMIT", "ROLLBACK"};

// Setting bit 0x20 folds upper case onto lower case, so one range test covers both. Bytes from
// 0x80 up belong to multi-byte UTF-8 characters and count as letters, which lets names contain
// accented or non-Latin characters.
bool is_word_start(unsigned char c) {
  return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80;
}
bool is_word_part(unsigned char c) {
  return is_word_start(c) || (c >= '0' && c <= '9');
}

// Ignores case by clearing bit 0x20 of the word's bytes, so 's' (0x73) matches 'S' (0x53). The
// keyword itself must be given in capitals.
bool word_is(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((word[i] & ~0x20) != keyword[i]) return false;
  }
  return true;
}

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<const char*, N>& words) {
  for (const char* w : words) {
    if (word_is(word, w)) return true;
  }
  return false;
}

class Parser {
 public:
  // The initial token is empty at offset 0, so this first advance() starts at the beginning of the
  // text.
  explicit Parser(std::string_view sql) : sql_(sql) { advance(); }

  SelectStatement parse() {
    SelectStatement statement;
    // Tested before SELECT is expected, so that a writing statement gets a refusal that explains
    // itself.
    if (current_.kind == TokenKind::word && is_one_of(current_.text, writing_words)) {
      fail("only SELECT statements can be run, the database is read-only; found '" +
           std::string(current_.text) + "'");
    }
    expect_keyword("SELECT");
    parse_select_list(statement);
    expect_keyword("FROM");
    statement.table = expect_name("a table name");
    if (accept_keyword("WHERE")) {
      do {
        statement.conditions.push_back(parse_condition(statement));
      } while (accept_keyword("AND"));
    }
    if (accept_keyword("GROUP")) {
      expect_keyword("BY");
      statement.group_by = expect_name("a column name");
    }
    if (accept_keyword("ORDER")) {
      expect_keyword("BY");
      do {
        SqlOrderItem item{expect_name("a column name")};
        if (accept_keyword("DESC")) {
          item.descending = true;
        } else {
          // ASC is the default, so it is consumed if present and the answer does not matter.
          accept_keyword("ASC");
        }
        statement.order_by.push_back(std::move(item));
      } while (accept(TokenKind::comma));
    }
    // One closing semicolon is allowed, but anything after it is refused, even a second semicolon.
    if (accept(TokenKind::semicolon) && current_.kind != TokenKind::end) {
      fail("only one statement can be run at a time; found '" + std::string(current_.text) + "' after ';'");
    }
    if (current_.kind != TokenKind::end) unexpected("the end of the statement");
    return statement;
  }

 private:
  void parse_select_list(SelectStatement& statement) {
    // COUNT is a function only when an opening parenthesis follows. In "SELECT count FROM t" it is
    // an ordinary column name.
    if (current_.kind == TokenKind::word && word_is(current_.text, "COUNT") && next_is_open()) {
      statement.count_all = true;
      statement.count_position = position(current_);
      advance();
      expect(TokenKind::open, "'('");
      expect(TokenKind::star, "'*'");
      expect(TokenKind::close, "')'");
      return;
    }
    do {
      statement.columns.push_back(expect_name("a column name"));
    } while (accept(TokenKind::comma));
  }

  SqlCondition parse_condition(SelectStatement& statement) {
    SqlCondition condition{expect_name("a column name")};
    if (accept(TokenKind::equals)) {
      expect(TokenKind::parameter, "a parameter marker '?'");
      condition.kind = ConditionKind::equals_parameter;
      // Markers are numbered from 0 in the order they appear, and the final count is the number of
      // parameters run() requires.
      condition.parameter = statement.parameter_count++;
    } else if (accept_keyword("IS")) {
      condition.kind = accept_keyword("NOT") ? ConditionKind::is_not_null : ConditionKind::is_null;
      expect_keyword("NULL");
    } else {
      unexpected("'= ?', 'IS NULL' or 'IS NOT NULL'");
    }
    return condition;
  }

  // Looks past the current word and any blanks without consuming anything, so the word can still
  // be read as a name.
  bool next_is_open() const {
    std::size_t i = current_.offset + current_.text.size();
    while (i < sql_.size() && is_space(sql_[i])) ++i;
    return i < sql_.size() && sql_[i] == '(';
  }

  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  }

  // Continues right behind the current token, so offset and text must always be updated together.
  // At the end of the text the offset stays at its length and the token is empty, so further calls
  // change nothing and errors point just behind the last character.
  void advance() {
    std::size_t i = current_.offset + current_.text.size();
    while (i < sql_.size() && is_space(sql_[i])) ++i;
    current_.offset = i;
    if (i == sql_.size()) {
      current_.kind = TokenKind::end;
      current_.text = {};
      return;
    }
    const unsigned char c = static_cast<unsigned char>(sql_[i]);
    std::size_t length = 1;
    switch (c) {
      case ',':
        current_.kind = TokenKind::comma;
        break;
      case '(':
        current_.kind = TokenKind::open;
        break;
      case ')':
        current_.kind = TokenKind::close;
        break;
      case '*':
        current_.kind = TokenKind::star;
        break;
      case '=':
        current_.kind = TokenKind::equals;
        break;
      case '?':
        current_.kind = TokenKind::parameter;
        break;
      case ';':
        current_.kind = TokenKind::semicolon;
        break;
      default:
        if (is_word_start(c)) {
          current_.kind = TokenKind::word;
          while (i + length < sql_.size() && is_word_part(static_cast<unsigned char>(sql_[i + length])))
            ++length;
        } else {
          // An unknown character is no error here. It matches nothing in the grammar, so the
          // parser refuses it and can say what it expected. A digit ends up here too unless it
          // continues a word.
          current_.kind = TokenKind::other;
        }
    }
    current_.text = sql_.substr(i, length);
  }

  bool accept(TokenKind kind) {
    if (current_.kind != kind) return false;
    advance();
    return true;
  }

  void expect(TokenKind kind, const std::string& what) {
    if (!accept(kind)) unexpected(what);
  }

  bool accept_keyword(std::string_view keyword) {
    if (current_.kind != TokenKind::word || !word_is(current_.text, keyword)) return false;
    advance();
    return true;
  }

  void expect_keyword(std::string_view keyword) {
    if (!accept_keyword(keyword)) unexpected(std::string(keyword));
  }

  SqlName expect_name(const std::string& what) {
    // Reserved words are refused as names, so "SELECT FROM t" reports a missing column name and
    // does not take FROM as one. unexpected() does not return.
    if (current_.kind != TokenKind::word || is_one_of(current_.text, reserved_words)) unexpected(what);
    SqlName name{std::string(current_.text), position(current_)};
    advance();
    return name;
  }

  // Counts characters, not bytes, starting from 1: in "é," the comma is at byte offset 2 but at
  // position 2 as well, because é takes two bytes.
  std::size_t position(const Token& token) const {
    return code_point_count(sql_.substr(0, token.offset)) + 1;
  }

  [[noreturn]] void unexpected(const std::string& what) {
    if (current_.kind == TokenKind::end) fail("expected " + what + " but the statement ends");
    fail("expected " + what + " but found '" + std::string(current_.text) + "'");
  }

  [[noreturn]] void fail(const std::string& message) {
    throw DriverError(syntax_error,
                      "Syntax error at position " + std::to_string(position(current_)) + ": " + message);
  }

  std::string_view sql_;
  Token current_;
};

}  // namespace

SelectStatement parse_select(std::string_view sql) {
  std::size_t bad_offset = 0;
  // Checked before parsing, because the tokenizer accepts any byte from 0x80 up as part of a word
  // and positions are counted in code points. The text before bad_offset is valid, so it can be
  // counted for the message.
  if (!is_valid_utf8(sql, &bad_offset)) {
    throw DriverError(syntax_error, "Syntax error at position " +
                                        std::to_string(code_point_count(sql.substr(0, bad_offset)) + 1) +
                                        ": the statement is not valid UTF-8 text");
  }
  return Parser(sql).parse();
}

}  // namespace access_odbc
