// The engine's object model: DBEngine, Database, TableDef, Field, Recordset.
#ifndef OPENDB_JET_DAO_H_
#define OPENDB_JET_DAO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/column_type.h"
#include "jet/dao_query.h"
#include "jet/dao_relation.h"
#include "jet/error.h"
#include "jet/open_settings.h"
#include "jet/value.h"

namespace jet {

class Database;
class DatabaseState;
class DatabaseFile;
class DBEngine;
class DeletedRowReader;
class Index;
class ParallelScan;
class Property;
struct IndexKeyEntry;
class Recordset;
struct RowOptions;
class TableCursor;
struct TableDefinition;

// DAO's FieldAttributeEnum bits.
enum FieldAttribute : int32_t {
  kFieldFixed = 1,           // dbFixedField
  kFieldVariable = 2,        // dbVariableField
  kFieldAutoIncrement = 16,  // dbAutoIncrField
  kFieldUpdatable = 32,      // dbUpdatableField
  kFieldSystem = 8192,       // dbSystemField
  kFieldHyperlink = 32768,   // dbHyperlinkField
};

// Where a record set's fields find the current row: one value a column.
// A row read on the caller's thread is read into `own`; one decoded on a
// worker thread stays where it was decoded.
struct CurrentRow {
  explicit CurrentRow(size_t columns) : own(columns), values(own.data()) {}
  std::vector<jet::Value> own;
  const jet::Value* values;
};

// A column of a table definition, or of a record set's current row.
class Field {
 public:
  Field() = default;
  Field(std::string name, int16_t type, int32_t size)
      : name_(std::move(name)),
        type_(type),
        size_(size),
        column_type_(&ColumnTypeOfDao(type)) {}
  Field(std::string name, const ColumnType& column_type, int32_t size)
      : name_(std::move(name)),
        type_(column_type.dao_type),
        size_(size),
        column_type_(&column_type) {}

  const std::string& Name() const { return name_; }
  int16_t Type() const { return type_; }
  // Text: its length in characters; Memo and OLE: 0; fixed types: bytes.
  int32_t Size() const { return size_; }
  // Decimal: the digits in all and after the point; 0 for other types.
  uint8_t Precision() const { return precision_; }
  uint8_t Scale() const { return scale_; }
  // The stored type behind Type(): its name, JSON form and decoding.
  const ColumnType& TypeInfo() const { return *column_type_; }
  // The current row's value; Null outside a record set, and Null once the
  // record set is closed or gone, in a copy too. The reference holds until
  // the record set moves or closes (a row decoded on a worker thread is
  // read where the worker left it): copy the value to keep it longer.
  const jet::Value& Value() const {
    return row_ != nullptr ? row_->values[column_] : NullValue();
  }
  // The properties stored for this column of a table (Description,
  // Caption, DefaultValue, ValidationRule, RowSource ...), in stored order;
  // none for a field that is no table's column. Fails with 3420 once the
  // database is gone, and with a corruption error when the table's
  // property block is damaged.
  Result<std::vector<Property>> Properties() const;
  // DAO's FieldAttributeEnum bits (kFieldFixed ...); 0
  // for a field that is no table's column.
  int32_t Attributes() const { return attributes_; }
  // False when the column's definition forbids Null (its may-be-null flag
  // clear, as a NOT NULL made through SQL leaves it); true for a field that
  // is no table's column. Access's Required property is separate: see
  // Properties().
  bool AllowsNull() const { return allows_null_; }
  // What a complex field (Type() kTypeComplex) of a table holds, from
  // MSysComplexColumns and its hidden table. Fails with 3251 for any other
  // field, with 3420 once the database is gone, and with the corruption
  // error a record set of the table would give when the column's entry,
  // template or hidden table does not add up.
  Result<ComplexInfo> Complex() const;

 private:
  friend class Recordset;
  friend class Database;
  friend class TableDef;
  static const jet::Value& NullValue();
  std::string name_;
  int16_t type_ = 0;
  int32_t size_ = 0;
  const ColumnType* column_type_ = &ColumnTypeOf(0);
  // The record set's current row, shared so that a copy of the field never
  // points at freed storage; the record set points it at Nulls when it
  // closes.
  std::shared_ptr<const CurrentRow> row_;
  size_t column_ = 0;  // its column's place in the row
  // A table's column: its table's catalog position, for Properties().
  int32_t attributes_ = 0;
  bool allows_null_ = true;
  uint8_t precision_ = 0;
  uint8_t scale_ = 0;
  std::weak_ptr<const DatabaseState> state_;
  size_t table_index_ = 0;
};

class TableDef {
 public:
  const std::string& Name() const { return name_; }
  // The fields in column order. For a linked table they are read from its
  // source, which fails with 3024 when the source file cannot be found,
  // 3051 when it is no regular file or links are off (LinkPolicy::kNone),
  // and as the source's own open does otherwise; a source that failed is
  // not tried again while this database is open.
  // This and RecordCount fail with 3420 once the table's database is gone.
  Result<std::vector<Field>> Fields() const;
  // The row count the table definition stores (a local table's only).
  Result<int64_t> RecordCount() const;
  // The table's indexes, and one index's entries in key order (dao_index.h).
  Result<std::vector<Index>> Indexes() const;
  Result<std::vector<IndexKeyEntry>> IndexEntries(std::string_view index) const;
  // The table's own stored properties (Description, ValidationRule,
  // OrderBy ...; dao_property.h), in stored order, from this file's catalog (a
  // linked table's too). Fails with 3420 once the database is gone, and with a
  // corruption error when the property block is damaged.
  Result<std::vector<Property>> Properties() const;

  bool IsSystem() const { return system_; }
  bool IsLinked() const { return kind_ != Kind::kLocal; }

 private:
  friend class Database;
  friend class DatabaseState;
  friend class DBEngine;
  friend class DeletedRowReader;  // deleted_rows.h
  enum class Kind { kLocal, kLinkedAccess, kLinkedOdbc, kLinkedOther };
  // The fields of `def`, the definition of the table at catalog position
  // `index` of `state`.
  static std::vector<Field> FieldsOf(
      const TableDefinition& def,
      const std::shared_ptr<const DatabaseState>& state, size_t index);
  std::string name_;
  Kind kind_ = Kind::kLocal;
  bool system_ = false;
  size_t index_ = 0;  // position in the database's catalog
  // Weak, as DAO's are: a table definition kept after its database is
  // released does not keep the file mapped (nor its linked sources open),
  // and tells the caller so instead of reading freed pages.
  std::weak_ptr<const DatabaseState> state_;
};

class Recordset {
 public:
  ~Recordset();
  const std::vector<Field>& Fields() const { return fields_; }
  // Position i of the current row. A position outside Fields() gives a
  // field with no name whose value is Null.
  const Field& Fields(int16_t i) const;
  // True once the position is past the last row (or after Close).
  bool Eof() const;
  // Steps to the next row; a damaged row is an error.
  Status MoveNext();
  // Releases the rows; Eof() is true afterwards and every field, copies
  // included, reads Null.
  void Close();

 private:
  friend class Database;
  class Scan;
  Recordset() = default;
  std::vector<Field> fields_;
  std::unique_ptr<Scan> scan_;
};

class Database : public std::enable_shared_from_this<Database> {
 public:
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();
  const std::string& Name() const;
  // Every table in the catalog, system tables included, local and linked,
  // each once, sorted by name without regard to case; as in DAO, not the
  // hidden tables below.
  const std::vector<TableDef>& TableDefs() const;
  // The tables Access keeps for the values of complex columns (attachments,
  // multi-valued fields, version history), `f_<hex>_<column>`, sorted the
  // same way. OpenTable opens them by name like any other.
  const std::vector<TableDef>& HiddenTableDefs() const;
  // Accepts "SELECT * FROM [name]" (keywords in any case, the name bracketed
  // or bare, an optional trailing semicolon). Fails with 3078 for a table
  // that does not exist, with a syntax error for any other text.
  Result<std::shared_ptr<Recordset>> OpenRecordset(std::string_view source);
  // Opens the table's rows directly (the same as the query above).
  Result<std::shared_ptr<Recordset>> OpenTable(std::string_view name);
  // OpenTable as a salvage read, whatever the open's settings: a damaged
  // row or page is left out and reported to `reports`, which must outlive
  // the record set, and reading goes on. A linked table is read so in its
  // source.
  Result<std::shared_ptr<Recordset>> OpenTableSalvaged(std::string_view name,
                                                       SalvageSink& reports);
  // The table's rows in the order of one of its indexes, "" its primary key
  // (dao_index.h); an index that ignores nulls leaves out the rows whose key
  // columns are all Null. Fails with 3015 when the table has no such index
  // (or no primary key), and with a corruption error naming the page when
  // the index or a row it names is damaged.
  Result<std::shared_ptr<Recordset>> OpenTableInIndexOrder(
      std::string_view table, std::string_view index);
  // The relationships MSysRelationships holds (jet/dao_relation.h); with
  // `damaged`, one whose rows do not add up is left out and described
  // there instead of failing the call.
  Result<std::vector<Relation>> Relations(
      std::vector<Error>* damaged = nullptr) const;
  // The saved queries, Access's hidden ones ("~sq_...") included, sorted
  // by name without regard to case (jet/dao_query.h); with `damaged`, one
  // whose rows do not make a query is left out and described there.
  Result<std::vector<QueryDef>> QueryDefs(
      std::vector<Error>* damaged = nullptr) const;

  // Facts about the file, for `opendb-cli info`.
  struct Info {
    int version_byte;
    std::string version_name;
    uint32_t page_size;
    uint32_t page_count;
    // Jet 3: the code page its text is read in. Jet 4 and ACE: the ANSI
    // code page the header names; their text is UTF-16 all the same.
    int code_page;
    // The default collation as a Windows locale id (1033 General, 2052
    // Chinese PRC ...), and the high 16 bits of the Jet 4/ACE field (0x0100
    // in some ACE files; no meaning known), 0 in Jet 3.
    uint16_t sort_order;
    uint16_t sort_order_flags;
    bool has_password;
    bool encoded;
    bool encrypted;
  };
  Info GetInfo() const;

  bool options() const { return options_; }
  bool read_only() const { return read_only_; }

 private:
  friend class DBEngine;
  friend class DatabaseState;  // sets a linked source's link depth
  friend class TableDef;       // finds a linked table in its source
  Database() = default;
  // The table of that name, hidden ones included; null when none.
  const TableDef* Find(std::string_view name) const;
  // A record set over the rows `cursor` gives, of table `def`, the table at
  // catalog position `index`.
  // `parallel`, when given, decodes the cursor's pages on threads.
  Result<std::shared_ptr<Recordset>> OpenRows(
      size_t index, const TableDefinition& def, TableCursor cursor,
      std::unique_ptr<ParallelScan> parallel = nullptr);
  static RowOptions RowOptionsOf(const TableDefinition& def);
  // OpenTable, reporting damage to `salvage` when given.
  Result<std::shared_ptr<Recordset>> OpenTableWith(std::string_view name,
                                                   SalvageSink* salvage);
  std::shared_ptr<DatabaseState> state_;
  std::vector<TableDef> table_defs_;
  std::vector<TableDef> hidden_table_defs_;
  bool options_ = false;
  bool read_only_ = false;
};

class DBEngine {
 public:
  // Opens `name` read-only whatever `read_only` says; nothing is written to
  // the file and no lock file is made. `connect` carries the password
  // ("MS Access;PWD=secret"). Fails with 3024 (missing file), 3343 (not a
  // database), 3049 (damaged), 3031 (missing or wrong password).
  static Result<std::shared_ptr<Database>> OpenDatabase(
      const std::string& name, bool options = false, bool read_only = false,
      const std::string& connect = "", const OpenSettings& settings = {});
  // Opens a database held in memory (the fuzzer, tests); `bytes` must
  // outlive the database. `name` labels it in messages and is where linked
  // tables' sources are looked for. Fails as the open of a file does.
  static Result<std::shared_ptr<Database>> OpenDatabaseFromBytes(
      std::span<const std::byte> bytes, const std::string& name = "",
      const std::string& connect = "", const OpenSettings& settings = {});

 private:
  static Result<std::shared_ptr<Database>> OpenMapped(
      std::unique_ptr<DatabaseFile> file, const std::string& name, bool options,
      bool read_only, const std::string& connect, const OpenSettings& settings);
};

}  // namespace jet

#endif  // OPENDB_JET_DAO_H_
