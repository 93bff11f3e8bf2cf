// The ODBC API of the driver as unixODBC loads it: thin functions that translate arguments,
// strings (UTF-8 for the ANSI functions, UTF-16 for the wide ones) and failures, and leave the work
// to the handles. Nothing here calls an exported SQL* function, so the driver manager's functions of
// the same names are never reached from inside the driver.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "driver_error.hpp"
#include "handles.hpp"
#include "text.hpp"

using namespace access_odbc;

namespace {

// The handle must be null or point to a live object that was handed out as a Handle*, as
// SQLAllocHandle does, because the void pointer is cast straight back to that base. Null and a
// handle of another kind both give null, which the callers answer with SQL_INVALID_HANDLE. H has
// to be the class that belongs to `type`, since only `type` is compared.
template <class H>
H* handle_as(SQLHANDLE handle, SQLSMALLINT type) {
  auto* base = static_cast<Handle*>(handle);
  return base && base->handle_type == type ? static_cast<H*>(base) : nullptr;
}

// Runs one API call on a handle: clears its diagnostics, turns failures into diagnostic records,
// and reports SQL_SUCCESS_WITH_INFO when the call left warnings.
template <class H, class Body>
SQLRETURN guarded(SQLHANDLE handle, SQLSMALLINT type, Body&& body) {
  H* h = handle_as<H>(handle, type);
  if (!h) return SQL_INVALID_HANDLE;
  // Held until the return code is recorded, so calls on this handle from several threads follow
  // one another and do not mix their diagnostics. The get_diag functions take the same mutex.
  const std::lock_guard lock(h->mutex);
  // Cleared before the body runs, so the records describe the latest call only. The diagnostic
  // functions stay out of guarded for this reason: they would erase what they are asked for.
  h->diagnostics.clear();
  SQLRETURN rc;
  // An exception from the body must not cross the C interface into the driver manager, so it
  // becomes one record and SQL_ERROR. bad_alloc derives from std::exception and has to be caught
  // first, or running out of memory would be reported as HY000 instead of HY001.
  try {
    rc = body(*h);
  } catch (const DriverError& e) {
    h->diagnostics.add(e.sqlstate(), e.what());
    rc = SQL_ERROR;
  } catch (const std::bad_alloc&) {
    h->diagnostics.add("HY001", "Memory allocation error.");
    rc = SQL_ERROR;
  } catch (const std::exception& e) {
    h->diagnostics.add("HY000", std::string("General error: ") + e.what());
    rc = SQL_ERROR;
  }
  // Only a plain success is changed; SQL_NO_DATA from a fetch stays as it is even when there are
  // records. A column name cut by put_text_noting, for example, leaves an 01004 record and so
  // turns SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
  if (rc == SQL_SUCCESS && !h->diagnostics.records().empty()) rc = SQL_SUCCESS_WITH_INFO;
  return h->diagnostics.finish(rc);
}

// SQL_NTS passes the check but is itself negative and would become a huge size, so callers have to
// handle it before they use the result. Length 0 is valid and means an empty text, while -1 fails
// with HY090.
std::size_t checked_length(SQLINTEGER length) {
  if (length < 0 && length != SQL_NTS) throw DriverError("HY090", "Invalid string or buffer length.");
  return static_cast<std::size_t>(length);
}

// Null and empty stay apart: a null pointer gives no value, which required_text refuses and the
// catalog functions pass on, while length 0 gives an empty string. The bytes are copied and taken
// as UTF-8 without a check.
std::optional<std::string> narrow_text(const SQLCHAR* text, SQLINTEGER length) {
  if (!text) return std::nullopt;
  const auto* s = reinterpret_cast<const char*>(text);
  return length == SQL_NTS ? std::string(s) : std::string(s, checked_length(length));
}

// The length counts UTF-16 units, not bytes, and SQL_NTS means that the text ends at the first
// zero unit. The cast relies on SQLWCHAR being 16 bits wide. Null is kept apart from empty as in
// narrow_text.
std::optional<std::string> wide_text(const SQLWCHAR* text, SQLINTEGER length) {
  if (!text) return std::nullopt;
  const auto* s = reinterpret_cast<const char16_t*>(text);
  std::size_t n = 0;
  if (length == SQL_NTS) {
    while (s[n] != 0) ++n;
  } else {
    n = checked_length(length);
  }
  return utf16_to_utf8(std::u16string_view(s, n));
}

// Belongs inside a guarded body, where the exception becomes an HY009 record on the handle.
std::string required_text(std::optional<std::string> text) {
  if (!text) throw DriverError("HY009", "Invalid use of null pointer.");
  return std::move(*text);
}

// How an output string is written: encoding, and whether its lengths count bytes or characters.
struct TextOut {
  bool wide = false;
  bool lengths_in_bytes = true;
};
// ODBC counts characters where a wide output is declared as SQLWCHAR* (wide_chars), and bytes
// where it is a SQLPOINTER that may receive text or a number (wide_bytes). Taking bytes for
// characters would write past the end of the buffer; the reverse would leave half of it unused.
constexpr TextOut narrow_out{false, true};
constexpr TextOut wide_chars{true, false};
constexpr TextOut wide_bytes{true, true};

// Copies UTF-8 text to an application buffer with its terminator; returns false when it had to be cut.
template <class Length>
bool put_text(const TextOut& how, std::string_view text, SQLPOINTER buffer, SQLLEN capacity, Length* length) {
  if (!how.wide) {
    // The full length is reported before any cut and without the terminator, so that an
    // application can see how large a buffer it needs.
    if (length) *length = static_cast<Length>(text.size());
    // A null buffer only asks for the length, so it does not count as a cut.
    if (!buffer) return true;
    // There is no room even for the terminator, so nothing is written, and only an empty text
    // counts as complete.
    if (capacity <= 0) return text.empty();
    // One byte is kept for the terminator, then the cut moves back over continuation bytes so that
    // no character is split. "aé" is 61 C3 A9: with a capacity of 3, n starts at 2, text[2] is A9,
    // n drops to 1 and only "a" is written. A text that fits whole skips the loop because n equals
    // its size.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    static_cast<char*>(buffer)[n] = '\0';
    return n == text.size();
  }
  const std::u16string w = utf8_to_utf16(text);
  if (length) *length = static_cast<Length>(how.lengths_in_bytes ? w.size() * 2 : w.size());
  if (!buffer) return true;
  // An odd byte count is rounded down: 7 bytes hold 3 units, which is two characters and the
  // terminator.
  const SQLLEN units = how.lengths_in_bytes ? capacity / 2 : capacity;
  if (units <= 0) return w.empty();
  std::size_t n = std::min(w.size(), static_cast<std::size_t>(units) - 1);
  if (n > 0 && n < w.size() && w[n] >= 0xDC00 && w[n] <= 0xDFFF) --n;  // keep surrogate pairs whole
  std::memcpy(buffer, w.data(), n * 2);
  static_cast<char16_t*>(buffer)[n] = u'\0';
  return n == w.size();
}

// A cut text is a warning, not a failure: the shortened text is delivered and the body goes on to
// fill its other outputs. It has to run inside guarded, which turns the record into
// SQL_SUCCESS_WITH_INFO at the end of the call.
template <class Length>
void put_text_noting(Handle& h, const TextOut& how, std::string_view text, SQLPOINTER buffer, SQLLEN capacity,
                     Length* length) {
  if (!put_text(how, text, buffer, capacity, length))
    h.diagnostics.add("01004", "String data, right truncated.");
}

// ---- shared bodies of the ANSI and wide functions ----

SQLRETURN driver_connect(SQLHDBC hdbc, std::optional<std::string> (*in)(const void*, SQLSMALLINT),
                         const void* text_in, SQLSMALLINT length_in, const TextOut& out, SQLPOINTER text_out,
                         SQLSMALLINT capacity, SQLSMALLINT* length_out) {
  // `in` and `out` must stand for the same encoding, as the void pointers hide a mismatch from the
  // compiler. `in` is called within the body, so a bad length or a null connection string becomes
  // a diagnostic on the connection.
  return guarded<Connection>(hdbc, SQL_HANDLE_DBC, [&](Connection& c) {
    const std::string completed = c.connect(required_text(in(text_in, length_in)));
    // The connection is already made at this point, so an output buffer that is too short gives a
    // warning and does not undo it.
    put_text_noting(c, out, completed, text_out, capacity, length_out);
    return SQL_SUCCESS;
  });
}

// narrow_in and wide_in give both readers one signature, so that driver_connect can take either as
// a function pointer. SQL_NTS keeps its value when the short length widens to SQLINTEGER.
std::optional<std::string> narrow_in(const void* text, SQLSMALLINT length) {
  return narrow_text(static_cast<const SQLCHAR*>(text), length);
}
std::optional<std::string> wide_in(const void* text, SQLSMALLINT length) {
  return wide_text(static_cast<const SQLWCHAR*>(text), length);
}

SQLRETURN get_info(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT capacity,
                   SQLSMALLINT* length, const TextOut& out) {
  return guarded<Connection>(hdbc, SQL_HANDLE_DBC, [&](Connection& c) {
    // The alternative that the result holds decides how it is written. Text respects the capacity;
    // numbers are written at their own size, two or four bytes, whatever the capacity says,
    // because ODBC ignores the buffer length for them. memcpy puts no demand on the alignment of
    // the application's pointer.
    const InfoValue info = c.info(type);
    if (const auto* text = std::get_if<std::string>(&info)) {
      put_text_noting(c, out, *text, value, capacity, length);
    } else if (const auto* small = std::get_if<SQLUSMALLINT>(&info)) {
      if (value) std::memcpy(value, small, sizeof *small);
      if (length) *length = sizeof *small;
    } else {
      const auto number = std::get<SQLUINTEGER>(info);
      if (value) std::memcpy(value, &number, sizeof number);
      if (length) *length = sizeof number;
    }
    return SQL_SUCCESS;
  });
}

SQLRETURN get_connect_attr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                           SQLINTEGER* length, const TextOut& out) {
  return guarded<Connection>(hdbc, SQL_HANDLE_DBC, [&](Connection& c) {
    const auto v = c.attribute(attribute);
    if (const auto* text = std::get_if<std::string>(&v)) {
      put_text_noting(c, out, *text, value, capacity, length);
    } else {
      // Numeric attributes take four bytes and do not look at the capacity; only text can be cut.
      const SQLUINTEGER number = std::get<SQLUINTEGER>(v);
      if (value) std::memcpy(value, &number, sizeof number);
      if (length) *length = sizeof number;
    }
    return SQL_SUCCESS;
  });
}

SQLRETURN set_connect_attr(SQLHDBC hdbc, SQLINTEGER attribute, SQLPOINTER value) {
  return guarded<Connection>(hdbc, SQL_HANDLE_DBC, [&](Connection& c) {
    // The pointer is passed on untouched, because for integer attributes ODBC puts the number into
    // the pointer itself and reading through it here would be wrong. No text is converted, so the
    // ANSI and wide functions can share this body.
    c.set_attribute(attribute, value);
    return SQL_SUCCESS;
  });
}

SQLRETURN get_stmt_attr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER* length) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // The value goes out at the full width of SQLULEN, 8 bytes on 64-bit platforms, so the
    // application has to supply a variable of that size.
    const SQLULEN v = s.attribute(attribute);
    if (value) std::memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
  });
}

SQLRETURN set_stmt_attr(SQLHSTMT hstmt, SQLINTEGER attribute, SQLPOINTER value) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // As with connection attributes, the pointer may itself be the number and is not read here.
    s.set_attribute(attribute, value);
    return SQL_SUCCESS;
  });
}

SQLRETURN prepare(SQLHSTMT hstmt, std::optional<std::string> sql) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // A missing text is refused with HY009 before the statement is touched, so whatever was
    // prepared earlier is not affected by that call.
    s.prepare(required_text(std::move(sql)));
    return SQL_SUCCESS;
  });
}

SQLRETURN exec_direct(SQLHSTMT hstmt, std::optional<std::string> sql) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // Both steps run under one lock, so no other guarded call on this statement can come between
    // them. If prepare throws, execute is skipped and the failure of prepare is the one reported.
    s.prepare(required_text(std::move(sql)));
    s.execute();
    return SQL_SUCCESS;
  });
}

SQLRETURN describe_col(SQLHSTMT hstmt, SQLUSMALLINT number, SQLPOINTER name, SQLSMALLINT capacity,
                       SQLSMALLINT* name_length, SQLSMALLINT* data_type, SQLULEN* column_size,
                       SQLSMALLINT* decimal_digits, SQLSMALLINT* nullable, const TextOut& out) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    const ColumnInfo& c = s.result_column(number);
    // A name that does not fit only adds a warning; the outputs below are still filled.
    put_text_noting(s, out, c.name, name, capacity, name_length);
    // Type, size and digits come from column_attribute, which also serves SQLColAttribute, so both
    // functions describe a column in the same way. Any output pointer may be null when the
    // application does not want that item.
    if (data_type) *data_type = std::get<SQLLEN>(s.column_attribute(number, SQL_DESC_CONCISE_TYPE));
    if (column_size)
      *column_size = static_cast<SQLULEN>(std::get<SQLLEN>(s.column_attribute(number, SQL_COLUMN_PRECISION)));
    if (decimal_digits)
      *decimal_digits =
          static_cast<SQLSMALLINT>(std::get<SQLLEN>(s.column_attribute(number, SQL_DESC_SCALE)));
    if (nullable) *nullable = c.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
    return SQL_SUCCESS;
  });
}

SQLRETURN col_attribute(SQLHSTMT hstmt, SQLUSMALLINT number, SQLUSMALLINT field, SQLPOINTER text,
                        SQLSMALLINT capacity, SQLSMALLINT* length, SQLLEN* numeric, const TextOut& out) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // The field decides which output is used. Text goes to the buffer and its length and leaves
    // `numeric` alone; a number goes to `numeric` and leaves the buffer and its length alone, so
    // the application has to know which kind it asked for.
    const ColumnAttribute a = s.column_attribute(number, field);
    if (const auto* t = std::get_if<std::string>(&a)) {
      put_text_noting(s, out, *t, text, capacity, length);
    } else if (numeric) {
      *numeric = std::get<SQLLEN>(a);
    }
    return SQL_SUCCESS;
  });
}

SQLRETURN tables(SQLHSTMT hstmt, std::optional<std::string> catalog, std::optional<std::string> schema,
                 std::optional<std::string> table, std::optional<std::string> types) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // Absent arguments stay absent instead of becoming empty texts, because ODBC gives the two
    // different meanings: "%" as catalog with empty schema and table names asks for the list of
    // catalogs.
    s.tables(catalog, schema, table, types);
    return SQL_SUCCESS;
  });
}

SQLRETURN columns(SQLHSTMT hstmt, std::optional<std::string> table, std::optional<std::string> column) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // There is no catalog or schema here, as the entry points drop both; the rows are read with
    // the fetch functions like those of a query.
    s.columns(table, column);
    return SQL_SUCCESS;
  });
}

// Diagnostics live in the common base, so the handle is needed only as a Handle. Limiting the type
// to these three kinds refuses descriptors and unknown numbers before the pointer is read.
Handle* diagnosed_handle(SQLSMALLINT type, SQLHANDLE handle) {
  if (type != SQL_HANDLE_ENV && type != SQL_HANDLE_DBC && type != SQL_HANDLE_STMT) return nullptr;
  return handle_as<Handle>(handle, type);
}

SQLRETURN get_diag_rec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLPOINTER sqlstate,
                       SQLINTEGER* native, SQLPOINTER message, SQLSMALLINT capacity, SQLSMALLINT* length,
                       const TextOut& out) {
  Handle* h = diagnosed_handle(type, handle);
  if (!h) return SQL_INVALID_HANDLE;
  // Locked like any other call but not run through guarded, which would clear the records. Reading
  // therefore changes nothing, and a record can be read again, for example with a larger buffer.
  const std::lock_guard lock(h->mutex);
  // Records are numbered from 1. With two records, 0 gives SQL_ERROR, 1 and 2 are delivered and 3
  // gives SQL_NO_DATA, which is how an application that loops over the records finds the end.
  if (record < 1 || capacity < 0) return SQL_ERROR;
  const auto& records = h->diagnostics.records();
  if (static_cast<std::size_t>(record) > records.size()) return SQL_NO_DATA;
  const DiagRecord& r = records[static_cast<std::size_t>(record) - 1];
  // Six is the five characters of a SQLSTATE and the terminator, in the units of `out`. That is
  // right for narrow_out and wide_chars, which the callers pass; with wide_bytes there would be
  // room for two characters only.
  put_text(out, r.sqlstate, sqlstate, 6, static_cast<SQLSMALLINT*>(nullptr));
  if (native) *native = 0;
  // A cut message is shown by the return code alone; adding an 01004 record here would change the
  // list being read.
  return put_text(out, r.message, message, capacity, length) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

// Looks at the two class characters only: "IM002" gives ODBC 3.0, while "42S02" and "HY000" give
// ISO 9075.
std::string class_origin(const std::string& sqlstate) {
  return sqlstate.compare(0, 2, "IM") == 0 ? "ODBC 3.0" : "ISO 9075";
}

// Differs from the class origin for HY states and for those with an S after the class: "42S02" and
// "HY000" give ODBC 3.0 here, "42000" gives ISO 9075.
std::string subclass_origin(const std::string& sqlstate) {
  const bool odbc = sqlstate.compare(0, 2, "IM") == 0 || sqlstate.compare(0, 2, "HY") == 0 ||
                    sqlstate.find('S', 2) != std::string::npos;
  return odbc ? "ODBC 3.0" : "ISO 9075";
}

SQLRETURN get_diag_field(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                         SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length, const TextOut& out) {
  Handle* h = diagnosed_handle(type, handle);
  if (!h) return SQL_INVALID_HANDLE;
  const std::lock_guard lock(h->mutex);
  const auto& records = h->diagnostics.records();
  // The type of `v` sets how many bytes are written, so each use below must pass exactly the type
  // that ODBC defines for the field: two bytes for SQLRETURN, four for SQLINTEGER and, on 64-bit
  // platforms, eight for SQLLEN. The length output is left alone.
  const auto put_integer = [&](auto v) {
    if (value) std::memcpy(value, &v, sizeof v);
    return SQL_SUCCESS;
  };
  // These header fields describe the whole call and not one record, so they are answered before
  // the record number is looked at, and 0 is accepted for it.
  switch (field) {
    case SQL_DIAG_NUMBER:
      return put_integer(static_cast<SQLINTEGER>(records.size()));
    case SQL_DIAG_RETURNCODE:
      return put_integer(static_cast<SQLRETURN>(h->diagnostics.return_code()));
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_CURSOR_ROW_COUNT:
      // The count is not known, the same answer that SQLRowCount gives.
      return put_integer(SQLLEN{-1});
    case SQL_DIAG_DYNAMIC_FUNCTION:
      return put_text(out, "", value, capacity, length) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
      return put_integer(SQLINTEGER{SQL_DIAG_UNKNOWN_STATEMENT});
    default:
      break;
  }
  // The remaining fields belong to one record, numbered as in get_diag_rec. If this check stood
  // before the first switch, asking for the number of records would fail on a handle that has
  // none.
  if (record < 1) return SQL_ERROR;
  if (static_cast<std::size_t>(record) > records.size()) return SQL_NO_DATA;
  const DiagRecord& r = records[static_cast<std::size_t>(record) - 1];
  std::string text;
  // Text fields only set `text` and share the put_text call at the end; numeric ones return at
  // once with their own width.
  switch (field) {
    case SQL_DIAG_SQLSTATE:
      text = r.sqlstate;
      break;
    case SQL_DIAG_MESSAGE_TEXT:
      text = r.message;
      break;
    case SQL_DIAG_CLASS_ORIGIN:
      text = class_origin(r.sqlstate);
      break;
    case SQL_DIAG_SUBCLASS_ORIGIN:
      text = subclass_origin(r.sqlstate);
      break;
    case SQL_DIAG_SERVER_NAME:
      text = "ACCESS";
      break;
    // The text stays empty and is delivered as such, with length 0, instead of failing as an
    // unknown field would.
    case SQL_DIAG_CONNECTION_NAME:
      break;
    case SQL_DIAG_NATIVE:
      return put_integer(SQLINTEGER{0});
    case SQL_DIAG_COLUMN_NUMBER:
      return put_integer(SQLINTEGER{SQL_COLUMN_NUMBER_UNKNOWN});
    case SQL_DIAG_ROW_NUMBER:
      return put_integer(SQLLEN{SQL_ROW_NUMBER_UNKNOWN});
    default:
      return SQL_ERROR;
  }
  return put_text(out, text, value, capacity, length) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

// This cannot run inside guarded, whose lock sits in the very statement that is being freed. It
// takes the connection's mutex instead, the one held while SQLAllocHandle allocates a statement,
// so allocating and freeing on one connection exclude each other.
SQLRETURN free_statement(SQLHSTMT handle) {
  auto* s = handle_as<Statement>(handle, SQL_HANDLE_STMT);
  if (!s) return SQL_INVALID_HANDLE;
  // Fetched while the statement still exists; after free_statement `s` must not be used.
  Connection& connection = s->connection();
  const std::lock_guard lock(connection.mutex);
  connection.free_statement(*s);
  return SQL_SUCCESS;
}

// The list that SQLGetFunctions answers from. A function added below has to be added here as well,
// or applications and the driver manager are told that it does not exist. The wide forms have no
// entries because ODBC gives them the same numbers as the ANSI forms.
constexpr SQLUSMALLINT supported_functions[] = {
    SQL_API_SQLALLOCHANDLE,   SQL_API_SQLFREEHANDLE,     SQL_API_SQLFREESTMT,       SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLCANCEL,        SQL_API_SQLSETENVATTR,     SQL_API_SQLGETENVATTR,     SQL_API_SQLGETINFO,
    SQL_API_SQLGETFUNCTIONS,  SQL_API_SQLSETCONNECTATTR, SQL_API_SQLGETCONNECTATTR, SQL_API_SQLSETSTMTATTR,
    SQL_API_SQLGETSTMTATTR,   SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLDISCONNECT,     SQL_API_SQLEXECDIRECT,
    SQL_API_SQLPREPARE,       SQL_API_SQLBINDPARAMETER,  SQL_API_SQLNUMPARAMS,      SQL_API_SQLEXECUTE,
    SQL_API_SQLNUMRESULTCOLS, SQL_API_SQLDESCRIBECOL,    SQL_API_SQLCOLATTRIBUTE,   SQL_API_SQLFETCH,
    SQL_API_SQLFETCHSCROLL,   SQL_API_SQLGETDATA,        SQL_API_SQLBINDCOL,        SQL_API_SQLROWCOUNT,
    SQL_API_SQLMORERESULTS,   SQL_API_SQLGETDIAGREC,     SQL_API_SQLGETDIAGFIELD,   SQL_API_SQLTABLES,
    SQL_API_SQLCOLUMNS,       SQL_API_SQLENDTRAN};

}  // namespace

extern "C" {

// ---- handles ----

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE* OutputHandle) {
  // There is nowhere to put a result, so the call ends before any handle is looked at and leaves
  // no diagnostic.
  if (!OutputHandle) return SQL_ERROR;
  switch (HandleType) {
    case SQL_HANDLE_ENV:
      // An environment has no parent whose diagnostics could hold a record, so running out of
      // memory shows only as a null handle and SQL_ERROR.
      try {
        *OutputHandle = static_cast<Handle*>(new Environment);
        return SQL_SUCCESS;
      } catch (const std::bad_alloc&) {
        *OutputHandle = SQL_NULL_HENV;
        return SQL_ERROR;
      }
    case SQL_HANDLE_DBC:
      *OutputHandle = SQL_NULL_HDBC;
      // The output is set to null first, so a wrong parent or a failed allocation cannot leave an
      // old pointer in it. The environment is checked, locked and used for diagnostics, but the
      // new connection is not given a link to it.
      return guarded<Environment>(InputHandle, SQL_HANDLE_ENV, [&](Environment&) {
        *OutputHandle = static_cast<Handle*>(new Connection);
        return SQL_SUCCESS;
      });
    case SQL_HANDLE_STMT:
      *OutputHandle = SQL_NULL_HSTMT;
      // The connection hands out a reference to the statement and takes it back in free_statement,
      // so a statement handle is never deleted directly here. The cast to Handle* gives the
      // pointer the form that handle_as expects.
      return guarded<Connection>(InputHandle, SQL_HANDLE_DBC, [&](Connection& c) {
        *OutputHandle = static_cast<Handle*>(&c.allocate_statement());
        return SQL_SUCCESS;
      });
    default:
      // The return type has to be written out: a body that only throws would be deduced as void,
      // and guarded assigns its result. Every other handle type lands here, and the error is left
      // on the parent connection if there is one.
      return guarded<Connection>(InputHandle, SQL_HANDLE_DBC, [&](Connection&) -> SQLRETURN {
        throw DriverError("HYC00", "Optional feature not implemented: descriptors cannot be allocated.");
      });
  }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle) {
  switch (HandleType) {
    case SQL_HANDLE_ENV:
      // Not guarded, because the mutex and the diagnostics would be destroyed while still in use.
      // Nothing is locked, so the application must have no other call running on the handle. The
      // delete goes through the concrete class that handle_as has checked.
      if (auto* e = handle_as<Environment>(Handle, SQL_HANDLE_ENV)) {
        delete e;
        return SQL_SUCCESS;
      }
      return SQL_INVALID_HANDLE;
    case SQL_HANDLE_DBC:
      if (auto* c = handle_as<Connection>(Handle, SQL_HANDLE_DBC)) {
        delete c;
        return SQL_SUCCESS;
      }
      return SQL_INVALID_HANDLE;
    case SQL_HANDLE_STMT:
      return free_statement(Handle);
    default:
      return SQL_INVALID_HANDLE;
  }
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option) {
  // Dropping is sorted out before guarded, which would otherwise still hold the statement's mutex
  // when the statement is freed.
  if (Option == SQL_DROP) return free_statement(StatementHandle);
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [&](Statement& s) {
    switch (Option) {
      case SQL_CLOSE:
        // Closes the cursor only; bound columns and parameters have their own options below. ODBC
        // lets SQL_CLOSE succeed when no cursor is open, unlike SQLCloseCursor, and the two calls
        // differ in this argument.
        s.close_cursor(false);
        break;
      case SQL_UNBIND:
        s.unbind_columns();
        break;
      case SQL_RESET_PARAMS:
        s.reset_parameters();
        break;
      default:
        throw DriverError("HY092", "Invalid attribute/option identifier " + std::to_string(Option) + ".");
    }
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle) {
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [&](Statement& s) {
    // ODBC has SQLCloseCursor report 24000 when no cursor is open, so it passes true where
    // SQL_CLOSE passes false.
    s.close_cursor(true);
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle) {
  // Statements run synchronously, so there is never anything running to cancel.
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [](Statement&) { return SQL_SUCCESS; });
}

// ---- environment ----

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER /*StringLength*/) {
  return guarded<Environment>(EnvironmentHandle, SQL_HANDLE_ENV, [&](Environment& e) {
    // Environment attributes are integers carried in the pointer itself, so the length argument
    // has no use.
    e.set_attribute(Attribute, Value);
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER /*BufferLength*/, SQLINTEGER* StringLength) {
  return guarded<Environment>(EnvironmentHandle, SQL_HANDLE_ENV, [&](Environment& e) {
    // Read before anything is written, so an attribute that is refused leaves both outputs as they
    // were.
    const SQLINTEGER v = e.attribute(Attribute);
    if (Value) std::memcpy(Value, &v, sizeof v);
    if (StringLength) *StringLength = sizeof v;
    return SQL_SUCCESS;
  });
}

// ---- connection ----

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND /*hwnd*/, SQLCHAR* szConnStrIn,
                                   SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                   SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT /*fDriverCompletion*/) {
  // The window handle and the completion mode are dropped, so the user cannot be prompted from
  // here and the given string has to be enough to connect.
  return driver_connect(hdbc, narrow_in, szConnStrIn, cbConnStrIn, narrow_out, szConnStrOut, cbConnStrOutMax,
                        pcbConnStrOut);
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC hdbc, SQLHWND /*hwnd*/, SQLWCHAR* szConnStrIn,
                                    SQLSMALLINT cbConnStrIn, SQLWCHAR* szConnStrOut,
                                    SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                    SQLUSMALLINT /*fDriverCompletion*/) {
  // Both lengths count characters, so an output capacity of 100 stands for 200 bytes. wide_in and
  // wide_chars belong together here.
  return driver_connect(hdbc, wide_in, szConnStrIn, cbConnStrIn, wide_chars, szConnStrOut, cbConnStrOutMax,
                        pcbConnStrOut);
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle) {
  return guarded<Connection>(ConnectionHandle, SQL_HANDLE_DBC, [](Connection& c) {
    // The handle itself stays in place until SQLFreeHandle deletes it.
    c.disconnect();
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                             SQLSMALLINT BufferLength, SQLSMALLINT* StringLength) {
  return get_info(ConnectionHandle, InfoType, InfoValue, BufferLength, StringLength, narrow_out);
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue,
                              SQLSMALLINT cbInfoValueMax, SQLSMALLINT* pcbInfoValue) {
  // Unlike SQLDriverConnectW, this function counts its buffer and the returned length in bytes,
  // also for wide text.
  return get_info(hdbc, fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue, wide_bytes);
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId,
                                  SQLUSMALLINT* Supported) {
  // The answer comes from the table alone, so it is the same before and after connecting; the
  // connection only provides the lock and the diagnostics.
  return guarded<Connection>(ConnectionHandle, SQL_HANDLE_DBC, [&](Connection&) {
    if (!Supported) throw DriverError("HY009", "Invalid use of null pointer.");
    if (FunctionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
      std::fill(Supported, Supported + SQL_API_ODBC3_ALL_FUNCTIONS_SIZE, SQLUSMALLINT{0});
      // The application's array is a bitmap of 16-bit words. SQL_API_SQLFETCHSCROLL is 1021, so
      // its word is 1021 >> 4 = 63 and its bit 1021 & 15 = 13. The array is zeroed first because
      // bits are only ever added.
      for (SQLUSMALLINT f : supported_functions)
        Supported[f >> 4] |= static_cast<SQLUSMALLINT>(1u << (f & 0x000F));
    } else if (FunctionId == SQL_API_ALL_FUNCTIONS) {
      // The older form is an array of 100 flags, one for each function number. Numbers such as
      // 1021 do not fit and have to be left out, or the loop would write past the array.
      std::fill(Supported, Supported + 100, SQLUSMALLINT{SQL_FALSE});
      for (SQLUSMALLINT f : supported_functions) {
        if (f < 100) Supported[f] = SQL_TRUE;
      }
    } else {
      *Supported = std::find(std::begin(supported_functions), std::end(supported_functions), FunctionId) !=
                           std::end(supported_functions)
                       ? SQL_TRUE
                       : SQL_FALSE;
    }
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER /*StringLength*/) {
  return set_connect_attr(ConnectionHandle, Attribute, Value);
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC hdbc, SQLINTEGER fAttribute, SQLPOINTER rgbValue,
                                     SQLINTEGER /*cbValue*/) {
  // Same as the ANSI form, as the value is not converted on the way.
  return set_connect_attr(hdbc, fAttribute, rgbValue);
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER BufferLength, SQLINTEGER* StringLength) {
  return get_connect_attr(ConnectionHandle, Attribute, Value, BufferLength, StringLength, narrow_out);
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC hdbc, SQLINTEGER fAttribute, SQLPOINTER rgbValue,
                                     SQLINTEGER cbValueMax, SQLINTEGER* pcbValue) {
  // Capacity and returned length are in bytes for text attributes, as ODBC has it for this
  // function.
  return get_connect_attr(hdbc, fAttribute, rgbValue, cbValueMax, pcbValue, wide_bytes);
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT /*CompletionType*/) {
  // Nothing is ever written, so every transaction is empty.
  if (HandleType == SQL_HANDLE_ENV)
    return guarded<Environment>(Handle, HandleType, [](Environment&) { return SQL_SUCCESS; });
  // Each type other than an environment is taken for a connection, so a statement handle ends as
  // SQL_INVALID_HANDLE. Commit and rollback are not told apart.
  return guarded<Connection>(Handle, SQL_HANDLE_DBC, [](Connection&) { return SQL_SUCCESS; });
}

// ---- statements ----

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER /*StringLength*/) {
  return set_stmt_attr(StatementHandle, Attribute, Value);
}

SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER fAttribute, SQLPOINTER rgbValue,
                                  SQLINTEGER /*cbValueMax*/) {
  // Statement attributes do not pass through text conversion, so this does exactly what the ANSI
  // form does.
  return set_stmt_attr(hstmt, fAttribute, rgbValue);
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                 SQLINTEGER /*BufferLength*/, SQLINTEGER* StringLength) {
  // The buffer length is not needed because the value written has a fixed size.
  return get_stmt_attr(StatementHandle, Attribute, Value, StringLength);
}

SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT hstmt, SQLINTEGER fAttribute, SQLPOINTER rgbValue,
                                  SQLINTEGER /*cbValueMax*/, SQLINTEGER* pcbValue) {
  return get_stmt_attr(hstmt, fAttribute, rgbValue, pcbValue);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength) {
  return prepare(StatementHandle, narrow_text(StatementText, TextLength));
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT hstmt, SQLWCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
  // The text is turned into UTF-8 here, so from this point a wide statement takes the same path as
  // an ANSI one.
  return prepare(hstmt, wide_text(szSqlStr, cbSqlStr));
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT StatementHandle, SQLCHAR* StatementText, SQLINTEGER TextLength) {
  return exec_direct(StatementHandle, narrow_text(StatementText, TextLength));
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT hstmt, SQLWCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
  return exec_direct(hstmt, wide_text(szSqlStr, cbSqlStr));
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [](Statement& s) {
    // Runs what the last prepare left in the statement, so SQLPrepare has to come first. ODBC
    // allows repeated execution, with new values placed in the bound parameter buffers in between.
    s.execute();
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType,
                                   SQLSMALLINT fCType, SQLSMALLINT fSqlType, SQLULEN /*cbColDef*/,
                                   SQLSMALLINT /*ibScale*/, SQLPOINTER rgbValue, SQLLEN /*cbValueMax*/,
                                   SQLLEN* pcbValue) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // Addresses are bound, not values: ODBC reads the value and its indicator when the statement
    // is executed, so both have to stay in place until then. The declared column size, the scale
    // and the buffer length are dropped.
    s.bind_parameter(ipar, fParamType, fCType, fSqlType, rgbValue, pcbValue);
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT* pcpar) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [&](Statement& s) {
    // Asked for even when the output pointer is null, so that a failure is still reported.
    const SQLSMALLINT n = s.parameter_count();
    if (pcpar) *pcpar = n;
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount) {
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [&](Statement& s) {
    // With a null pointer the statement is not asked at all and the call succeeds.
    if (ColumnCount) *ColumnCount = s.result_column_count();
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLCHAR* ColumnName,
                                 SQLSMALLINT BufferLength, SQLSMALLINT* NameLength, SQLSMALLINT* DataType,
                                 SQLULEN* ColumnSize, SQLSMALLINT* DecimalDigits, SQLSMALLINT* Nullable) {
  return describe_col(StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength, DataType,
                      ColumnSize, DecimalDigits, Nullable, narrow_out);
}

SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLWCHAR* szColName,
                                  SQLSMALLINT cbColNameMax, SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType,
                                  SQLULEN* pcbColDef, SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
  // The name's capacity and length count characters here, while SQLColAttributeW counts bytes for
  // the same name.
  return describe_col(hstmt, icol, szColName, cbColNameMax, pcbColName, pfSqlType, pcbColDef, pibScale,
                      pfNullable, wide_chars);
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                  SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttribute,
                                  SQLSMALLINT BufferLength, SQLSMALLINT* StringLength,
                                  SQLLEN* NumericAttribute) {
  return col_attribute(StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute, BufferLength,
                       StringLength, NumericAttribute, narrow_out);
}

SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT hstmt, SQLUSMALLINT iCol, SQLUSMALLINT iField,
                                   SQLPOINTER pCharAttr, SQLSMALLINT cbCharAttrMax, SQLSMALLINT* pcbCharAttr,
                                   SQLLEN* pNumAttr) {
  // The byte counts apply to text fields only; a numeric field goes to pNumAttr.
  return col_attribute(hstmt, iCol, iField, pCharAttr, cbCharAttrMax, pcbCharAttr, pNumAttr, wide_bytes);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [&](Statement& s) {
    // As with parameters, ODBC keeps the addresses and fills them at each later fetch, so the
    // buffer and the indicator have to outlive this call until they are unbound or the statement
    // is freed.
    s.bind_column(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT StatementHandle) {
  // The code from fetch is handed on, so SQL_NO_DATA reaches the application at the end of the
  // rows, while a row fetched with warnings becomes SQL_SUCCESS_WITH_INFO in guarded.
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [](Statement& s) { return s.fetch(); });
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation,
                                 SQLLEN /*FetchOffset*/) {
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [&](Statement& s) {
    // Refused before the cursor moves, so the current position is kept. The offset is ignored
    // because ODBC gives it no meaning for SQL_FETCH_NEXT, the one direction accepted.
    if (FetchOrientation != SQL_FETCH_NEXT) {
      throw DriverError("HY106", "Fetch type out of range: cursors are forward-only.");
    }
    return s.fetch();
  });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                             SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind) {
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [&](Statement& s) {
    // Returns the code of get_data itself, because a long value can be read in pieces: the
    // application repeats the call for the same column until it gets SQL_NO_DATA.
    return s.get_data(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
  });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount) {
  // A SELECT changes no rows.
  return guarded<Statement>(StatementHandle, SQL_HANDLE_STMT, [&](Statement&) {
    // ODBC uses -1 for a row count that is not available. Applications therefore have to fetch to
    // learn how many rows there are.
    if (RowCount) *RowCount = -1;
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hstmt) {
  return guarded<Statement>(hstmt, SQL_HANDLE_STMT, [](Statement& s) {
    // A statement has one result set, so asking for the next one ends the current one. The cursor
    // is closed, its unread rows are given up, and guarded leaves SQL_NO_DATA unchanged.
    s.close_cursor(false);
    return SQL_NO_DATA;
  });
}

SQLRETURN SQL_API SQLTables(SQLHSTMT StatementHandle, SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                            SQLCHAR* SchemaName, SQLSMALLINT NameLength2, SQLCHAR* TableName,
                            SQLSMALLINT NameLength3, SQLCHAR* TableType, SQLSMALLINT NameLength4) {
  // Each name is converted on its own, so any of them may be null, with its own length or SQL_NTS.
  return tables(StatementHandle, narrow_text(CatalogName, NameLength1), narrow_text(SchemaName, NameLength2),
                narrow_text(TableName, NameLength3), narrow_text(TableType, NameLength4));
}

SQLRETURN SQL_API SQLTablesW(SQLHSTMT hstmt, SQLWCHAR* szCatalogName, SQLSMALLINT cbCatalogName,
                             SQLWCHAR* szSchemaName, SQLSMALLINT cbSchemaName, SQLWCHAR* szTableName,
                             SQLSMALLINT cbTableName, SQLWCHAR* szTableType, SQLSMALLINT cbTableType) {
  return tables(hstmt, wide_text(szCatalogName, cbCatalogName), wide_text(szSchemaName, cbSchemaName),
                wide_text(szTableName, cbTableName), wide_text(szTableType, cbTableType));
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT StatementHandle, SQLCHAR* /*CatalogName*/, SQLSMALLINT /*NameLength1*/,
                             SQLCHAR* /*SchemaName*/, SQLSMALLINT /*NameLength2*/, SQLCHAR* TableName,
                             SQLSMALLINT NameLength3, SQLCHAR* ColumnName, SQLSMALLINT NameLength4) {
  // Catalog and schema are ignored, so a name given there does not narrow the result.
  return columns(StatementHandle, narrow_text(TableName, NameLength3), narrow_text(ColumnName, NameLength4));
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT hstmt, SQLWCHAR* /*szCatalogName*/, SQLSMALLINT /*cbCatalogName*/,
                              SQLWCHAR* /*szSchemaName*/, SQLSMALLINT /*cbSchemaName*/, SQLWCHAR* szTableName,
                              SQLSMALLINT cbTableName, SQLWCHAR* szColumnName, SQLSMALLINT cbColumnName) {
  return columns(hstmt, wide_text(szTableName, cbTableName), wide_text(szColumnName, cbColumnName));
}

// ---- diagnostics ----

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                SQLCHAR* Sqlstate, SQLINTEGER* NativeError, SQLCHAR* MessageText,
                                SQLSMALLINT BufferLength, SQLSMALLINT* TextLength) {
  return get_diag_rec(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength,
                      TextLength, narrow_out);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT fHandleType, SQLHANDLE handle, SQLSMALLINT iRecord,
                                 SQLWCHAR* szSqlState, SQLINTEGER* pfNativeError, SQLWCHAR* szErrorMsg,
                                 SQLSMALLINT cbErrorMsgMax, SQLSMALLINT* pcbErrorMsg) {
  // The message length counts characters here; SQLGetDiagFieldW counts bytes for the same text.
  return get_diag_rec(fHandleType, handle, iRecord, szSqlState, pfNativeError, szErrorMsg, cbErrorMsgMax,
                      pcbErrorMsg, wide_chars);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                  SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                                  SQLSMALLINT* StringLength) {
  return get_diag_field(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength, StringLength,
                        narrow_out);
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT fHandleType, SQLHANDLE handle, SQLSMALLINT iRecord,
                                   SQLSMALLINT fDiagField, SQLPOINTER rgbDiagInfo, SQLSMALLINT cbDiagInfoMax,
                                   SQLSMALLINT* pcbDiagInfo) {
  // wide_bytes matters for the text fields only, as numeric fields are written at their fixed size
  // and ignore the buffer length.
  return get_diag_field(fHandleType, handle, iRecord, fDiagField, rgbDiagInfo, cbDiagInfoMax, pcbDiagInfo,
                        wide_bytes);
}

}  // extern "C"
