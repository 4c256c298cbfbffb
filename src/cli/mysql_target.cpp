// `opendb-cli convert` into a MySQL or MariaDB database through MariaDB's
// client library: tables created first, each table's rows in one
// transaction as prepared multi-row INSERTs with bound values, then its
// indexes; the foreign keys once every table holds its rows.
#include "cli/mysql_target.h"

#include <mysql.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/server_target.h"
#include "cli/server_url.h"
#include "cli/sql_dialect.h"

namespace cli {
namespace {

// Turns planned tables and rows into SQL on one open connection, which the target owns and closes.
// After CreateTables, each table goes through BeginRows, which opens a transaction, AddRow, which
// copies cells into cells_ and arena_, and CommitRows or RollbackRows, which ends it. Flush sends
// the pending batch through a prepared statement cached by row count. These calls share table_,
// the row counters and the batch, so tables load one at a time and in that order. The private
// overrides give the base class its existence checks, counts and index statements on the same
// connection.
constexpr SqlDialect kDialect = SqlDialect::kMysql;
// A prepared statement takes at most 65,535 parameters; batches stay
// below that and below a few megabytes, well under the server's default
// max_allowed_packet (16 MB).
constexpr size_t kMaxParameters = 65535;
constexpr size_t kMaxBatchRows = 1000;
constexpr size_t kMaxBatchBytes = 4 << 20;
// Longer names of indexes and constraints are refused.
constexpr size_t kMaxName = 64;
// InnoDB's limit on the declared size of a row, in bytes.
constexpr size_t kMaxRowBytes = 65535;

std::string Q(std::string_view name) { return QuoteIdentifier(kDialect, name); }

// The text is the connection's latest error, so this has to run before another call on `db`
// replaces it. Failures of a prepared statement are read with mysql_stmt_error instead.
jet::Error ServerError(const std::string& what, MYSQL* db) {
  return jet::Error(jet::kErrOdbcFailed, what + ": " + mysql_error(db));
}

// Server errors that the data, not the server, caused: duplicate keys,
// rows a foreign key does not hold, keys the server cannot index.
bool IsDataError(unsigned code) {
  switch (code) {
    case 1005:  // can't create table (a foreign key incorrectly formed)
    case 1062:  // duplicate entry
    case 1071:  // key too long
    case 1170:  // BLOB/TEXT column in a key without a length
    case 1215:  // cannot add foreign key constraint
    case 1452:  // a child row names no parent
    case 1822:  // missing index for the constraint
      return true;
    default:
      return false;
  }
}

// One value waiting for its batch, its bytes in the batch's arena.
struct PendingCell {
  // Decides which fields count: MYSQL_TYPE_LONGLONG reads `integer`, MYSQL_TYPE_DOUBLE reads
  // `real`, MYSQL_TYPE_NULL reads none, and the others read `offset` and `length`.
  enum_field_types type;
  int64_t integer = 0;
  double real = 0;
  // An offset and not a pointer, because the arena may move while later cells are appended. Flush
  // turns it into an address once the batch is complete.
  size_t offset = 0;
  size_t length = 0;
};

class MysqlTarget : public ServerTarget {
 public:
  MysqlTarget(MYSQL* db, bool replace, std::string database)
      : ServerTarget(replace), db_(db), database_(std::move(database)) {}
  // The order matters: the rollback and the closing of statements both need the connection, so
  // mysql_close comes last.
  ~MysqlTarget() override {
    Abort();
    CloseStatements();
    mysql_close(db_);
  }

  // Session settings: no value silently cut or changed (strict mode), a
  // 0 in an AutoNumber kept as 0, no other engine put in InnoDB's place.
  jet::Status Prepare() {
    return Exec(
        "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,"
        "NO_ENGINE_SUBSTITUTION,ERROR_FOR_DIVISION_BY_ZERO'");
  }

  SqlDialect Dialect() const override { return kDialect; }

  jet::Status CreateTables(const ConvertPlan& plan) override {
    JET_ASSIGN_OR_RETURN(std::vector<std::string> existing, Existing(plan));
    // Tables of an earlier run may refer to each other.
    JET_RETURN_IF_ERROR(Exec("SET SESSION foreign_key_checks = 0"));
    // With the checks off, the tables can be dropped in the order listed, even when one that stays
    // for the moment still refers to another.
    for (const std::string& name : existing) {
      JET_RETURN_IF_ERROR(Exec("DROP TABLE " + Q(name)));
    }
    // The checks have to be back on before foreign keys are added: with them off, MySQL accepts a
    // new key without testing the rows already in the table.
    JET_RETURN_IF_ERROR(Exec("SET SESSION foreign_key_checks = 1"));
    for (const TablePlan& t : plan.tables) {
      // The decision is made for the whole table, with 1,024 bytes kept in reserve, so the bound
      // is 64,511. Text columns of 255 characters count 1,022 bytes each: 63 of them make 64,386
      // and stay VARCHAR, 64 make 65,408 and become TEXT.
      bool narrow = DeclaredRowBytes(t) <= kMaxRowBytes - 1024;
      auto column = [&](const ColumnPlan& c) {
        return ColumnSql(t, c, narrow);
      };
      JET_RETURN_IF_ERROR(
          Exec(ServerTableSql(kDialect, t, column,
                              " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"),
               "table '" + t.name + "' could not be created"));
    }
    return jet::Status::Ok();
  }

  // Keeps a pointer to `table`, not a copy, so the plan has to live until the rows are committed
  // or rolled back. Row numbers start again at 1 for the messages.
  jet::Status BeginRows(const TablePlan& table) override {
    table_ = &table;
    row_ = 0;
    first_pending_row_ = 1;
    ClearBatch();
    size_t columns = table.columns.empty() ? 1 : table.columns.size();
    // Each cell takes one parameter, so wide tables get smaller batches: 10 columns allow 6,553
    // rows and are cut to 1,000, while 100 columns allow 655. A table without columns counts as
    // one column to avoid dividing by zero.
    batch_rows_ =
        std::max<size_t>(1, std::min(kMaxBatchRows, kMaxParameters / columns));
    JET_RETURN_IF_ERROR(Exec("START TRANSACTION"));
    in_transaction_ = true;
    return jet::Status::Ok();
  }

  jet::Status AddRow(std::span<const Cell> row) override {
    ++row_;
    // A row without cells has nothing to bind, so it is inserted at once with empty lists and
    // never enters the batch.
    if (row.empty()) {
      return Exec("INSERT INTO " + Q(table_->name) + " () VALUES ()",
                  RowsText(row_, row_));
    }
    size_t cells = cells_.size();
    size_t bytes = arena_.size();
    for (size_t i = 0; i < row.size(); ++i) {
      std::string why;
      if (!Add(row[i], &why)) {
        // Takes back the cells of this row that were already added. The batch then holds whole
        // rows only, and its cells still line up with the placeholders.
        cells_.resize(cells);
        arena_.resize(bytes);
        return jet::Error(jet::kErrOdbcFailed,
                          RowsText(row_, row_) + ": " +
                              table_->columns[i].field.Name() + ": " + why);
      }
    }
    ++pending_rows_;
    // Checked after a whole row, so a batch can pass the 4,194,304 bytes by as much as its last
    // row. A single very large row is sent whole, not split.
    if (pending_rows_ >= batch_rows_ || arena_.size() >= kMaxBatchBytes) {
      return Flush();
    }
    return jet::Status::Ok();
  }

  // Sends the last, partly filled batch before the COMMIT. If that fails, in_transaction_ is still
  // true, so a following RollbackRows does send the ROLLBACK.
  jet::Status CommitRows() override {
    JET_RETURN_IF_ERROR(Flush());
    CloseStatements();
    in_transaction_ = false;
    return Exec("COMMIT", "table '" + table_->name + "'");
  }

  // Drops the unsent rows and undoes those sent since BeginRows. The result of ROLLBACK is ignored
  // because this also runs from the destructor, which has nobody to report to. A second call sends
  // nothing.
  void RollbackRows() override {
    ClearBatch();
    CloseStatements();
    if (in_transaction_) (void)Exec("ROLLBACK");
    in_transaction_ = false;
  }

  jet::Status CreateView(const ViewPlan& view) override {
    // OR REPLACE swaps an existing view in one statement, so no separate DROP is needed. Without
    // `replace_`, a view of the same name makes the server refuse.
    std::string create = replace_ ? "CREATE OR REPLACE VIEW " : "CREATE VIEW ";
    return Exec(create + Q(view.name) + " AS " + view.select_sql,
                "view '" + view.name + "'");
  }

  jet::Status StoreQueries(std::span<const SavedQuery> queries) override {
    if (queries.empty()) return jet::Status::Ok();
    const std::string table = "access_queries";
    JET_ASSIGN_OR_RETURN(std::vector<std::string> existing, Existing({table}));
    const bool exists = !existing.empty();
    if (exists) JET_RETURN_IF_ERROR(Exec("DROP TABLE " + Q(table)));
    // The column name `sql` is quoted with backticks here and in the INSERT because SQL is a
    // reserved word in MySQL.
    JET_RETURN_IF_ERROR(
        Exec("CREATE TABLE " + Q(table) +
             " (name VARCHAR(64) PRIMARY KEY, kind VARCHAR(32) NOT NULL, "
             "`sql` LONGTEXT NOT NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    const std::string sql =
        "INSERT INTO " + Q(table) + " (name, kind, `sql`) VALUES (?, ?, ?)";
    MYSQL_STMT* st = mysql_stmt_init(db_);
    if (st == nullptr) return ServerError("MySQL", db_);
    jet::Status s = jet::Status::Ok();
    if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) {
      s = jet::Error(jet::kErrOdbcFailed,
                     std::string("MySQL: ") + mysql_stmt_error(st));
    }
    // A failed prepare leaves `s` in error, so the loop is skipped and control still reaches
    // mysql_stmt_close. The first query that fails ends the loop in the same way.
    for (size_t i = 0; s.ok() && i < queries.size(); ++i) {
      const SavedQuery& q = queries[i];
      MYSQL_BIND binds[3];
      // Zeroed fields have a meaning to the library: no is_null pointer means the value is not
      // NULL, and no length pointer makes it take buffer_length as the value's length. The buffers
      // point straight into `q`, which outlives the execute.
      std::memset(binds, 0, sizeof binds);
      const std::string* texts[] = {&q.name, &q.kind, &q.sql};
      for (int c = 0; c < 3; ++c) {
        binds[c].buffer_type = MYSQL_TYPE_STRING;
        binds[c].buffer = const_cast<char*>(texts[c]->data());
        binds[c].buffer_length = static_cast<unsigned long>(texts[c]->size());
      }
      if (mysql_stmt_bind_param(st, binds) != 0 ||
          mysql_stmt_execute(st) != 0) {
        s = jet::Error(jet::kErrOdbcFailed,
                       "query '" + q.name + "': " + mysql_stmt_error(st));
      }
    }
    mysql_stmt_close(st);
    return s;
  }

  // Nothing is left to complete: CommitRows has ended each table's transaction, and MySQL commits
  // statements such as CREATE TABLE by itself.
  jet::Status Finish() override { return jet::Status::Ok(); }

  void Abort() override { RollbackRows(); }

 private:
  std::string IndexSql(const TablePlan& table,
                       const IndexPlan& i) const override {
    std::string sql = "ALTER TABLE " + Q(table.name) +
                      (i.unique ? " ADD UNIQUE INDEX " : " ADD INDEX ");
    // A name over the limit is left out, and the server then picks one for the index.
    if (i.name.size() <= kMaxName) sql += Q(i.name) + " ";
    return sql + "(" + IndexColumns(kDialect, i) + ")";
  }

  size_t MaxName() const override { return kMaxName; }

  // What InnoDB counts against its row size for the VARCHAR and VARBINARY
  // columns: up to four bytes a character in utf8mb4.
  static size_t DeclaredRowBytes(const TablePlan& t) {
    size_t total = 0;
    for (const ColumnPlan& c : t.columns) {
      // A size of 0 or less, or above 255, is counted as 255. The 2 added below stands for the
      // length stored with a variable-length value, so a text column of 50 counts 50 * 4 + 2 =
      // 202.
      size_t size = c.field.Size() > 0 && c.field.Size() <= 255
                        ? static_cast<size_t>(c.field.Size())
                        : 255;
      if (c.field.Type() == jet::kTypeText) total += size * 4 + 2;
      if (c.field.Type() == jet::kTypeBinary) total += size + 2;
      if (c.field.Type() != jet::kTypeText &&
          c.field.Type() != jet::kTypeBinary) {
        // A flat figure for columns of other types, whatever their real width.
        total += 16;
      }
    }
    return total;
  }

  // The column's name and type. A table whose VARCHARs would pass InnoDB's
  // row size gets TEXT and BLOB instead, which are kept off the row. An
  // AutoNumber counts on (AUTO_INCREMENT) where MySQL allows one: first in
  // the primary key.
  static std::string ColumnSql(const TablePlan& t, const ColumnPlan& c,
                               bool narrow) {
    std::string type = SqlType(kDialect, c.field);
    if (!narrow && c.field.Type() == jet::kTypeText) type = "TEXT";
    if (!narrow && c.field.Type() == jet::kTypeBinary) type = "BLOB";
    std::string line = Q(c.field.Name()) + " " + type;
    // MySQL wants an AUTO_INCREMENT column to lead a key. An AutoNumber that is not a Long, or not
    // first in the primary key, becomes a plain column and still receives its stored values.
    if (c.autonumber && c.field.Type() == jet::kTypeLong &&
        !t.primary_key.empty() && t.primary_key.front() == c.field.Name()) {
      line += " AUTO_INCREMENT";
    }
    return line;
  }

  // Turns one cell into a PendingCell at the end of the batch. Text and binary data are copied
  // into the arena, so the caller's buffers need not outlast AddRow. On false, `why` holds the
  // reason and nothing was appended.
  bool Add(const Cell& cell, std::string* why) {
    PendingCell p;
    auto bytes = [&](enum_field_types type, const void* data, size_t n) {
      p.type = type;
      p.offset = arena_.size();
      p.length = n;
      arena_.append(static_cast<const char*>(data), n);
    };
    if (std::holds_alternative<std::monostate>(cell)) {
      p.type = MYSQL_TYPE_NULL;
    } else if (const int64_t* i = std::get_if<int64_t>(&cell)) {
      p.type = MYSQL_TYPE_LONGLONG;
      p.integer = *i;
    } else if (const bool* b = std::get_if<bool>(&cell)) {
      p.type = MYSQL_TYPE_LONGLONG;
      p.integer = *b ? 1 : 0;
    } else if (const double* d = std::get_if<double>(&cell)) {
      // Refused here, before anything is sent, so the error can name the exact row and column
      // instead of a batch.
      if (!std::isfinite(*d)) {
        *why = "MySQL's floating-point columns cannot hold NaN or infinity";
        return false;
      }
      p.type = MYSQL_TYPE_DOUBLE;
      p.real = *d;
    } else if (const auto* s = std::get_if<std::string_view>(&cell)) {
      bytes(MYSQL_TYPE_STRING, s->data(), s->size());
    } else if (const Blob* blob = std::get_if<Blob>(&cell)) {
      bytes(MYSQL_TYPE_BLOB, blob->bytes.data(), blob->bytes.size());
    } else if (const DecimalText* n = std::get_if<DecimalText>(&cell)) {
      // The digits travel as text, so a decimal does not pass through a double and lose precision.
      bytes(MYSQL_TYPE_NEWDECIMAL, n->digits.data(), n->digits.size());
    } else if (const Timestamp* t = std::get_if<Timestamp>(&cell)) {
      // A leading sign marks a year in expanded form, such as "+010000-01-01", which DATETIME
      // cannot take.
      if (t->iso.empty() || t->iso[0] == '+' || t->iso[0] == '-') {
        *why = "MySQL's DATETIME holds the years 0001-9999 only";
        return false;
      }
      bytes(MYSQL_TYPE_STRING, t->iso.data(), t->iso.size());
    }
    cells_.push_back(p);
    return true;
  }

  void ClearBatch() {
    cells_.clear();
    arena_.clear();
    pending_rows_ = 0;
  }

  // The statement for `rows` rows of the table, prepared once per count.
  jet::Result<MYSQL_STMT*> Statement(size_t rows) {
    MYSQL_STMT*& cached = statements_[rows];
    if (cached != nullptr) return cached;
    std::string one = "(";
    for (size_t i = 0; i < table_->columns.size(); ++i) one += i ? ",?" : "?";
    one += ")";
    std::string sql = "INSERT INTO " + Q(table_->name) + " (";
    for (size_t i = 0; i < table_->columns.size(); ++i) {
      if (i) sql += ", ";
      sql += Q(table_->columns[i].field.Name());
    }
    sql += ") VALUES ";
    sql.reserve(sql.size() + rows * (one.size() + 1));
    // One group of placeholders per row, in the order AddRow stored the cells: two columns and
    // three rows give (?,?),(?,?),(?,?).
    for (size_t r = 0; r < rows; ++r) {
      if (r) sql += ",";
      sql += one;
    }
    MYSQL_STMT* st = mysql_stmt_init(db_);
    if (st == nullptr) return ServerError("table '" + table_->name + "'", db_);
    if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) {
      jet::Error e(jet::kErrOdbcFailed,
                   "table '" + table_->name + "': " + mysql_stmt_error(st));
      mysql_stmt_close(st);
      return e;
    }
    cached = st;
    return st;
  }

  jet::Status Flush() {
    if (pending_rows_ == 0) return jet::Status::Ok();
    JET_ASSIGN_OR_RETURN(MYSQL_STMT * st, Statement(pending_rows_));
    // The binds point into cells_ and arena_, so neither may change until the statement has been
    // executed. ClearBatch therefore comes after it.
    std::vector<MYSQL_BIND> binds(cells_.size());
    for (size_t i = 0; i < cells_.size(); ++i) {
      PendingCell& c = cells_[i];
      MYSQL_BIND& b = binds[i];
      std::memset(&b, 0, sizeof b);
      b.buffer_type = c.type;
      if (c.type == MYSQL_TYPE_LONGLONG) {
        b.buffer = &c.integer;
      } else if (c.type == MYSQL_TYPE_DOUBLE) {
        b.buffer = &c.real;
      } else if (c.type != MYSQL_TYPE_NULL) {
        b.buffer = arena_.data() + c.offset;
        b.buffer_length = static_cast<unsigned long>(c.length);
      }
    }
    int64_t first = first_pending_row_;
    // Both ends are included: with first 1001 and 1,000 pending rows, last is 2000.
    int64_t last = first + static_cast<int64_t>(pending_rows_) - 1;
    jet::Status s = jet::Status::Ok();
    if (mysql_stmt_bind_param(st, binds.data()) != 0 ||
        mysql_stmt_execute(st) != 0) {
      s = jet::Error(jet::kErrOdbcFailed,
                     BatchError(mysql_stmt_error(st), first, last));
    }
    // The batch is dropped and the counter moves on even after a failure, so the same rows are not
    // sent twice. The error in `s` is what tells the caller.
    first_pending_row_ = last + 1;
    ClearBatch();
    return s;
  }

  // The server's message for a batch: where it names "at row N" of the
  // statement, the table's row; otherwise the batch's range of rows.
  std::string BatchError(std::string message, int64_t first,
                         int64_t last) const {
    // The last match is used because a duplicate value quoted earlier in the message could contain
    // the same words.
    size_t at = message.rfind(" at row ");
    if (at != std::string::npos) {
      int64_t n = std::strtoll(message.c_str() + at + 8, nullptr, 10);
      // The server counts from 1 within the statement: in a batch of rows 1001-2000, "at row 5"
      // becomes row 1005. A number outside the batch is not trusted, and the whole range is named
      // instead.
      if (n >= 1 && n <= last - first + 1) {
        message.resize(at);
        return RowsText(first + n - 1, first + n - 1) + ": " + message;
      }
    }
    return RowsText(first, last) + ": " + message;
  }

  std::string RowsText(int64_t first, int64_t last) const {
    std::string out = "table '" + table_->name + "', ";
    if (first == last) return out + "row " + std::to_string(first);
    return out + "rows " + std::to_string(first) + "-" + std::to_string(last);
  }

  std::string Where() const override { return "database '" + database_ + "'"; }

  jet::Result<bool> Exists(const std::string& name) override {
    MYSQL_STMT* st = mysql_stmt_init(db_);
    if (st == nullptr) return ServerError("MySQL", db_);
    // The name is bound as a value, so it needs no quoting, and DATABASE() limits the search to
    // the database of this connection.
    const std::string sql =
        "SELECT COUNT(*) FROM information_schema.tables "
        "WHERE table_schema = DATABASE() AND table_name = ?";
    MYSQL_BIND param;
    std::memset(&param, 0, sizeof param);
    param.buffer_type = MYSQL_TYPE_STRING;
    param.buffer = const_cast<char*>(name.data());
    param.buffer_length = static_cast<unsigned long>(name.size());
    long long count = 0;
    MYSQL_BIND result;
    std::memset(&result, 0, sizeof result);
    result.buffer_type = MYSQL_TYPE_LONGLONG;
    result.buffer = &count;
    // The steps stop at the first failure. COUNT(*) yields exactly one row, so a single fetch is
    // enough, and anything but 0 from it is an error.
    bool ok =
        mysql_stmt_prepare(st, sql.data(), sql.size()) == 0 &&
        mysql_stmt_bind_param(st, &param) == 0 && mysql_stmt_execute(st) == 0 &&
        mysql_stmt_bind_result(st, &result) == 0 && mysql_stmt_fetch(st) == 0;
    // Built before the statement is closed, since the error text belongs to the statement.
    jet::Result<bool> out =
        ok ? jet::Result<bool>(count > 0)
           : jet::Result<bool>(
                 jet::Error(jet::kErrOdbcFailed,
                            std::string("MySQL: ") + mysql_stmt_error(st)));
    mysql_stmt_close(st);
    return out;
  }

  jet::Result<int64_t> Count(const std::string& sql) override {
    if (mysql_real_query(db_, sql.data(), sql.size()) != 0) {
      return ServerError("MySQL", db_);
    }
    // Fetches the complete result, which leaves the connection free for the next command once it
    // is released.
    MYSQL_RES* res = mysql_store_result(db_);
    if (res == nullptr) return ServerError("MySQL", db_);
    MYSQL_ROW row = mysql_fetch_row(res);
    // No row, or a NULL in the first column, counts as 0.
    int64_t n = row != nullptr && row[0] != nullptr
                    ? std::strtoll(row[0], nullptr, 10)
                    : 0;
    mysql_free_result(res);
    return n;
  }

  // For statements that return no rows: a result set would stay unread and block the next command
  // on the connection. `what` replaces "MySQL" at the front of the error.
  jet::Status Exec(const std::string& sql, const std::string& what = "") {
    if (mysql_real_query(db_, sql.data(), sql.size()) != 0) {
      return ServerError(what.empty() ? "MySQL" : what, db_);
    }
    return jet::Status::Ok();
  }

  // Ok covers two outcomes: the statement worked and `message` is untouched, or the data prevented
  // it and `message` holds the server's text. Other failures come back as errors.
  jet::Status ExecOrDataError(const std::string& sql,
                              std::string* message) override {
    if (mysql_real_query(db_, sql.data(), sql.size()) == 0) {
      return jet::Status::Ok();
    }
    if (!IsDataError(mysql_errno(db_))) return ServerError("MySQL", db_);
    *message = mysql_error(db_);
    return jet::Status::Ok();
  }

  void CloseStatements() {
    for (auto& [key, st] : statements_) mysql_stmt_close(st);
    // Emptying the map keeps the destructor, which closes statements again after Abort, from
    // closing a handle twice.
    statements_.clear();
  }

  MYSQL* db_;
  std::string database_;
  const TablePlan* table_ = nullptr;
  int64_t row_ = 0;
  // Number of the first row in the pending batch, from which Flush works out the range for its
  // messages.
  int64_t first_pending_row_ = 1;
  size_t batch_rows_ = 1;
  size_t pending_rows_ = 0;
  std::vector<PendingCell> cells_;
  std::string arena_;
  std::map<size_t, MYSQL_STMT*> statements_;  // by row count
  bool in_transaction_ = false;
};

}  // namespace

jet::Result<std::unique_ptr<ConvertTarget>> OpenMysqlTarget(
    std::string_view url, const TargetOptions& options) {
  if (!options.schema.empty()) {
    return jet::Error(jet::kErrUnsupported,
                      "--schema is for PostgreSQL; a MySQL URL names the "
                      "database the tables go into");
  }
  // Parsed before mysql_init, so a bad URL returns with no handle to release.
  JET_ASSIGN_OR_RETURN(MysqlUrl parts, ParseMysqlUrl(url));
  MYSQL* db = mysql_init(nullptr);
  if (db == nullptr) return jet::Error(jet::kErrOdbcFailed, "out of memory");
  // The [client] groups of the option files fill in what the URL leaves
  // out; files on the server are never read on its behalf.
  mysql_optionsv(db, MYSQL_READ_DEFAULT_GROUP, "client");
  // Options only take effect on an initialised handle that is not yet connected. This one makes
  // the session's text match the character set of the created tables.
  mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int no_local_files = 0;
  mysql_optionsv(db, MYSQL_OPT_LOCAL_INFILE, &no_local_files);
  // The URL's password comes first, then MYSQL_PWD. If neither is set, the null pointer leaves the
  // choice to the option files.
  const char* password = nullptr;
  if (parts.password) {
    password = parts.password->c_str();
  } else if (const char* env = std::getenv("MYSQL_PWD")) {
    password = env;
  }
  // The library uses a Unix socket only for a local host, so a socket in the URL sets "localhost"
  // whatever host is given.
  const char* host = !parts.socket.empty() ? "localhost"
                     : parts.host.empty()  ? nullptr
                                           : parts.host.c_str();
  if (mysql_real_connect(db, host,
                         parts.user.empty() ? nullptr : parts.user.c_str(),
                         password, parts.database.c_str(), parts.port,
                         parts.socket.empty() ? nullptr : parts.socket.c_str(),
                         0) == nullptr) {
    // Copied first because mysql_close frees the handle that holds the message.
    std::string why = mysql_error(db);
    mysql_close(db);
    return jet::Error(jet::kErrOdbcFailed,
                      HidePassword("could not connect to MySQL: " + why, url));
  }
  // From here the target owns the connection, so a failing Prepare closes it through the
  // destructor.
  auto target =
      std::make_unique<MysqlTarget>(db, options.replace, parts.database);
  JET_RETURN_IF_ERROR(target->Prepare());
  return std::unique_ptr<ConvertTarget>(std::move(target));
}

}  // namespace cli
