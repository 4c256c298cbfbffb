// `opendb-cli convert`: reads the tables, relationships and queries into a
// plan, then hands every row to the target as typed cells.
#include "cli/convert.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cli/convert_view.h"
#include "cli/number_text.h"
#include "cli/schema_model.h"
#include "cli/session.h"
#include "jet/attachment.h"
#include "jet/ole_object.h"

namespace cli {
namespace {

// The ISO 8601 text of a date, in one form for every row: the export's
// date with a date part always and the time always ("1899-12-30 10:30:00",
// "2024-01-05 00:00:00").
void AppendTimestamp(double days, std::string* out) {
  // The AppendExportDate text starts at `at`, so whatever the caller already put in `out` is left
  // out of the search and kept in front.
  const size_t at = out->size();
  AppendExportDate(days, out);
  std::string_view text(out->data() + at, out->size() - at);
  // Both tests are stored as bools before `out` changes, because the insert and append below can
  // move the buffer `text` looks into. The search for '-' starts at 1 so that the sign of a
  // negative number is not taken for a date: "10:30:00" has a time only and gets the date in
  // front, "2024-01-05" has a date only and gets the time behind.
  const bool has_time = text.find(':') != std::string_view::npos;
  const bool has_date = text.find('-', 1) != std::string_view::npos;
  if (!has_date && !has_time) return;  // no calendar date: kept as a number
  if (!has_date) out->insert(at, "1899-12-30 ");
  if (!has_time) out->append(" 00:00:00");
}

// What a complex column becomes: a child table "table__field".
enum class ChildKind { kList, kAttachments, kHistory };

// A complex column on its way to its own table. PlanTable fills everything but `child_table`,
// which PlanChildren sets once the child is planned. That value is an index into the converter's
// `work_`, as WorkOfChild uses it, and not into the plan's tables, so reordering the plan leaves
// it valid.
struct ComplexColumn {
  size_t field;  // its place in the record set's fields
  std::string name;
  ChildKind kind = ChildKind::kList;
  uint8_t item_type = 0;   // a list's stored item type
  size_t child_table = 0;  // in the plan
};

// A table as the converter reads it: where each planned column comes from.
struct TableWork {
  // Index into the plan's tables. OrderTables rewrites it when it reorders them, so a copy taken
  // before that is stale.
  size_t plan_index = 0;
  // The name CopyTable opens in the database. A child's has the form "table.field" and is never
  // opened, since its rows arrive through `pending`.
  std::string access_name;
  // Planned columns and record set fields count differently once a complex column is skipped: with
  // fields A, B (complex) and C, the columns are A and C and `source` is {0, 2}.
  std::vector<size_t> source;      // per planned column: the record set's field
  // In the order of the key's fields, which is also the order of the plan's primary_key and of the
  // leading columns of each child table. Empty when the key was not planned.
  std::vector<size_t> key_fields;  // the primary key's record set fields
  std::vector<ComplexColumn> complex;
  bool child = false;  // a complex column's table, filled with its parent
  // Each row has its values in the order of the planned columns: parent key, position, then the
  // content. They stay in memory until the parent's rows are committed, then CopyPending writes
  // and clears them.
  std::vector<std::vector<jet::Value>> pending;  // a child's rows
};

// One status line on standard error, redrawn in place. Table starts a table and its clock, Row
// counts, TableDone raises the count of finished tables. Other output to the terminal must call
// Clear first, or it lands on the same line.
class Progress {
 public:
  Progress(bool on, size_t tables) : on_(on), tables_(tables) {}
  void Table(const std::string& name, int64_t expected) {
    name_ = name;
    expected_ = expected;
    rows_ = 0;
    start_ = std::chrono::steady_clock::now();
    Draw();
  }
  void Row() {
    // Drawing once in 4096 rows keeps the clock reading and the flush out of the cost of most
    // rows.
    if (++rows_ % 4096 == 0) Draw();
  }
  void TableDone() {
    ++done_;
    Draw();
  }
  void Clear() {
    // Carriage return and "erase to end of line" wipe the line. Nothing is written unless a line
    // was drawn, so standard error stays free of escape codes when progress is off.
    if (on_ && drawn_) std::cerr << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

 private:
  void Draw() {
    if (!on_) return;
    double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
            .count();
    // The first draw can come with no measurable time elapsed; the test avoids a division by zero.
    long rate =
        secs > 0 ? static_cast<long>(static_cast<double>(rows_) / secs) : 0;
    std::cerr << "\r\x1b[Ktables " << done_ << "/" << tables_ << ", "
              << ErrText()(name_) << ": " << rows_ << "/" << expected_
              << " rows, " << rate << " rows/s" << std::flush;
    drawn_ = true;
  }
  bool on_;
  size_t tables_;
  size_t done_ = 0;
  std::string name_;
  int64_t expected_ = 0;
  int64_t rows_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
};

// Runs one conversion: Plan fills `plan_` (what the target is told) and `work_` (where the data
// comes from), then Run creates the tables, copies the rows and adds indexes, foreign keys and
// queries. Trouble with a single table or query is noted, sets `partial_` and lets the rest go on;
// an error Status returned to Run ends the conversion through Fail. An object serves one Run, as
// nothing resets the plan.
class Converter {
 public:
  Converter(jet::Database& db, ConvertTarget& target,
            const ConvertSettings& settings, std::ostream& err)
      : db_(db),
        target_(target),
        settings_(settings),
        err_(err),
        progress_(settings.progress, 0) {}

  int Run() {
    if (!Plan()) return Fail();
    // The number of tables is known only after planning, so the object built with 0 in the
    // constructor is replaced here. Notes made while planning find nothing drawn to clear.
    progress_ = Progress(settings_.progress, plan_.tables.size());
    jet::Status s = target_.CreateTables(plan_);
    if (!s.ok()) return Fail(s.error());
    for (TableWork& w : work_) {
      // A child's rows do not exist until its parent has been read; CopyTable of the parent writes
      // them through CopyPending.
      if (w.child) continue;
      s = CopyTable(w);
      if (!s.ok()) return Fail(s.error());
    }
    progress_.Clear();
    // Indexes come after the rows, and foreign keys after the indexes, since IsKey accepts a
    // unique index as the key a relationship refers to. What the target declines comes back in
    // `left_out` and is only noted: it does not turn the exit status into kExitPartial.
    std::vector<LeftOut> left_out;
    for (const TablePlan& t : plan_.tables) {
      s = target_.CreateIndexes(t, &left_out);
      if (!s.ok()) return Fail(s.error());
    }
    s = target_.AddForeignKeys(plan_.foreign_keys, &left_out);
    if (!s.ok()) return Fail(s.error());
    for (const LeftOut& l : left_out) Note(l.what + " left out: " + l.why);
    s = Queries();
    if (!s.ok()) return Fail(s.error());
    s = target_.Finish();
    if (!s.ok()) return Fail(s.error());
    return partial_ ? kExitPartial : kExitOk;
  }

 private:
  void Note(const std::string& text) {
    // The progress line is wiped first so that the message starts on an empty line; the next Draw
    // brings the progress back.
    progress_.Clear();
    err_ << "opendb-cli: " << ErrText()(settings_.file) << ": "
         << ErrText()(text) << "\n";
  }
  // Reports the damage and lets the caller go on; the conversion then ends with kExitPartial
  // instead of kExitOk.
  void Damaged(const std::string& table, const jet::Error& e) {
    Note("table '" + table + "': " + e.ToString());
    partial_ = true;
  }
  // The target's error names the table and the row.
  void Refused(const jet::Error& e) {
    Note(e.ToString() + "; the table is left empty");
    partial_ = true;
  }
  int Fail(std::optional<jet::Error> e = std::nullopt) {
    progress_.Clear();
    // The message goes out before Abort, so it is shown whatever the target does while undoing its
    // work.
    if (e) Note(e->ToString());
    target_.Abort();
    return kExitFailed;
  }

  // The plan: every local user table whose fields read, then the tables
  // of complex columns, then the relationships between them.
  bool Plan() {
    // Names of linked tables are gathered before the errors are looked at, so that an error in a
    // linked table is not reported as damage and does not make the result partial.
    SchemaModel model = ReadSchema(db_, false);
    std::set<std::string> linked;
    for (const SchemaTable& t : model.tables) {
      if (t.linked) linked.insert(t.name);
    }
    for (const SchemaError& e : model.errors) {
      // A linked table is left out whole, said below; the database's own
      // parts are read again where they are used.
      if (e.part.empty() || linked.count(e.part)) continue;
      // A part of a table that could not be read: the table is damaged.
      Damaged(e.part, e.error);
    }
    for (const SchemaTable& t : model.tables) {
      if (t.system) continue;
      if (t.linked) {
        Note("table '" + t.name +
             "' left out: a linked table, its rows live in another file");
        continue;
      }
      if (!t.fields_read) continue;
      PlanTable(t);
    }
    // `n` is taken before the loop because PlanChildren appends the child tables to `work_`; those
    // have no complex columns of their own and need no visit. Relations follow, as they look
    // tables up in the finished list, and ordering comes last because it needs every foreign key.
    for (size_t i = 0, n = work_.size(); i < n; ++i) PlanChildren(i);
    PlanRelations();
    OrderTables();
    return true;
  }

  // Adds one table to `plan_` and `work_` together. Ordinary fields become columns; complex ones
  // are set aside in `w.complex` for PlanChildren. The key and indexes are built after the columns
  // because they are kept only when all their fields were planned.
  void PlanTable(const SchemaTable& t) {
    TablePlan p;
    p.name = t.name;
    TableWork w;
    w.access_name = t.name;
    std::map<std::string, size_t> field_at;
    for (size_t i = 0; i < t.fields.size(); ++i) {
      const SchemaField& f = t.fields[i];
      field_at[f.field.Name()] = i;
      if (f.field.Type() == jet::kTypeComplex) {
        // What it holds could not be read: the schema's error names it.
        if (!f.complex) continue;
        ComplexColumn c;
        c.field = i;
        c.name = f.field.Name();
        switch (f.complex->kind) {
          case jet::ComplexKind::kMultiValued:
            c.kind = ChildKind::kList;
            if (f.complex->value_type != nullptr) {
              c.item_type = f.complex->value_type->code;
            }
            break;
          case jet::ComplexKind::kAttachment:
            c.kind = ChildKind::kAttachments;
            break;
          case jet::ComplexKind::kVersionHistory:
            c.kind = ChildKind::kHistory;
            break;
        }
        w.complex.push_back(c);
        continue;
      }
      ColumnPlan c;
      c.field = f.field;
      c.not_null = f.required;
      c.access_default = PropertyText(f.properties, "DefaultValue");
      c.autonumber = (f.field.Attributes() & jet::kFieldAutoIncrement) != 0;
      p.columns.push_back(c);
      w.source.push_back(i);
    }
    // Tells whether a field became a column, by its exact name. A complex field or one whose
    // content could not be read did not.
    auto planned = [&](const std::string& name) {
      for (const ColumnPlan& c : p.columns) {
        if (c.field.Name() == name) return true;
      }
      return false;
    };
    if (const jet::Index* key = t.PrimaryKey()) {
      // A key is taken whole or not at all: part of a key, say A out of (A, B), need not be
      // unique. Without a planned key the complex columns of the table are left out too, in
      // PlanChildren.
      bool whole = true;
      for (const jet::IndexField& f : key->Fields()) whole &= planned(f.name);
      if (whole) {
        for (const jet::IndexField& f : key->Fields()) {
          p.primary_key.push_back(f.name);
          w.key_fields.push_back(field_at[f.name]);
        }
      }
    }
    for (const jet::Index& i : t.indexes) {
      // The primary key was dealt with above and is not planned a second time as an index.
      if (i.Primary() || i.Fields().empty()) continue;
      bool whole = true;
      for (const jet::IndexField& f : i.Fields()) whole &= planned(f.name);
      if (!whole) continue;  // over a complex column: no equivalent
      // The index Access keeps for a relationship often repeats another.
      bool repeated = false;
      // Only a non-unique relationship index is dropped, and only if an index planned before it
      // has the same fields in the same order and direction. A unique one is kept, since it also
      // enforces a rule on the rows.
      for (const IndexPlan& other : p.indexes) {
        repeated |= i.Foreign() && !i.Unique() && SameFields(other, i);
      }
      if (repeated) continue;
      p.indexes.push_back({i.Name(), i.Fields(), i.Unique()});
    }
    // The count serves as the total in the progress line. If it cannot be read the plan's default
    // stays and the table is still copied, because the copy runs to the end of the record set.
    for (const jet::TableDef& d : db_.TableDefs()) {
      if (d.Name() != t.name) continue;
      if (auto n = d.RecordCount(); n.ok()) p.expected_rows = *n;
    }
    // The index is taken before the push_back, so it is the place the new table is about to get.
    w.plan_index = plan_.tables.size();
    plan_.tables.push_back(std::move(p));
    work_.push_back(std::move(w));
  }

  // Order and direction count: (A, B) differs from (B, A), and A ascending from A descending.
  static bool SameFields(const IndexPlan& a, const jet::Index& b) {
    if (a.fields.size() != b.Fields().size()) return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
      if (a.fields[i].name != b.Fields()[i].name ||
          a.fields[i].descending != b.Fields()[i].descending)
        return false;
    }
    return true;
  }

  // The name access_queries is always counted as taken, because StoreQueries receives the queries
  // kept as text under it.
  bool NameTaken(const std::string& name) const {
    for (const TablePlan& t : plan_.tables) {
      if (SameAccessName(t.name, name)) return true;
    }
    return SameAccessName(name, "access_queries");
  }

  // Each complex column's table, when its own has a key to link it to.
  void PlanChildren(size_t wi) {
    if (work_[wi].complex.empty()) return;
    // PlanChild appends to `work_`, which can move its elements, so the table is addressed by
    // index throughout and its name is copied instead of referenced.
    const std::string table = work_[wi].access_name;
    if (work_[wi].key_fields.empty()) {
      for (const ComplexColumn& c : work_[wi].complex) {
        Note("field '" + c.name + "' of table '" + table +
             "' left out: the table has no primary key to link its values to");
      }
      work_[wi].complex.clear();
      return;
    }
    std::vector<ComplexColumn> kept;
    for (ComplexColumn c : work_[wi].complex) {
      c.child_table = PlanChild(wi, c);
      kept.push_back(c);
    }
    work_[wi].complex = std::move(kept);
  }

  // Plans the table of one complex column and returns its index in `work_`. Its columns are the
  // parent's key, a position, and the content by kind; the primary key is the parent's key plus
  // the position. Gather builds rows in exactly this order, so a column added or moved here must
  // be changed there as well.
  size_t PlanChild(size_t wi, const ComplexColumn& c) {
    // A reference into `plan_.tables`, which the push_back near the end can invalidate; everything
    // needed from the parent is read before that.
    const TablePlan& parent = plan_.tables[work_[wi].plan_index];
    TablePlan p;
    std::string base = parent.name + "__" + c.name;
    p.name = base;
    // If "Orders__Tags" exists already, "Orders__Tags_2" is tried, then "Orders__Tags_3", until a
    // name is free.
    for (int n = 2; NameTaken(p.name); ++n) {
      p.name = base + "_" + std::to_string(n);
    }
    ForeignKeyPlan k;
    k.name = p.name + "_" + parent.name;
    k.table = p.name;
    k.referenced_table = parent.name;
    // Child rows are part of their parent's row, so they follow a changed key and go when the
    // parent is deleted.
    k.cascade_updates = k.cascade_deletes = true;
    for (const std::string& key : parent.primary_key) {
      for (const ColumnPlan& col : parent.columns) {
        if (col.field.Name() != key) continue;
        ColumnPlan copy = col;
        // The copied key column holds values given by the parent: it must be filled, and may
        // neither count up by itself nor fall back to a default.
        copy.not_null = true;
        copy.access_default.clear();
        copy.autonumber = false;
        p.columns.push_back(copy);
      }
      p.primary_key.push_back(key);
      k.columns.push_back(key);
      k.referenced_columns.push_back(key);
    }
    auto column = [&](const std::string& name, const jet::ColumnType& type,
                      int32_t size, bool not_null) {
      ColumnPlan col;
      col.field = jet::Field(name, type, size);
      col.not_null = not_null;
      p.columns.push_back(col);
    };
    // The position tells the values of one parent row apart, so that two equal items still have
    // different keys.
    column("position", jet::ColumnTypeOf(jet::kColLong), 4, true);
    p.primary_key.push_back("position");
    switch (c.kind) {
      case ChildKind::kList:
        column("value", jet::ColumnTypeOf(c.item_type), 0, false);
        break;
      case ChildKind::kAttachments:
        column("file_name", jet::ColumnTypeOf(jet::kColText), 255, false);
        column("file_type", jet::ColumnTypeOf(jet::kColText), 255, false);
        column("data", jet::ColumnTypeOf(jet::kColOle), 0, false);
        break;
      case ChildKind::kHistory:
        column("modified", jet::ColumnTypeOf(jet::kColDateTime), 8, false);
        column("text", jet::ColumnTypeOf(jet::kColMemo), 0, false);
        break;
    }
    TableWork w;
    w.access_name = parent.name + "." + c.name;
    w.child = true;
    for (size_t i = 0; i < p.columns.size(); ++i) w.source.push_back(i);
    w.plan_index = plan_.tables.size();
    plan_.tables.push_back(std::move(p));
    plan_.foreign_keys.push_back(std::move(k));
    work_.push_back(std::move(w));
    return work_.size() - 1;
  }

  const TablePlan* Planned(std::string_view name) const {
    for (const TablePlan& t : plan_.tables) {
      if (SameAccessName(t.name, name)) return &t;
    }
    return nullptr;
  }

  // An enforced relationship becomes a foreign key when both tables are
  // here and the referenced columns are a key of theirs; the target checks
  // the rows.
  void PlanRelations() {
    // Relations that cannot be read one by one arrive in `damaged` while the others are still
    // returned; only a failed result loses them all. Both cases make the conversion partial.
    std::vector<jet::Error> damaged;
    auto relations = db_.Relations(&damaged);
    for (const jet::Error& e : damaged) {
      Note("a relationship left out: " + e.ToString());
      partial_ = true;
    }
    if (!relations.ok()) {
      Note("relationships left out: " + relations.error().ToString());
      partial_ = true;
      return;
    }
    for (const jet::Relation& r : *relations) {
      if (!r.Enforced()) continue;
      const TablePlan* parent = Planned(r.Table());
      const TablePlan* child = Planned(r.ForeignTable());
      // A relationship with a table that was not planned, such as a linked one, is passed over
      // without a note here.
      if (parent == nullptr || child == nullptr) continue;
      ForeignKeyPlan k;
      k.name = r.Name();
      // The names come from the plan and not from the relationship: Planned matches by
      // SameAccessName, while OrderTables looks tables up by exact name.
      k.table = child->name;
      k.referenced_table = parent->name;
      k.cascade_updates = r.CascadeUpdates();
      k.cascade_deletes = r.CascadeDeletes();
      for (const jet::RelationField& f : r.Fields()) {
        k.referenced_columns.push_back(f.name);
        k.columns.push_back(f.foreign_name);
      }
      std::string why;
      // HasColumns runs before IsKey and refuses an empty list. IsKey would otherwise find an
      // empty list equal to the empty primary key of a table without one.
      if (!HasColumns(*child, k.columns) ||
          !HasColumns(*parent, k.referenced_columns)) {
        why = "a field of it is not converted";
      } else if (!IsKey(*parent, k.referenced_columns)) {
        why = "the fields it references are no key of " + parent->name;
      }
      if (!why.empty()) {
        Note("relationship '" + r.Name() + "' left out: " + why);
        continue;
      }
      plan_.foreign_keys.push_back(std::move(k));
    }
  }

  static bool HasColumns(const TablePlan& t,
                         const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      bool found = false;
      for (const ColumnPlan& c : t.columns) found |= c.field.Name() == n;
      if (!found) return false;
    }
    return !names.empty();
  }

  // Compares sets, so the order of the fields does not matter: (B, A) matches a key on (A, B), but
  // A alone does not. Indexes that are not unique are passed over.
  static bool IsKey(const TablePlan& t, const std::vector<std::string>& names) {
    std::set<std::string> want(names.begin(), names.end());
    if (std::set<std::string>(t.primary_key.begin(), t.primary_key.end()) ==
        want) {
      return true;
    }
    for (const IndexPlan& i : t.indexes) {
      if (!i.unique) continue;
      std::set<std::string> have;
      for (const jet::IndexField& f : i.fields) have.insert(f.name);
      if (have == want) return true;
    }
    return false;
  }

  // Referenced tables before those that reference them, as far as the
  // relationships allow (a cycle keeps the plan's order).
  void OrderTables() {
    const size_t n = plan_.tables.size();
    // `parents[i]` holds the tables that must come before table i. A table that references itself
    // is not entered, as it would wait for itself forever.
    std::vector<std::set<size_t>> parents(n);
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < n; ++i) at[plan_.tables[i].name] = i;
    for (const ForeignKeyPlan& k : plan_.foreign_keys) {
      size_t c = at[k.table], p = at[k.referenced_table];
      if (c != p) parents[c].insert(p);
    }
    std::vector<size_t> order;
    std::vector<bool> placed(n);
    // Each pass places the tables whose parents are all placed. With A referencing C in the order
    // A, B, C, the first pass places B and C and the second A, so `order` is {1, 2, 0}.
    while (order.size() < n) {
      bool moved = false;
      for (size_t i = 0; i < n; ++i) {
        if (placed[i]) continue;
        bool ready = true;
        for (size_t p : parents[i]) ready &= placed[p];
        if (!ready) continue;
        placed[i] = true;
        order.push_back(i);
        moved = true;
      }
      if (moved) continue;
      // A pass that placed nothing means a cycle. Placing the first remaining table breaks it and
      // guarantees that the outer loop ends.
      for (size_t i = 0; i < n; ++i) {
        if (placed[i]) continue;
        placed[i] = true;
        order.push_back(i);
        break;
      }
    }
    std::vector<TablePlan> tables;
    // `order` maps new places to old ones, `new_index` the reverse. For the order {1, 2, 0} it is
    // {2, 0, 1}, and each plan_index is translated through it. `work_` itself keeps its order,
    // which `child_table` relies on.
    std::vector<size_t> new_index(n);
    for (size_t i = 0; i < n; ++i) {
      new_index[order[i]] = i;
      tables.push_back(std::move(plan_.tables[order[i]]));
    }
    plan_.tables = std::move(tables);
    for (TableWork& w : work_) {
      w.plan_index = new_index[w.plan_index];
    }
  }

  TableWork& WorkOfChild(const ComplexColumn& c) {
    return work_[c.child_table];
  }

  // Each row's cells point into `scratch_` and `ole_`, which live until the
  // row is added.
  Cell ToCell(const jet::Value& v, const ColumnPlan& column, size_t i) {
    // Each column has its own slot, so the texts of one row do not overwrite each other before
    // AddRow has them.
    std::string& text = scratch_[i];
    // One overload for each kind of value. Integers of every width become one 64-bit cell;
    // Currency and Decimal travel as text so that they do not pass through a binary fraction.
    struct Visitor {
      Converter& c;
      const ColumnPlan& column;
      size_t i;
      std::string& text;
      Cell operator()(const jet::Null&) const { return std::monostate{}; }
      Cell operator()(bool b) const { return b; }
      Cell operator()(uint8_t n) const { return int64_t{n}; }
      Cell operator()(int16_t n) const { return int64_t{n}; }
      Cell operator()(int32_t n) const { return int64_t{n}; }
      Cell operator()(int64_t n) const { return n; }
      Cell operator()(const jet::Currency& m) const {
        text.clear();
        jet::AppendCurrency(m.scaled, &text);
        return DecimalText{text};
      }
      // The decimal a Single shows, not the binary fraction it holds:
      // 1.1 stays 1.1, not 1.10000002384186.
      Cell operator()(float f) const {
        if (!std::isfinite(f)) return static_cast<double>(f);
        char buf[64];
        // to_chars without a precision gives the shortest text that reads back as the same float;
        // reading that text as a double gives the double nearest to the decimal shown.
        auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
        double d = 0;
        std::from_chars(buf, end, d);
        return d;
      }
      Cell operator()(double d) const { return d; }
      Cell operator()(const jet::Date& d) const {
        text.clear();
        AppendTimestamp(d.days, &text);
        return Timestamp{text, d.days};
      }
      Cell operator()(const std::string& s) const {
        // This view looks into the value itself and not into `scratch_`, so the value must stay
        // unchanged until AddRow has returned.
        return std::string_view(s);
      }
      Cell operator()(const jet::Binary& b) const {
        std::span<const uint8_t> bytes(b.bytes);
        // Only long binary columns can hold an OLE object; other binary values go through
        // untouched even when unwrapping is on.
        if (c.settings_.unwrap_ole &&
            column.field.TypeInfo().decoding == jet::Decoding::kLongBinary) {
          jet::Bytes stored(reinterpret_cast<const std::byte*>(b.bytes.data()),
                            b.bytes.size());
          // A value that is damaged or holds no file goes as it is stored.
          auto ole = jet::ReadOleObject(stored);
          if (ole.ok() && ole->found) {
            // The object is moved into `ole_` before the span is taken, because the local `ole`
            // ends with this block while the cell is used later.
            c.ole_[i] = std::move(*ole);
            bytes = std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(c.ole_[i].content.data()),
                c.ole_[i].content.size());
          }
        }
        return Blob{bytes};
      }
      Cell operator()(const jet::Guid& g) const {
        text.clear();
        jet::AppendGuid(g, &text);
        return std::string_view(text);
      }
      Cell operator()(const jet::Decimal& d) const {
        text.clear();
        jet::AppendDecimal(d, &text);
        return DecimalText{text};
      }
      Cell operator()(const jet::ComplexId& id) const { return int64_t{id.id}; }
      // Complex values go to their own tables, never into a cell.
      Cell operator()(const jet::List&) const { return std::monostate{}; }
      Cell operator()(const jet::Attachments&) const {
        return std::monostate{};
      }
      Cell operator()(const jet::History&) const { return std::monostate{}; }
    };
    return std::visit(Visitor{*this, column, i, text}, v);
  }

  // Only grows, so the buffers are reused from table to table. Growing can move the strings that
  // cells point into, so it must not be called between ToCell and AddRow.
  void Reserve(size_t columns) {
    if (scratch_.size() < columns) {
      scratch_.resize(columns);
      ole_.resize(columns);
      cells_.resize(columns);
    }
  }

  // The rows of a complex column's values for one parent row; a damaged
  // attachment fails.
  jet::Status Gather(const ComplexColumn& c, const std::vector<jet::Value>& key,
                     const jet::Value& v) {
    TableWork& child = WorkOfChild(c);
    // Starts a row with the parent's key and the position, which counts from 1. With key {7} and
    // the list "a", "b" the rows become {7, 1, "a"} and {7, 2, "b"}. A Null value matches none of
    // the branches below and gives no rows.
    auto row = [&](int32_t position) {
      std::vector<jet::Value> r = key;
      r.emplace_back(position);
      return r;
    };
    if (auto* l = std::get_if<jet::List>(&v)) {
      for (size_t i = 0; i < l->items.size(); ++i) {
        auto r = row(static_cast<int32_t>(i + 1));
        r.push_back(l->items[i]);
        child.pending.push_back(std::move(r));
      }
    } else if (auto* a = std::get_if<jet::Attachments>(&v)) {
      for (size_t i = 0; i < a->files.size(); ++i) {
        const jet::File& f = a->files[i];
        auto bytes = jet::AttachmentFileBytes(f);
        // Files gathered before this one stay in `pending`; CopyTable clears them when it sees the
        // failure.
        if (!bytes.ok()) return bytes.take_error();
        auto r = row(static_cast<int32_t>(i + 1));
        r.emplace_back(f.name);
        r.emplace_back(f.type);
        r.emplace_back(jet::Binary{std::move(*bytes)});
        child.pending.push_back(std::move(r));
      }
    } else if (auto* h = std::get_if<jet::History>(&v)) {
      for (size_t i = 0; i < h->entries.size(); ++i) {
        const jet::HistoryEntry& e = h->entries[i];
        auto r = row(static_cast<int32_t>(i + 1));
        if (auto* d = std::get_if<jet::Date>(&e.modified)) {
          r.emplace_back(*d);
        } else {
          r.emplace_back(jet::Null{});
        }
        r.emplace_back(e.text);
        child.pending.push_back(std::move(r));
      }
    }
    return jet::Status::Ok();
  }

  // Copies one table's rows; a read error leaves it empty and is reported,
  // a target's error is returned.
  jet::Status CopyTable(TableWork& w) {
    const TablePlan& plan = plan_.tables[w.plan_index];
    progress_.Table(plan.name, plan.expected_rows);
    auto opened = db_.OpenTable(w.access_name);
    if (!opened.ok()) {
      // The table was already created by CreateTables, so it remains in the target without rows.
      Damaged(w.access_name, opened.error());
      return jet::Status::Ok();
    }
    std::shared_ptr<jet::Recordset> rs = std::move(opened).value();
    Reserve(plan.columns.size());
    // From here on the table's rows are open in the target, and each normal way out below ends
    // with either RollbackRows or CommitRows.
    JET_RETURN_IF_ERROR(target_.BeginRows(plan));
    const auto& fields = rs->Fields();
    std::optional<jet::Error> damage;
    // A row the target does not take (a Null in a field Access requires,
    // which Access lets old rows keep): the table stays empty.
    std::optional<jet::Error> refused;
    std::vector<jet::Value> key;
    while (!rs->Eof()) {
      for (size_t i = 0; i < plan.columns.size(); ++i) {
        cells_[i] = ToCell(fields[w.source[i]].Value(), plan.columns[i], i);
      }
      jet::Status added = target_.AddRow(
          std::span<const Cell>(cells_.data(), plan.columns.size()));
      if (!added.ok()) {
        refused = added.take_error();
        break;
      }
      // Child rows are gathered only after the target took the parent row, and before MoveNext,
      // while the fields still hold this row.
      if (!w.complex.empty()) {
        key.clear();
        for (size_t k : w.key_fields) key.push_back(fields[k].Value());
        for (const ComplexColumn& c : w.complex) {
          jet::Status g = Gather(c, key, fields[c.field].Value());
          if (!g.ok()) damage = g.take_error();
        }
        if (damage) break;
      }
      progress_.Row();
      jet::Status moved = rs->MoveNext();
      if (!moved.ok()) {
        damage = moved.take_error();
        break;
      }
    }
    rs->Close();
    if (damage || refused) {
      target_.RollbackRows();
      // Child rows of a table that was rolled back would refer to keys that are not there, so they
      // are dropped and the child tables stay empty too.
      for (const ComplexColumn& c : w.complex) WorkOfChild(c).pending.clear();
      if (damage) Damaged(w.access_name, *damage);
      if (refused) Refused(*refused);
      return jet::Status::Ok();
    }
    JET_RETURN_IF_ERROR(target_.CommitRows());
    progress_.TableDone();
    // The children follow the parent's commit, so their keys refer to rows already stored.
    for (const ComplexColumn& c : w.complex) {
      JET_RETURN_IF_ERROR(CopyPending(WorkOfChild(c)));
    }
    return jet::Status::Ok();
  }

  // Writes a child's gathered rows as a set of their own. If one is refused, this child alone is
  // rolled back; the parent, already committed, and the other children keep their rows.
  jet::Status CopyPending(TableWork& w) {
    const TablePlan& plan = plan_.tables[w.plan_index];
    progress_.Table(plan.name, static_cast<int64_t>(w.pending.size()));
    Reserve(plan.columns.size());
    JET_RETURN_IF_ERROR(target_.BeginRows(plan));
    for (const std::vector<jet::Value>& r : w.pending) {
      for (size_t i = 0; i < plan.columns.size(); ++i) {
        cells_[i] = ToCell(r[i], plan.columns[i], i);
      }
      jet::Status added = target_.AddRow(
          std::span<const Cell>(cells_.data(), plan.columns.size()));
      if (!added.ok()) {
        target_.RollbackRows();
        w.pending.clear();
        Refused(added.error());
        return jet::Status::Ok();
      }
      progress_.Row();
    }
    w.pending.clear();
    JET_RETURN_IF_ERROR(target_.CommitRows());
    progress_.TableDone();
    return jet::Status::Ok();
  }

  // A select that translates faithfully is a view; every other query is a
  // row of access_queries and a line on standard error.
  jet::Status Queries() {
    std::vector<jet::Error> damaged;
    auto queries = db_.QueryDefs(&damaged);
    for (const jet::Error& e : damaged) {
      Note("a query left out: " + e.ToString());
      partial_ = true;
    }
    if (!queries.ok()) {
      Note("queries left out: " + queries.error().ToString());
      partial_ = true;
      return jet::Status::Ok();
    }
    // A table of the database holds the name: the queries have nowhere to
    // go, and each is named below all the same.
    const bool taken = Planned("access_queries") != nullptr;
    if (taken) {
      Note(
          "the queries kept as text are left out: a table is named "
          "access_queries");
      partial_ = true;
    }
    std::vector<SavedQuery> kept;
    for (const jet::QueryDef& q : *queries) {
      if (q.IsHidden()) continue;
      // A name already used by a table, or access_queries itself, cannot be given to a view, so
      // such a query is kept as text.
      if (q.Type() == 0 && !NameTaken(q.Name())) {
        std::optional<std::string> select =
            TranslateView(target_.Dialect(), q, plan_);
        // A view the target rejects is no failure: the query falls through and is kept as text
        // like one that does not translate.
        if (select && target_.CreateView({q.Name(), *select}).ok()) continue;
      }
      kept.push_back({q.Name(), std::string(q.KindName()), q.SQL()});
      Note("query '" + q.Name() + "' (" + std::string(q.KindName()) +
           (taken ? ") left out" : ") kept in access_queries"));
    }
    // With the name taken, `kept` is dropped; the loop above still ran to create the views and
    // name the rest.
    if (taken) return jet::Status::Ok();
    return target_.StoreQueries(kept);
  }

  jet::Database& db_;
  ConvertTarget& target_;
  // A reference, like the database, target and stream above: the caller's objects must outlive the
  // converter, which Convert ensures by using it within one expression.
  const ConvertSettings& settings_;
  std::ostream& err_;
  Progress progress_;
  ConvertPlan plan_;
  std::vector<TableWork> work_;
  // `scratch_`, `ole_` and `cells_` are indexed by column and overwritten with every row; Reserve
  // keeps the three at the same size.
  std::vector<std::string> scratch_;
  std::vector<jet::OleObject> ole_;
  std::vector<Cell> cells_;
  // Once set it stays set, and turns the exit status of an otherwise finished run into
  // kExitPartial.
  bool partial_ = false;
};

}  // namespace

bool IsServerUrl(std::string_view out) {
  for (std::string_view scheme :
       {"postgresql://", "postgres://", "mysql://", "mariadb://"}) {
    if (out.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

int Convert(jet::Database& db, ConvertTarget& target,
            const ConvertSettings& settings, std::ostream& err) {
  return Converter(db, target, settings, err).Run();
}

int RunConvert(jet::Database& db, const Options& o) {
  // The second operand is the destination. `at` throws if it is missing, so the command must be
  // declared with at least two operands.
  const std::string& out = o.operands.at(1);
  TargetOptions t;
  t.force = o.force;
  t.replace = o.replace;
  t.schema = o.target_schema;
  auto target =
      IsServerUrl(out) ? OpenServerTarget(out, t) : OpenSqliteTarget(out, t);
  if (!target.ok()) return ReportError(o.file(), target.error());
  ConvertSettings s;
  s.unwrap_ole = o.ole == OleForm::kUnwrapped;
  // Progress is drawn only on a terminal, so a redirected standard error receives the notes
  // without redrawn lines.
  s.progress = !o.quiet && isatty(STDERR_FILENO) == 1;
  s.file = o.file();
  return Convert(db, **target, s, std::cerr);
}

}  // namespace cli
