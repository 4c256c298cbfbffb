// `opendb-cli convert` into a new SQLite file: written under a temporary
// name beside OUT and renamed to OUT only once complete.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/convert_target.h"
#include "cli/schema_sql.h"
#include "cli/sql_dialect.h"

namespace cli {
namespace {

// Loads a converted Access database into SQLite through a temporary file that takes its final name
// in the last step. OpenSqliteTarget makes that file, registers it for removal on a signal and
// hands the open handle to a SqliteTarget. Foreign keys are declared along with the tables but not
// enforced while rows load; they are checked by query afterwards, and a table whose data breaks
// one is rebuilt without it. Finish closes, syncs and renames the file, while Abort, which the
// destructor also runs, removes it if it has not been renamed.
constexpr SqlDialect kDialect = SqlDialect::kSqlite;

std::string Q(std::string_view name) { return QuoteIdentifier(kDialect, name); }

std::string QuotedList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ", ";
    out += Q(n);
  }
  return out;
}

// The text belongs to the latest call on the handle, so build the error before using `db` again. A
// failed open can leave no handle at all, hence the null case.
jet::Error SqliteError(const std::string& what, sqlite3* db) {
  return jet::Error(jet::kErrDiskIo,
                    what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "?"));
}

// The temporary file a signal removes: the run stops without leaving a half
// database behind. Only what is async-signal-safe happens in the handler.
char g_temp_path[PATH_MAX];
// Tells the handler whether g_temp_path names a file to remove. There is one buffer for the
// process, so one temporary file can be guarded at a time.
volatile sig_atomic_t g_temp_set = 0;

// After the unlink the default action is restored and the signal raised again, so the process
// still ends by that signal and its parent sees so. The signal is blocked while its handler runs,
// so the raised one takes effect on return.
extern "C" void RemoveTempAndStop(int sig) {
  if (g_temp_set) unlink(g_temp_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

void GuardTemp(const std::string& path) {
  // The buffer must also hold the terminating zero, so a path of exactly PATH_MAX bytes is already
  // too long. Such a path is not registered and no handler is installed for it.
  if (path.size() >= sizeof g_temp_path) return;
  std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
  // Raised only once the whole path is in the buffer, since the handler may run from here on.
  g_temp_set = 1;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction sa = {};
    sa.sa_handler = RemoveTempAndStop;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

// The handlers stay installed; with the flag down they only pass the signal on to its default
// action.
void ReleaseTemp() { g_temp_set = 0; }

// Currency and Decimal go in as their exact text: SQLite's NUMERIC would
// turn "12.34" into a double.
std::string ColumnType(const jet::Field& f) {
  if (f.Type() == jet::kTypeCurrency || f.Type() == jet::kTypeDecimal) {
    return "TEXT";
  }
  return SqlType(kDialect, f);
}

// Owns the connection, the open insert statement and the temporary file. The plan given to
// CreateTables must stay alive and unmoved until AddForeignKeys has returned, because tables_
// points into it.
class SqliteTarget : public ConvertTarget {
 public:
  SqliteTarget(std::string path, std::string temp, sqlite3* db, bool force)
      : path_(std::move(path)),
        temp_(std::move(temp)),
        db_(db),
        force_(force) {}
  ~SqliteTarget() override { Abort(); }

  SqlDialect Dialect() const override { return kDialect; }

  jet::Status CreateTables(const ConvertPlan& plan) override {
    JET_RETURN_IF_ERROR(Exec("BEGIN"));
    for (const TablePlan& t : plan.tables) {
      // All keys go in, even those to tables created later: SQLite does not look up the referenced
      // table at CREATE TABLE.
      std::string sql = TableSql(t, plan.foreign_keys, {});
      if (!Exec(sql).ok()) {
        return SqliteError("table '" + t.name + "' could not be created", db_);
      }
      tables_[t.name] = &t;
    }
    // Copied, because AddForeignKeys and Rebuild work from this list and not from the span the
    // converter passes later.
    for (const ForeignKeyPlan& k : plan.foreign_keys) declared_.push_back(k);
    return Exec("COMMIT");
  }

  jet::Status BeginRows(const TablePlan& table) override {
    table_ = table.name;
    row_ = 0;
    // There is no column list, so cells must come in the order TableSql declared the columns. Two
    // columns give VALUES (?,?).
    std::string sql = "INSERT INTO " + Q(table.name) + " VALUES (";
    for (size_t i = 0; i < table.columns.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    // SQLite takes no empty VALUES list, so a table without columns needs this other form.
    if (table.columns.empty())
      sql = "INSERT INTO " + Q(table.name) + " DEFAULT VALUES";
    JET_RETURN_IF_ERROR(Exec("BEGIN"));
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr) !=
        SQLITE_OK) {
      return SqliteError("table '" + table.name + "'", db_);
    }
    return jet::Status::Ok();
  }

  jet::Status AddRow(std::span<const Cell> row) override {
    // Counted before binding, so that an error in the first row reports row 1.
    ++row_;
    for (size_t i = 0; i < row.size(); ++i) {
      // SQLite numbers parameters from 1. Bindings survive a reset, so a row must bring one cell
      // per column, or the previous row's value would be inserted again.
      if (Bind(static_cast<int>(i + 1), row[i]) != SQLITE_OK) return RowError();
    }
    int rc = sqlite3_step(insert_);
    // A stepped statement must be reset before it can be bound again. After a failed step the
    // reset reports the same error, so RowError still finds its text.
    sqlite3_reset(insert_);
    if (rc != SQLITE_DONE) return RowError();
    return jet::Status::Ok();
  }

  jet::Status CommitRows() override {
    // insert_ is cleared after this so that Abort does not finalize the statement a second time.
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    return Exec("COMMIT");
  }

  void RollbackRows() override {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    (void)Exec("ROLLBACK");
  }

  jet::Status CreateIndexes(const TablePlan& table,
                            std::vector<LeftOut>* left_out) override {
    for (const IndexPlan& i : table.indexes) {
      std::string name = IndexName(table.name, i.name);
      std::string sql =
          std::string(i.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
          Q(name) + " ON " + Q(table.name) + " (";
      for (size_t f = 0; f < i.fields.size(); ++f) {
        if (f) sql += ", ";
        sql += Q(i.fields[f].name);
        if (i.fields[f].descending) sql += " DESC";
      }
      sql += ")";
      if (!Exec(sql).ok()) {
        left_out->push_back(
            {"index '" + i.name + "' of table '" + table.name + "'",
             sqlite3_errmsg(db_)});
        continue;
      }
      // Only indexes that were really created are remembered; Rebuild replays these statements
      // word for word.
      index_sql_[table.name].push_back(sql);
    }
    return jet::Status::Ok();
  }

  // The keys were declared with the tables; what the data does not hold is
  // taken out again by rebuilding the table without it.
  jet::Status AddForeignKeys(std::span<const ForeignKeyPlan>,
                             std::vector<LeftOut>* left_out) override {
    // Table name, then key name, then orphan count. Grouping by table means that one with several
    // broken keys is rebuilt once, without all of them. Counting ends before the first rebuild
    // starts.
    std::map<std::string, std::map<std::string, int64_t>> broken;
    for (const ForeignKeyPlan& k : declared_) {
      int64_t rows = 0;
      JET_RETURN_IF_ERROR(CountOrphans(k, &rows));
      if (rows > 0) broken[k.table][k.name] = rows;
    }
    for (const auto& [table, keys] : broken) {
      for (const auto& [name, rows] : keys) {
        // Not null here: both names were taken from declared_ just above.
        const ForeignKeyPlan* k = Declared(table, name);
        left_out->push_back(
            {"relationship '" + name + "'",
             std::to_string(rows) + (rows == 1 ? " row" : " rows") + " of " +
                 table + " name no row of " + k->referenced_table});
      }
      JET_RETURN_IF_ERROR(Rebuild(table, keys));
    }
    return jet::Status::Ok();
  }

  jet::Status CreateView(const ViewPlan& view) override {
    std::string sql = "CREATE VIEW " + Q(view.name) + " AS " + view.select_sql;
    if (!Exec(sql).ok()) return SqliteError("view '" + view.name + "'", db_);
    // A view over a name SQLite does not know fails only when used.
    std::string probe = "SELECT * FROM " + Q(view.name) + " LIMIT 0";
    sqlite3_stmt* st = nullptr;
    // Preparing is enough to resolve every table and column name; the statement is never stepped.
    int rc = sqlite3_prepare_v2(db_, probe.c_str(), -1, &st, nullptr);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
      // Taken before DROP VIEW, which would replace the connection's error text.
      jet::Error e = SqliteError("view '" + view.name + "'", db_);
      (void)Exec("DROP VIEW " + Q(view.name));
      return e;
    }
    return jet::Status::Ok();
  }

  jet::Status StoreQueries(std::span<const SavedQuery> queries) override {
    if (queries.empty()) return jet::Status::Ok();
    JET_RETURN_IF_ERROR(Exec("BEGIN"));
    // A converted table that already has this name makes the statement fail, and the error goes to
    // the caller.
    if (!Exec("CREATE TABLE \"access_queries\" (\"name\" TEXT PRIMARY KEY, "
              "\"kind\" TEXT NOT NULL, \"sql\" TEXT NOT NULL)")
             .ok()) {
      return SqliteError("table access_queries", db_);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "INSERT INTO \"access_queries\" VALUES (?, ?, ?)",
                           -1, &st, nullptr) != SQLITE_OK) {
      return SqliteError("table access_queries", db_);
    }
    for (const SavedQuery& q : queries) {
      // SQLITE_STATIC makes no copy. That holds because `q` outlives the step below, and each pass
      // binds all three parameters anew.
      sqlite3_bind_text(st, 1, q.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, q.kind.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, q.sql.c_str(), -1, SQLITE_STATIC);
      int rc = sqlite3_step(st);
      sqlite3_reset(st);
      if (rc != SQLITE_DONE) {
        sqlite3_finalize(st);
        return SqliteError("query '" + q.name + "' in access_queries", db_);
      }
    }
    sqlite3_finalize(st);
    return Exec("COMMIT");
  }

  jet::Status Finish() override {
    // SQLite refuses to close while a statement is still open. db_ is then kept, so the error text
    // can be read and Abort can still finalize and close.
    if (sqlite3_close(db_) != SQLITE_OK) {
      return SqliteError("closing " + temp_, db_);
    }
    db_ = nullptr;
    // The rename is the one step that makes OUT: the file's bytes are on
    // the disk first.
    int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      int e = errno;
      if (fd >= 0) close(fd);
      return jet::Error(jet::kErrDiskIo, temp_ + ": " + std::strerror(e));
    }
    close(fd);
    struct stat st;
    // OUT was checked at opening, but a conversion can run long and rename would silently replace
    // a file made since. lstat does not follow links, so a dangling symbolic link counts as
    // existing too.
    if (!force_ && lstat(path_.c_str(), &st) == 0) {
      return jet::Error(jet::kErrCannotOpen,
                        path_ + " appeared while converting; not replaced");
    }
    if (rename(temp_.c_str(), path_.c_str()) != 0) {
      return jet::Error(jet::kErrDiskIo, path_ + ": " + std::strerror(errno));
    }
    ReleaseTemp();
    // From here Abort, and so the destructor, leaves the file system alone.
    done_ = true;
    return jet::Status::Ok();
  }

  void Abort() override {
    // Statements go first, since an open one would keep the connection from closing. Each member
    // is cleared once released, which makes a second call do nothing.
    if (insert_ != nullptr) sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
    if (!done_) {
      unlink(temp_.c_str());
      ReleaseTemp();
      done_ = true;
    }
  }

 private:
  jet::Status Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) !=
        SQLITE_OK) {
      // Copied out first, as the message is SQLite's memory and has to be freed with sqlite3_free.
      std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      return jet::Error(jet::kErrDiskIo, text);
    }
    return jet::Status::Ok();
  }

  int Bind(int i, const Cell& c) {
    // One overload per alternative of Cell, chosen by std::visit; a new alternative will not
    // compile until it has one here. Text and blobs are bound without a copy, so they must stay
    // valid until AddRow has stepped the statement.
    struct Binder {
      sqlite3_stmt* st;
      int i;
      int operator()(std::monostate) const { return sqlite3_bind_null(st, i); }
      int operator()(int64_t v) const { return sqlite3_bind_int64(st, i, v); }
      int operator()(double v) const {
        // SQLite stores NaN as NULL; the text keeps it a value.
        if (std::isnan(v))
          return sqlite3_bind_text(st, i, "NaN", 3, SQLITE_STATIC);
        return sqlite3_bind_double(st, i, v);
      }
      int operator()(bool v) const {
        return sqlite3_bind_int(st, i, v ? 1 : 0);
      }
      int operator()(std::string_view v) const { return Text(v); }
      int operator()(const DecimalText& v) const { return Text(v.digits); }
      int operator()(const Timestamp& v) const { return Text(v.iso); }
      int operator()(const Blob& v) const {
        // A null pointer would bind NULL: an empty value stays a value.
        if (v.bytes.empty()) return sqlite3_bind_zeroblob(st, i, 0);
        return sqlite3_bind_blob64(st, i, v.bytes.data(), v.bytes.size(),
                                   SQLITE_STATIC);
      }
      int Text(std::string_view v) const {
        // "" is no NULL: it needs a pointer that is not null.
        return sqlite3_bind_text64(st, i, v.empty() ? "" : v.data(), v.size(),
                                   SQLITE_STATIC, SQLITE_UTF8);
      }
    };
    return std::visit(Binder{insert_, i}, c);
  }

  jet::Status RowError() {
    return jet::Error(jet::kErrDiskIo, "table '" + table_ + "', row " +
                                           std::to_string(row_) + ": " +
                                           sqlite3_errmsg(db_));
  }

  // CREATE TABLE for `t`, its foreign keys in it but those in `without`;
  // `name` replaces its own name when given.
  std::string TableSql(const TablePlan& t, std::span<const ForeignKeyPlan> keys,
                       const std::map<std::string, int64_t>& without,
                       const std::string& name = "") {
    std::string sql =
        "CREATE TABLE " + Q(name.empty() ? t.name : name) + " (\n";
    bool first = true;
    auto part = [&](const std::string& text) {
      if (!first) sql += ",\n";
      first = false;
      sql += "  " + text;
    };
    for (const ColumnPlan& c : t.columns) {
      std::string line = Q(c.field.Name()) + " " + ColumnType(c.field);
      if (c.not_null) line += " NOT NULL";
      if (!c.access_default.empty()) {
        // A default that SqlDefault cannot express is dropped and the column is created without
        // one.
        if (auto d = SqlDefault(kDialect, c.field, c.access_default)) {
          line += " DEFAULT " + *d;
        }
      }
      part(line);
    }
    if (!t.primary_key.empty()) {
      part("PRIMARY KEY (" + QuotedList(t.primary_key) + ")");
    }
    for (const ForeignKeyPlan& k : keys) {
      // Compared with t.name even when `name` is given: a scratch table carries the keys of the
      // table it will replace. A key to the table itself likewise names the final table, which is
      // right once the rename is done.
      if (k.table != t.name || without.count(k.name)) continue;
      std::string line = "CONSTRAINT " + Q(k.name) + " FOREIGN KEY (" +
                         QuotedList(k.columns) + ") REFERENCES " +
                         Q(k.referenced_table) + " (" +
                         QuotedList(k.referenced_columns) + ")";
      if (k.cascade_updates) line += " ON UPDATE CASCADE";
      if (k.cascade_deletes) line += " ON DELETE CASCADE";
      part(line);
    }
    sql += "\n)";
    return sql;
  }

  // Rows of k.table whose key columns are all set and name no row of the
  // referenced table: what PRAGMA foreign_key_check would list for k.
  jet::Status CountOrphans(const ForeignKeyPlan& k, int64_t* rows) {
    // Each key column adds a test ending in AND, which NOT EXISTS completes. For a key (a, b), a
    // row with a = 1 and b NULL is not counted, whereas (1, 2) is counted when no referenced row
    // holds both values.
    std::string sql = "SELECT count(*) FROM " + Q(k.table) + " AS c WHERE ";
    for (const std::string& c : k.columns)
      sql += "c." + Q(c) + " IS NOT NULL AND ";
    sql +=
        "NOT EXISTS (SELECT 1 FROM " + Q(k.referenced_table) + " AS p WHERE ";
    for (size_t i = 0; i < k.columns.size(); ++i) {
      if (i) sql += " AND ";
      sql += "p." + Q(k.referenced_columns[i]) + " = c." + Q(k.columns[i]);
    }
    sql += ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      return SqliteError("relationship '" + k.name + "'", db_);
    }
    int rc = sqlite3_step(st);
    *rows = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
      return SqliteError("relationship '" + k.name + "'", db_);
    return jet::Status::Ok();
  }

  const ForeignKeyPlan* Declared(const std::string& table,
                                 const std::string& name) const {
    for (const ForeignKeyPlan& k : declared_) {
      if (k.table == table && k.name == name) return &k;
    }
    return nullptr;
  }

  // SQLite cannot drop a constraint: the table is made again without the
  // keys in `without`, its rows copied over and its indexes remade.
  jet::Status Rebuild(const std::string& table,
                      const std::map<std::string, int64_t>& without) {
    // Throws if the name is not in the plan, so every foreign key's table must be one CreateTables
    // has seen.
    const TablePlan& t = *tables_.at(table);
    const std::string scratch = table + "__opendb_rebuild";
    JET_RETURN_IF_ERROR(Exec("BEGIN"));
    // Each step runs only if those before it succeeded, so `s` ends up holding the first error.
    // SELECT * fits because both tables declare the same columns in the same order.
    jet::Status s = Exec(TableSql(t, declared_, without, scratch));
    if (s.ok())
      s = Exec("INSERT INTO " + Q(scratch) + " SELECT * FROM " + Q(table));
    if (s.ok()) s = Exec("DROP TABLE " + Q(table));
    if (s.ok())
      s = Exec("ALTER TABLE " + Q(scratch) + " RENAME TO " + Q(table));
    // Dropping the old table dropped its indexes and freed their names. The statements name the
    // final table, so they have to follow the rename.
    for (const std::string& sql : index_sql_[table]) {
      if (s.ok()) s = Exec(sql);
    }
    if (!s.ok()) {
      (void)Exec("ROLLBACK");
      return jet::Error(s.error().number(),
                        "table '" + table + "': " + s.error().description());
    }
    return Exec("COMMIT");
  }

  // SQLite's index names are the database's: the table's name goes first.
  std::string IndexName(const std::string& table, const std::string& index) {
    std::string base = table + "_" + index;
    std::string name = base;
    // Joined names can collide: table "A" with index "B_C" and table "A_B" with index "C" both
    // give "A_B_C", and the second becomes "A_B_C_2".
    for (int n = 2; !index_names_.insert(name).second; ++n) {
      name = base + "_" + std::to_string(n);
    }
    return name;
  }

  std::string path_;
  std::string temp_;
  // Owned; null once Finish has closed it or Abort has run.
  sqlite3* db_;
  bool force_;
  // True when no temporary file is left to remove, whether it was renamed or deleted.
  bool done_ = false;
  // Set only between BeginRows and CommitRows or RollbackRows.
  sqlite3_stmt* insert_ = nullptr;
  std::string table_;
  int64_t row_ = 0;
  std::map<std::string, const TablePlan*> tables_;
  std::vector<ForeignKeyPlan> declared_;
  std::map<std::string, std::vector<std::string>> index_sql_;
  std::set<std::string> index_names_;
};

}  // namespace

jet::Result<std::unique_ptr<ConvertTarget>> OpenSqliteTarget(
    const std::string& path, const TargetOptions& options) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!options.force) {
      return jet::Error(jet::kErrCannotOpen,
                        path + " exists; --force replaces it");
    }
    if (S_ISDIR(st.st_mode)) {
      return jet::Error(jet::kErrCannotOpen, path + " is a directory");
    }
  }
  // Beside OUT, so that the rename stays on one file system.
  const size_t slash = path.rfind('/');
  // "out/a.db" splits into "out/" and "a.db", giving "out/.a.db.opendb-XXXXXX"; a bare "a.db" has
  // an empty directory part and stays relative.
  const std::string dir =
      slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base =
      slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "." + base + ".opendb-XXXXXX";
  // Fills in the X's within `temp` itself, so from here the string is the file's real name.
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    return jet::Error(
        jet::kErrCannotOpen,
        path + ": no temporary file beside it: " + std::strerror(errno));
  }
  // mkstemp makes the file for its owner alone; OUT gets the modes any new
  // file would.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so the old value goes straight back; it is shared by
  // the whole process.
  umask(mask);
  // With a mask of 022 the file gets mode 0644.
  fchmod(fd, 0666 & ~mask);
  close(fd);
  GuardTemp(temp);
  sqlite3* db = nullptr;
  // No create flag is needed: mkstemp left an empty file, which SQLite takes as a new database.
  if (sqlite3_open_v2(temp.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    jet::Error e = SqliteError(temp, db);
    // A failed open usually still yields a handle that must be closed, and closing null does
    // nothing.
    sqlite3_close(db);
    unlink(temp.c_str());
    ReleaseTemp();
    return e;
  }
  // The target now owns the handle and the file, so the error return below cleans up through its
  // destructor.
  auto target = std::make_unique<SqliteTarget>(path, temp, db, options.force);
  // Nothing else sees the file before the rename, and a failed run removes
  // it: no journal and no waiting on the disk while it is written.
  char* message = nullptr;
  // Must come before any BEGIN, since SQLite ignores a foreign_keys change inside a transaction.
  // With enforcement off, child rows may load before their parents, and the DROP TABLE in Rebuild
  // does not first delete the table's rows and so set off cascades in the tables that refer to it.
  if (sqlite3_exec(db,
                   "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                   "PRAGMA locking_mode=EXCLUSIVE; PRAGMA foreign_keys=OFF",
                   nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "?";
    sqlite3_free(message);
    return jet::Error(jet::kErrDiskIo, temp + ": " + text);
  }
  return std::unique_ptr<ConvertTarget>(std::move(target));
}

}  // namespace cli
