// `opendb-cli convert` into a PostgreSQL database through libpq: tables
// created first, each table's rows in one transaction through COPY, then
// its indexes; the foreign keys once every table holds its rows.
#include "cli/postgresql_target.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/schema_sql.h"
#include "cli/server_target.h"
#include "cli/server_url.h"
#include "cli/sql_dialect.h"

namespace cli {
namespace {

// Writes a converted database into PostgreSQL over one libpq connection, which PostgresqlTarget
// owns. AddRow turns cells into COPY text through AppendCopyField and gathers it in buffer_, Send
// hands that to libpq, and CommitRows ends the COPY and reads the server's verdict. BeginRows,
// AddRow and CommitRows run in that order for one table at a time, since table_, row_, buffer_ and
// backlog_ describe just the current one. copying_ and in_transaction_ record what is still open
// on the server, so that RollbackRows knows what to end after a failure.
constexpr SqlDialect kDialect = SqlDialect::kPostgresql;
// COPY data goes to the server in pieces of about this size, without
// waiting for the server while less than kCopyBacklog waits to be sent:
// reading the next rows overlaps the server's work on the last ones.
constexpr size_t kCopyChunk = 64 << 10;
// 8 << 20 is 8388608 bytes, so about 128 pieces of kCopyChunk can be queued before Send waits.
constexpr size_t kCopyBacklog = 8 << 20;
// PostgreSQL cuts longer names (in bytes) short.
constexpr size_t kMaxName = 63;

std::string Q(std::string_view name) { return QuoteIdentifier(kDialect, name); }

// Text in COPY's text format: the delimiter (tab), the line ends and the
// backslash escaped with a backslash.
bool AppendCopyText(std::string_view text, std::string* out, std::string* why) {
  if (text.find('\0') != std::string_view::npos) {
    *why = "the text holds a NUL character, which PostgreSQL text cannot";
    return false;
  }
  // `start` is the first character not yet copied; plain runs are appended whole when an escape or
  // the end is reached. For a, tab, b the escape at i = 1 appends "a" and "\t" as two characters,
  // sets start to 2, and the last append adds "b".
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char e;
    switch (text[i]) {
      case '\\':
        e = '\\';
        break;
      case '\t':
        e = 't';
        break;
      case '\n':
        e = 'n';
        break;
      case '\r':
        e = 'r';
        break;
      default:
        continue;
    }
    out->append(text.substr(start, i - start));
    out->push_back('\\');
    out->push_back(e);
    start = i + 1;
  }
  out->append(text.substr(start));
  return true;
}

// "YYYY-MM-DD HH:MM:SS" as it is; the expanded years as PostgreSQL writes
// them: "+010000-..." as 10000-..., astronomical year -17 as 0018-... BC.
bool AppendTimestamp(const Timestamp& t, std::string* out, std::string* why) {
  std::string_view iso = t.iso;
  // A year without a sign has four digits, so the dash must be at index 4. The size is tested
  // first, which keeps iso[4] in range and also refuses an empty text.
  if (iso.empty() || (iso[0] != '+' && iso[0] != '-')) {
    if (iso.size() < 10 || iso[4] != '-') {
      *why = "the date is out of the range a timestamp holds";
      return false;
    }
    out->append(iso);
    return true;
  }
  // The search starts at 1 to step over the sign, which may itself be a dash.
  size_t dash = iso.find('-', 1);
  int64_t year = 0;
  auto [p, ec] = std::from_chars(iso.data() + 1, iso.data() + dash, year);
  if (dash == std::string_view::npos || ec != std::errc() ||
      p != iso.data() + dash) {
    *why = "the date is out of the range a timestamp holds";
    return false;
  }
  if (iso[0] == '-') year = -year;
  // Astronomical years have a year 0, which is 1 BC, so year y <= 0 is shown as 1 - y: 0 gives 1
  // BC and -17 gives 18 BC. The earliest year let through is -4712, shown as 4713 BC.
  bool bc = year <= 0;
  int64_t shown = bc ? 1 - year : year;
  if (bc && shown > 4713) {
    *why = "the date is before 4713 BC, where PostgreSQL's timestamps begin";
    return false;
  }
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, shown);
  // Pads to four digits: 18 has two, so two zeros go first and make 0018; 10000 has five and gets
  // none.
  for (ptrdiff_t n = r.ptr - digits; n < 4; ++n) out->push_back('0');
  out->append(digits, r.ptr);
  out->append(iso.substr(dash));
  if (bc) out->append(" BC");
  return true;
}

void AppendDouble(double v, std::string* out) {
  if (std::isnan(v)) {
    out->append("NaN");
  } else if (std::isinf(v)) {
    out->append(v < 0 ? "-Infinity" : "Infinity");
  } else {
    char buf[32];
    // Without a precision to_chars writes the shortest text that reads back as the same double,
    // 0.1 as "0.1". That is at most 24 characters, so the buffer holds it.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out->append(buf, r.ptr);
  }
}

// libpq's messages end in a line feed, which is cut off here. The detail is copied into the error,
// so a caller may clear the result it came from right afterwards.
jet::Error ServerError(std::string what, std::string_view detail) {
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) {
    detail.remove_suffix(1);
  }
  return jet::Error(jet::kErrOdbcFailed, what + ": " + std::string(detail));
}

// The name an index of `table` gets: indexes share one namespace per
// schema, so the table's name comes first. Empty, for PostgreSQL to choose
// one, when that would be cut short.
std::string IndexName(const std::string& table, const std::string& index) {
  std::string name = table + "_" + index;
  // The limit counts bytes, not characters: a table name of 40 bytes and an index name of 22 make
  // 63 and are kept, while 23 make 64 and give the empty name.
  return name.size() <= kMaxName ? name : std::string();
}

// Owns the connection from construction on. A method that fails inside a transaction returns with
// in_transaction_ still set and leaves the cleaning up to RollbackRows, which Abort and the
// destructor also call.
class PostgresqlTarget : public ServerTarget {
 public:
  PostgresqlTarget(PGconn* conn, const TargetOptions& options)
      : ServerTarget(options.replace), conn_(conn), schema_(options.schema) {}
  ~PostgresqlTarget() override {
    // Must come before PQfinish, as the rollback still talks to the server over conn_.
    Abort();
    PQfinish(conn_);
  }

  // Session settings: UTF-8 both ways, the schema first in the search
  // path so that every unqualified name (views included) means it.
  jet::Status Prepare() {
    if (PQsetClientEncoding(conn_, "UTF8") != 0) {
      return ServerError("PostgreSQL", PQerrorMessage(conn_));
    }
    // Makes a backslash in a quoted SQL literal an ordinary character, whatever the server's own
    // setting.
    JET_RETURN_IF_ERROR(Exec("SET standard_conforming_strings = on"));
    // Silences the notices that CREATE SCHEMA IF NOT EXISTS and DROP ... CASCADE would otherwise
    // raise.
    JET_RETURN_IF_ERROR(Exec("SET client_min_messages = warning"));
    if (!schema_.empty()) {
      // The schema is made before the search path names it: current_schema(), which Exists
      // compares with, passes over schemas that do not exist. With no schema given, the
      // connection's own search path stays.
      JET_RETURN_IF_ERROR(Exec("CREATE SCHEMA IF NOT EXISTS " + Q(schema_)));
      JET_RETURN_IF_ERROR(Exec("SET search_path TO " + Q(schema_)));
    }
    return jet::Status::Ok();
  }

  SqlDialect Dialect() const override { return kDialect; }

  // Drops and creates run in one transaction, and PostgreSQL can roll both back: when a later
  // table cannot be created, the rollback also restores the tables dropped before it.
  jet::Status CreateTables(const ConvertPlan& plan) override {
    // Asked before BEGIN, so an error here leaves no transaction open.
    JET_ASSIGN_OR_RETURN(std::vector<std::string> existing, Existing(plan));
    JET_RETURN_IF_ERROR(Exec("BEGIN"));
    in_transaction_ = true;
    for (const std::string& name : existing) {
      // CASCADE: the foreign keys and views of the earlier run go with it.
      JET_RETURN_IF_ERROR(Exec("DROP TABLE " + Q(name) + " CASCADE"));
    }
    for (const TablePlan& t : plan.tables) {
      JET_RETURN_IF_ERROR(Exec(ServerTableSql(kDialect, t, ColumnSql),
                               "table '" + t.name + "' could not be created"));
    }
    in_transaction_ = false;
    return Exec("COMMIT");
  }

  jet::Status BeginRows(const TablePlan& table) override {
    // Only the pointer is kept, so the plan must outlive the table's rows, up to CommitRows or
    // RollbackRows.
    table_ = &table;
    row_ = 0;
    buffer_.clear();
    JET_RETURN_IF_ERROR(Exec("BEGIN"));
    in_transaction_ = true;
    std::string sql = "COPY " + Q(table.name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
      if (i) sql += ", ";
      sql += Q(table.columns[i].field.Name());
    }
    sql += ") FROM STDIN";
    // COPY does not accept an empty column list. The harmless query takes its place and is
    // expected to return rows instead of starting a COPY; AddRow then inserts each row by itself.
    if (table.columns.empty()) sql = "SELECT 1";  // rows without columns
    PGresult* r = PQexec(conn_, sql.c_str());
    ExecStatusType status = PQresultStatus(r);
    jet::Status result = jet::Status::Ok();
    if (table.columns.empty() ? status != PGRES_TUPLES_OK
                              : status != PGRES_COPY_IN) {
      result =
          ServerError("table '" + table.name + "'", PQresultErrorMessage(r));
    }
    PQclear(r);
    // Set before the switch to non-blocking mode, so that if the switch fails RollbackRows still
    // ends the COPY the server has already begun.
    copying_ = result.ok() && !table.columns.empty();
    if (copying_ && PQsetnonblocking(conn_, 1) != 0) {
      result = ServerError("table '" + table.name + "'", PQerrorMessage(conn_));
    }
    backlog_ = 0;
    return result;
  }

  jet::Status AddRow(std::span<const Cell> row) override {
    // Counted from 1, as the server counts COPY lines. Line ends inside text are escaped, so a row
    // is exactly one line and both numbers agree.
    ++row_;
    if (row.empty()) {
      // A table of no columns still has its rows.
      return Exec("INSERT INTO " + Q(table_->name) + " DEFAULT VALUES");
    }
    size_t start = buffer_.size();
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) buffer_.push_back('\t');
      std::string why;
      if (!AppendCopyField(row[i], &buffer_, &why)) {
        // Takes the fields already written for this row out again; the complete rows before it
        // stay in the buffer.
        buffer_.resize(start);
        return RowError(row_, table_->columns[i].field.Name() + ": " + why);
      }
    }
    buffer_.push_back('\n');
    if (buffer_.size() >= kCopyChunk) return Send();
    return jet::Status::Ok();
  }

  jet::Status CommitRows() override {
    if (copying_) {
      // Send hands over the last rows, fewer than a full chunk. Drain then empties libpq's queue
      // and returns to blocking mode, which the calls below rely on to finish their sending.
      JET_RETURN_IF_ERROR(Send());
      JET_RETURN_IF_ERROR(Drain());
      // Cleared before the end is sent, so that a failure from here on does not make RollbackRows
      // end the COPY a second time.
      copying_ = false;
      if (PQputCopyEnd(conn_, nullptr) != 1) {
        return ServerError("table '" + table_->name + "'",
                           PQerrorMessage(conn_));
      }
      // Errors in the rows may show up only here, since Send does not read the server's answer to
      // the data.
      JET_RETURN_IF_ERROR(CopyResult());
    }
    // Has to wait until the COPY is over, because the connection takes no other command during
    // one. Being in the same transaction, it sees the new rows.
    JET_RETURN_IF_ERROR(SetCounters(*table_));
    // Cleared before COMMIT is sent: a COMMIT that the server refuses ends the transaction as
    // well, leaving nothing to roll back.
    in_transaction_ = false;
    return Exec("COMMIT");
  }

  // Does just what the two flags call for and clears them, so a second call, or one with nothing
  // open, has no effect. Errors are dropped because the work is being given up anyway.
  void RollbackRows() override {
    if (copying_) {
      copying_ = false;
      buffer_.clear();
      (void)Drain();
      // A message instead of null makes the server fail the COPY on purpose. CopyResult then reads
      // the expected error away, without which the connection would not accept ROLLBACK.
      if (PQputCopyEnd(conn_, "stopped") == 1) (void)CopyResult();
    }
    if (in_transaction_) (void)Exec("ROLLBACK");
    in_transaction_ = false;
  }

  jet::Status CreateView(const ViewPlan& view) override {
    if (replace_) {
      // IF EXISTS covers only a missing name: when the name belongs to a table, the server reports
      // an error and the table stays.
      JET_RETURN_IF_ERROR(Exec("DROP VIEW IF EXISTS " + Q(view.name)));
    }
    return Exec("CREATE VIEW " + Q(view.name) + " AS " + view.select_sql,
                "view '" + view.name + "'");
  }

  // Replaces the whole list in one transaction; if an insert fails, for example because two
  // queries share a name, the rollback brings the earlier table back.
  jet::Status StoreQueries(std::span<const SavedQuery> queries) override {
    if (queries.empty()) return jet::Status::Ok();
    const std::string table = "access_queries";
    JET_ASSIGN_OR_RETURN(std::vector<std::string> existing, Existing({table}));
    const bool exists = !existing.empty();
    JET_RETURN_IF_ERROR(Exec("BEGIN"));
    in_transaction_ = true;
    if (exists) JET_RETURN_IF_ERROR(Exec("DROP TABLE " + Q(table)));
    JET_RETURN_IF_ERROR(Exec("CREATE TABLE " + Q(table) +
                             " (name TEXT PRIMARY KEY, kind TEXT NOT NULL, "
                             "sql TEXT NOT NULL)"));
    for (const SavedQuery& q : queries) {
      // The texts travel as parameters, apart from the SQL, so quotes in a query need no escaping.
      // The pointers stay good during the call because the strings belong to `queries`.
      const char* values[] = {q.name.c_str(), q.kind.c_str(), q.sql.c_str()};
      PGresult* r = PQexecParams(
          conn_, ("INSERT INTO " + Q(table) + " VALUES ($1, $2, $3)").c_str(),
          3, nullptr, values, nullptr, nullptr, 0);
      bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      jet::Status s = ok ? jet::Status::Ok()
                         : jet::Status(ServerError("query '" + q.name + "'",
                                                   PQresultErrorMessage(r)));
      PQclear(r);
      JET_RETURN_IF_ERROR(s);
    }
    in_transaction_ = false;
    return Exec("COMMIT");
  }

  // Nothing is pending here: CreateTables, CommitRows and StoreQueries each commit their own
  // transaction.
  jet::Status Finish() override { return jet::Status::Ok(); }

  void Abort() override { RollbackRows(); }

 private:
  std::string IndexSql(const TablePlan& table,
                       const IndexPlan& i) const override {
    std::string name = IndexName(table.name, i.name);
    std::string sql = i.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    // Without a name the statement reads CREATE INDEX ON ..., which PostgreSQL accepts, choosing a
    // name itself.
    if (!name.empty()) sql += Q(name) + " ";
    return sql + "ON " + Q(table.name) + " (" + IndexColumns(kDialect, i) + ")";
  }

  size_t MaxName() const override { return kMaxName; }

  // The column's line of CREATE TABLE; an AutoNumber an identity column
  // that takes the values given to it.
  static std::string ColumnSql(const ColumnPlan& c) {
    std::string line = Q(c.field.Name()) + " " + SqlType(kDialect, c.field);
    // SetCounters makes the same test and expects a sequence behind just these columns, so the two
    // must change together. An AutoNumber of another type becomes a plain column.
    if (c.autonumber && c.field.Type() == jet::kTypeLong) {
      line += " GENERATED BY DEFAULT AS IDENTITY";
    }
    return line;
  }

  // An AutoNumber's counter goes on from the largest value now in it.
  jet::Status SetCounters(const TablePlan& t) {
    for (const ColumnPlan& c : t.columns) {
      if (!c.autonumber || c.field.Type() != jet::kTypeLong) continue;
      // pg_get_serial_sequence reads its first argument as an SQL identifier, so the table name
      // must be quoted to keep its capitals; the second is taken literally, so the column name
      // must not be.
      std::string qualified = Q(t.name);
      const char* values[] = {qualified.c_str(), c.field.Name().c_str()};
      // With false as its last argument setval makes the number given the very next one handed
      // out: a largest value of 41 sets 42, and an empty table, where MAX is NULL, sets 1.
      std::string sql =
          "SELECT setval(pg_get_serial_sequence($1, $2), "
          "COALESCE(MAX(" +
          Q(c.field.Name()) + "), 0) + 1, false) FROM " + Q(t.name);
      PGresult* r = PQexecParams(conn_, sql.c_str(), 2, nullptr, values,
                                 nullptr, nullptr, 0);
      bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
      jet::Status s = ok ? jet::Status::Ok()
                         : jet::Status(ServerError("table '" + t.name + "'",
                                                   PQresultErrorMessage(r)));
      PQclear(r);
      JET_RETURN_IF_ERROR(s);
    }
    return jet::Status::Ok();
  }

  std::string Where() const override {
    return schema_.empty() ? "the current schema" : "schema '" + schema_ + "'";
  }

  // pg_class lists views, indexes and sequences besides tables, so each of these counts as taking
  // the name. The comparison is exact, capitals included, as it is for quoted names.
  jet::Result<bool> Exists(const std::string& name) override {
    const char* values[] = {name.c_str()};
    PGresult* r = PQexecParams(
        conn_,
        "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
        "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
        "AND c.relname = $1",
        1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      jet::Error e = ServerError("PostgreSQL", PQresultErrorMessage(r));
      PQclear(r);
      return e;
    }
    bool exists = PQntuples(r) > 0;
    PQclear(r);
    return exists;
  }

  jet::Result<int64_t> Count(const std::string& sql) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) {
      jet::Error e = ServerError("PostgreSQL", PQresultErrorMessage(r));
      PQclear(r);
      return e;
    }
    // The value belongs to the result and must be read before PQclear.
    int64_t n = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
    PQclear(r);
    return n;
  }

  // For statements whose rows, if they return some, do not matter. `what` replaces "PostgreSQL" at
  // the head of the error.
  jet::Status Exec(const std::string& sql, const std::string& what = "") {
    PGresult* r = PQexec(conn_, sql.c_str());
    // A null result, which libpq returns when out of memory, reads as PGRES_FATAL_ERROR and so
    // takes the error branch too.
    ExecStatusType status = PQresultStatus(r);
    jet::Status s = jet::Status::Ok();
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      s = ServerError(what.empty() ? "PostgreSQL" : what,
                      PQresultErrorMessage(r));
    }
    PQclear(r);
    return s;
  }

  // Tells errors that come from the data or the tables' design from the rest. The former return Ok
  // with `message` filled, so the caller has to look at both; other errors come back as the
  // status. A unique index over duplicate values fails with 23505, which starts with 23: the
  // status is Ok and `message` holds the server's sentence.
  jet::Status ExecOrDataError(const std::string& sql,
                              std::string* message) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    jet::Status s = jet::Status::Ok();
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
      const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
      // Class 23: integrity constraints; 42830: no unique key to refer to;
      // 42804: the two sides' types differ; 54000: a key too long.
      std::string_view code = state != nullptr ? state : "";
      if (code.starts_with("23") || code == "42830" || code == "42804" ||
          code == "54000") {
        *message = primary != nullptr ? primary : code;
      } else {
        s = ServerError("PostgreSQL", PQresultErrorMessage(r));
      }
    }
    // `code` and `primary` point into the result, so it is cleared only after their last use.
    PQclear(r);
    return s;
  }

  // Queues the buffer and sends what the socket takes now; waits for the
  // server only once kCopyBacklog is queued.
  jet::Status Send() {
    if (buffer_.empty()) return jet::Status::Ok();
    if (PQputCopyData(conn_, buffer_.data(),
                      static_cast<int>(buffer_.size())) != 1) {
      return ServerError("table '" + table_->name + "'", PQerrorMessage(conn_));
    }
    backlog_ += buffer_.size();
    // libpq has copied the bytes into its own queue by now, so the buffer can be used again even
    // if nothing has left yet.
    buffer_.clear();
    int flushed = PQflush(conn_);
    if (flushed < 0) {
      return ServerError("table '" + table_->name + "'", PQerrorMessage(conn_));
    }
    // PQflush gives 0 when the queue is empty and 1 when some of it still waits. In the latter
    // case backlog_ keeps its full count, including bytes already gone, so it is an upper bound.
    if (flushed == 0) backlog_ = 0;
    if (backlog_ < kCopyBacklog) return jet::Status::Ok();
    JET_RETURN_IF_ERROR(Drain());
    // Drain has left blocking mode on; the COPY goes on, so non-blocking mode is set again for the
    // next pieces.
    PQsetnonblocking(conn_, 1);
    return jet::Status::Ok();
  }

  // Sends everything queued, waiting for the socket (and reading what the
  // server says meanwhile, as libpq asks), then leaves non-blocking mode.
  jet::Status Drain() {
    int flushed;
    while ((flushed = PQflush(conn_)) == 1) {
      // Waiting for input as well avoids a deadlock: a server stuck writing a message that nobody
      // reads would stop taking the data.
      pollfd p{PQsocket(conn_), POLLIN | POLLOUT, 0};
      // After an interrupting signal revents is still 0, so the loop simply tries again. Other
      // poll failures leave with flushed at 1, which is reported as an error below.
      if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
      if ((p.revents & POLLIN) != 0 && PQconsumeInput(conn_) == 0) {
        flushed = -1;
        break;
      }
    }
    backlog_ = 0;
    // Done on failure too, so that the commands sent afterwards, such as ROLLBACK, wait for
    // completion as usual.
    PQsetnonblocking(conn_, 0);
    if (flushed != 0) {
      return ServerError("table '" + table_->name + "'", PQerrorMessage(conn_));
    }
    return jet::Status::Ok();
  }

  // The end of COPY: the server names the line (the row) it stopped at.
  jet::Status CopyResult() {
    jet::Status s = jet::Status::Ok();
    // Results must be read until null before the connection accepts another command, so the loop
    // goes on after an error; only the first error is kept.
    while (PGresult* r = PQgetResult(conn_)) {
      if (s.ok() && PQresultStatus(r) != PGRES_COMMAND_OK) {
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        const char* context = PQresultErrorField(r, PG_DIAG_CONTEXT);
        std::string message =
            primary != nullptr ? primary : PQresultErrorMessage(r);
        int64_t line = 0;
        if (context != nullptr) {
          if (const char* at = std::strstr(context, ", line ")) {
            line = std::strtoll(at + 7, nullptr, 10);
          }
        }
        s = line > 0 ? RowError(line, message)
                     : ServerError("table '" + table_->name + "'", message);
      }
      PQclear(r);
    }
    return s;
  }

  jet::Error RowError(int64_t row, const std::string& why) const {
    return jet::Error(jet::kErrOdbcFailed, "table '" + table_->name +
                                               "', row " + std::to_string(row) +
                                               ": " + why);
  }

  // Owned; closed in the destructor.
  PGconn* conn_;
  std::string schema_;
  // Borrowed from the caller by BeginRows; null until then, so methods that name the table in
  // errors need BeginRows first.
  const TablePlan* table_ = nullptr;
  int64_t row_ = 0;
  // COPY text not yet handed to libpq; between calls to AddRow it holds whole rows only.
  std::string buffer_;
  size_t backlog_ = 0;  // bytes queued since all was last sent
  // True while a COPY is open that has not been told to end.
  bool copying_ = false;
  // True from a successful BEGIN until COMMIT or ROLLBACK is sent.
  bool in_transaction_ = false;
};

}  // namespace

bool AppendCopyField(const Cell& cell, std::string* out, std::string* why) {
  struct Visitor {
    std::string* out;
    std::string* why;
    bool operator()(std::monostate) const {
      // The bare \N means NULL. A text of those two characters cannot be mistaken for it, since
      // AppendCopyText doubles its backslash.
      out->append("\\N");
      return true;
    }
    bool operator()(int64_t v) const {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v);
      out->append(buf, r.ptr);
      return true;
    }
    bool operator()(double v) const {
      AppendDouble(v, out);
      return true;
    }
    bool operator()(bool v) const {
      out->push_back(v ? 't' : 'f');
      return true;
    }
    bool operator()(std::string_view v) const {
      return AppendCopyText(v, out, why);
    }
    bool operator()(const Blob& b) const {
      static constexpr char kHex[] = "0123456789abcdef";
      // Writes two backslashes and an x. COPY's unescaping removes one backslash, and bytea then
      // reads \x and hex: the bytes 79 and 10 are sent as \\x4f0a.
      out->append("\\\\x");
      for (uint8_t byte : b.bytes) {
        out->push_back(kHex[byte >> 4]);
        out->push_back(kHex[byte & 15]);
      }
      return true;
    }
    bool operator()(const DecimalText& d) const {
      out->append(d.digits);
      return true;
    }
    bool operator()(const Timestamp& t) const {
      return AppendTimestamp(t, out, why);
    }
  };
  size_t size = out->size();
  bool ok = std::visit(Visitor{out, why}, cell);
  // Keeps the promise that `out` is unchanged on failure, wherever in the cell a conversion gives
  // up.
  if (!ok) out->resize(size);
  return ok;
}

jet::Result<std::unique_ptr<ConvertTarget>> OpenPostgresqlTarget(
    std::string_view url, const TargetOptions& options) {
  // A string_view need not end in a NUL, which libpq's C functions require.
  const std::string conninfo(url);
  char* parse_error = nullptr;
  // Parsed only as a check, so that a malformed URL gets kErrCannotOpen and a failed connection
  // kErrOdbcFailed. The parsed options are freed unused.
  PQconninfoOption* parsed = PQconninfoParse(conninfo.c_str(), &parse_error);
  if (parsed == nullptr) {
    std::string why = parse_error != nullptr ? parse_error : "out of memory";
    PQfreemem(parse_error);
    return jet::Error(
        jet::kErrCannotOpen,
        HidePassword("the PostgreSQL URL could not be read: " + why, url));
  }
  PQconninfoFree(parsed);
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    // Copied before PQfinish frees the message. PQfinish is needed even for a connection that
    // failed, and accepts null.
    std::string why = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    PQfinish(conn);
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) {
      why.pop_back();
    }
    return jet::Error(
        jet::kErrOdbcFailed,
        HidePassword("could not connect to PostgreSQL: " + why, url));
  }
  // From here the target owns the connection: if Prepare fails, the target's destructor closes it.
  auto target = std::make_unique<PostgresqlTarget>(conn, options);
  JET_RETURN_IF_ERROR(target->Prepare());
  return std::unique_ptr<ConvertTarget>(std::move(target));
}

}  // namespace cli
