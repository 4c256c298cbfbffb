// The engine's object model over the decoders.
#include "jet/dao.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <span>

#include "jet/catalog.h"
#include "jet/complex_columns.h"
#include "jet/database_state.h"
#include "jet/header.h"
#include "jet/office_crypto.h"
#include "jet/page_reader.h"
#include "jet/parallel_scan.h"
#include "jet/password.h"
#include "jet/rc4.h"
#include "jet/sql.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"
#include "jet/text.h"

namespace jet {

namespace {

const Value kNullValue = Null{};

Error ObjectClosed() {
  return Error(kErrObjectClosed, "Object invalid or no longer set.");
}

// The column flags decide: where the column lies, an incrementing Long
// (complex columns carry the autonumber bit too, but their ids are no
// AutoNumber), a hyperlink Memo. An AutoNumber and a calculated column take
// no values from their user.
int32_t FieldAttributes(const ColumnDef& c) {
  int32_t a = c.fixed ? kFieldFixed : kFieldVariable;
  bool updatable = !c.calculated;
  if (c.autonumber && c.type == kColLong) {
    a |= kFieldAutoIncrement;
    updatable = false;
  }
  if (c.hyperlink && c.type == kColMemo) a |= kFieldHyperlink;
  if (updatable) a |= kFieldUpdatable;
  return a;
}

// The field DAO reports for a stored column.
Field FieldOf(const ColumnDef& c, bool jet3) {
  const ColumnType& type = c.Type();
  int32_t size = type.dao_size;
  if (type.dao_size_rule == DaoSize::kLength) {
    size = c.length;
  } else if (type.dao_size_rule == DaoSize::kTextLength) {
    size = jet3 ? c.length : c.length / 2;
  }
  return Field(c.name, type, size);
}

}  // namespace

Result<ComplexInfo> Field::Complex() const {
  const auto unsupported = [] {
    return Error(kErrUnsupported,
                 "Operation is not supported for this type of object.");
  };
  if (type_ != kTypeComplex || attributes_ == 0) return unsupported();
  std::shared_ptr<const DatabaseState> state = state_.lock();
  if (state == nullptr) return ObjectClosed();
  JET_ASSIGN_OR_RETURN(const TableDefinition* def,
                       state->Definition(table_index_));
  for (const ColumnDef& c : def->columns) {
    if (c.name == name_ && c.type == kColComplex) {
      return DescribeComplexColumn(*state, *def, c);
    }
  }
  return unsupported();
}

std::vector<Field> TableDef::FieldsOf(
    const TableDefinition& def,
    const std::shared_ptr<const DatabaseState>& state, size_t index) {
  const bool jet3 = state->header.format->jet3;
  std::vector<Field> fields;
  fields.reserve(def.columns.size());
  for (const ColumnDef& c : def.columns) {
    Field& f = fields.emplace_back(FieldOf(c, jet3));
    f.attributes_ = FieldAttributes(c);
    f.allows_null_ = c.may_be_null;
    if (c.type == kColNumeric) {
      f.precision_ = c.precision;
      f.scale_ = c.scale;
    }
    f.state_ = state;
    f.table_index_ = index;
  }
  return fields;
}

const jet::Value& Field::NullValue() { return kNullValue; }

Result<std::vector<Field>> TableDef::Fields() const {
  std::shared_ptr<const DatabaseState> state = state_.lock();
  if (state == nullptr) return ObjectClosed();
  if (kind_ != Kind::kLocal) {
    JET_ASSIGN_OR_RETURN(auto source, state->LinkedSource(index_));
    const TableDef* t = source.first->Find(source.second);
    if (t == nullptr) return Error::TableNotFound(source.second);
    return t->Fields();
  }
  JET_ASSIGN_OR_RETURN(const TableDefinition* def, state->Definition(index_));
  return FieldsOf(*def, state, index_);
}

Result<int64_t> TableDef::RecordCount() const {
  std::shared_ptr<const DatabaseState> state = state_.lock();
  if (state == nullptr) return ObjectClosed();
  if (kind_ != Kind::kLocal) {
    return Error::Unsupported("Table '" + name_ +
                              "' is linked; its row count is not stored here.");
  }
  JET_ASSIGN_OR_RETURN(const TableDefinition* def, state->Definition(index_));
  return static_cast<int64_t>(def->row_count);
}

// The rows behind a record set: a cursor over one local table.
class Recordset::Scan {
 public:
  std::shared_ptr<Database> owner;  // keeps the file mapped
  const TableDefinition* def = nullptr;
  std::optional<TableCursor> cursor;
  // Set when the cursor's pages are decoded on threads: the rows come from
  // here instead.
  std::unique_ptr<ParallelScan> parallel;
  std::unique_ptr<ComplexFields> complex;  // null: no complex columns
  // The current row, shared with the fields (and their copies).
  std::shared_ptr<CurrentRow> row;
  bool eof = true;

  // Makes the next row the current one, its complex columns filled.
  Result<bool> Next() {
    std::span<jet::Value> values;
    if (parallel != nullptr) {
      Result<jet::Value*> next = parallel->Next();
      if (!next.ok()) {
        // The error may come after the row before's batch went back to the
        // workers, who may have begun to refill it: the fields read Null.
        row->values = row->own.data();
        return next.take_error();
      }
      jet::Value* at = *next;
      // Past the last row the fields keep it, as on one thread: no run
      // starts after the last, so its batch stays as it is.
      if (at == nullptr) return false;
      values = std::span<jet::Value>(at, row->own.size());
    } else {
      JET_ASSIGN_OR_RETURN(bool more, cursor->Next(row->own));
      if (!more) return false;
      values = row->own;
    }
    // Before the complex columns, which may fail: the row before may be in
    // a batch the workers have taken back.
    row->values = values.data();
    if (complex != nullptr) JET_RETURN_IF_ERROR(complex->Fill(values));
    return true;
  }
};

// Fields copied out of the record set may outlive it; they read Null.
Recordset::~Recordset() { Close(); }

const Field& Recordset::Fields(int16_t i) const {
  static const Field kNoField;
  if (i < 0 || static_cast<size_t>(i) >= fields_.size()) return kNoField;
  return fields_[static_cast<size_t>(i)];
}

bool Recordset::Eof() const { return scan_ == nullptr || scan_->eof; }

Status Recordset::MoveNext() {
  if (Eof()) return Error(kErrNoCurrentRecord, "No current record.");
  Result<bool> more = scan_->Next();
  if (!more.ok()) {
    scan_->eof = true;
    return more.take_error();
  }
  scan_->eof = !*more;
  return Status::Ok();
}

void Recordset::Close() {
  if (scan_ != nullptr) {
    CurrentRow& row = *scan_->row;
    std::fill(row.own.begin(), row.own.end(), jet::Value(Null{}));
    row.values = row.own.data();
  }
  scan_.reset();
}

Database::~Database() = default;

const std::string& Database::Name() const { return state_->path; }

const std::vector<TableDef>& Database::TableDefs() const { return table_defs_; }

const std::vector<TableDef>& Database::HiddenTableDefs() const {
  return hidden_table_defs_;
}

const TableDef* Database::Find(std::string_view name) const {
  // Access keeps names apart without regard to case, but files written by
  // other programs may hold two that differ only in case: the exact one
  // is the one meant.
  const TableDef* folded = nullptr;
  for (const auto* list : {&table_defs_, &hidden_table_defs_}) {
    for (const TableDef& t : *list) {
      if (t.Name() == name) return &t;
      if (folded == nullptr && NameEquals(t.Name(), name)) folded = &t;
    }
  }
  return folded;
}

Result<std::shared_ptr<Recordset>> Database::OpenRecordset(
    std::string_view source) {
  JET_ASSIGN_OR_RETURN(std::string name, ParseSelectAll(source));
  return OpenTable(name);
}

Result<std::shared_ptr<Recordset>> Database::OpenTable(std::string_view name) {
  return OpenTableWith(
      name, state_->settings.salvage ? &state_->SalvageReports() : nullptr);
}

Result<std::shared_ptr<Recordset>> Database::OpenTableSalvaged(
    std::string_view name, SalvageSink& reports) {
  return OpenTableWith(name, &reports);
}

Result<std::shared_ptr<Recordset>> Database::OpenTableWith(
    std::string_view name, SalvageSink* salvage) {
  const TableDef* table = Find(name);
  if (table == nullptr) return Error::TableNotFound(name);
  if (table->IsLinked()) {
    JET_ASSIGN_OR_RETURN(auto source, state_->LinkedSource(table->index_));
    if (salvage == nullptr) return source.first->OpenTable(source.second);
    return source.first->OpenTableSalvaged(source.second, *salvage);
  }
  JET_ASSIGN_OR_RETURN(const TableDefinition* def,
                       state_->Definition(table->index_));
  RowOptions options = RowOptionsOf(*def);
  if (salvage != nullptr) {
    options.salvage = salvage;
    options.salvage_table = table->Name();
  }
  Result<TableCursor> cursor = TableCursor::Open(*state_->read, *def, options);
  if (!cursor.ok() && salvage != nullptr) {
    // The usage map is lost, but the data pages that name the table as
    // their owner are its own (with those the map had let go, whose rows
    // come back too: the report says the map was lost).
    salvage->Report({table->Name(), def->used_pages_ptr >> 8,
                     SalvageReport::kWholePage, cursor.error().description()});
    cursor = TableCursor::OpenPages(
        *state_->read, *def, state_->DataPagesOwnedBy(def->page), options);
  }
  if (!cursor.ok()) return cursor.take_error();
  std::unique_ptr<ParallelScan> parallel = ParallelScan::Start(
      *state_->read, *def, options, cursor->pages(), state_->settings);
  return OpenRows(table->index_, *def, std::move(cursor).value(),
                  std::move(parallel));
}

RowOptions Database::RowOptionsOf(const TableDefinition& def) {
  // The catalog keeps pointers to long values Access has freed since (its
  // property blocks); elsewhere such a pointer is a lost value.
  RowOptions options;
  if (def.page == kCatalogPage) {
    options.freed_long_values = FreedLongValue::kNull;
  }
  return options;
}

Result<std::shared_ptr<Recordset>> Database::OpenRows(
    size_t index, const TableDefinition& def, TableCursor cursor,
    std::unique_ptr<ParallelScan> parallel) {
  auto scan = std::make_unique<Recordset::Scan>();
  scan->owner = shared_from_this();
  scan->def = &def;
  scan->cursor.emplace(std::move(cursor));
  scan->parallel = std::move(parallel);
  scan->row = std::make_shared<CurrentRow>(def.columns.size());

  std::shared_ptr<Recordset> rs(new Recordset());
  rs->fields_ = TableDef::FieldsOf(def, state_, index);
  for (size_t i = 0; i < rs->fields_.size(); ++i) {
    rs->fields_[i].row_ = scan->row;
    rs->fields_[i].column_ = i;
  }
  JET_ASSIGN_OR_RETURN(scan->complex, ComplexFields::Open(*state_, def));
  JET_ASSIGN_OR_RETURN(bool any, scan->Next());
  scan->eof = !any;
  rs->scan_ = std::move(scan);
  return rs;
}

Database::Info Database::GetInfo() const {
  const Header& h = state_->header;
  Info info{};
  info.version_byte = h.version_byte;
  switch (h.version_byte) {
    case 0:
      info.version_name = "Jet 3 (Access 97)";
      break;
    case 1:
      info.version_name = "Jet 4 (Access 2000-2003)";
      break;
    case 2:
      info.version_name = "ACE 12 (Access 2007)";
      break;
    case 3:
      info.version_name = "ACE 14 (Access 2010)";
      break;
    default:
      info.version_name = "ACE (Access 2013 or later)";
      break;
  }
  info.page_size = h.format->page_size;
  info.page_count = state_->pages->page_count();
  info.code_page = h.format->jet3 ? state_->code_page->number()
                                  : Jet3CodePage(h.code_page, h.sort_order);
  info.sort_order = static_cast<uint16_t>(h.sort_order & 0xFFFF);
  info.sort_order_flags = static_cast<uint16_t>(h.sort_order >> 16);
  info.has_password = HasStoredPassword(h);
  info.encoded = h.db_key != 0 && !h.ace;
  info.encrypted = h.db_key != 0 && h.ace;
  return info;
}

Result<std::shared_ptr<Database>> DatabaseState::OpenSource(
    const std::string& path, const std::string& connect) const {
  JET_ASSIGN_OR_RETURN(
      std::shared_ptr<Database> db,
      DBEngine::OpenDatabase(path, false, true, connect, settings));
  db->state_->link_depth = link_depth + 1;
  return db;
}

Result<std::shared_ptr<Database>> DBEngine::OpenDatabase(
    const std::string& name, bool options, bool read_only,
    const std::string& connect, const OpenSettings& settings) {
  JET_ASSIGN_OR_RETURN(std::unique_ptr<DatabaseFile> file,
                       DatabaseFile::Open(name));
  return OpenMapped(std::move(file), name, options, read_only, connect,
                    settings);
}

Result<std::shared_ptr<Database>> DBEngine::OpenDatabaseFromBytes(
    std::span<const std::byte> bytes, const std::string& name,
    const std::string& connect, const OpenSettings& settings) {
  return OpenMapped(DatabaseFile::FromBytes(bytes), name, false, true, connect,
                    settings);
}

Result<std::shared_ptr<Database>> DBEngine::OpenMapped(
    std::unique_ptr<DatabaseFile> file, const std::string& name, bool options,
    bool read_only, const std::string& connect, const OpenSettings& settings) {
  auto state = std::make_unique<DatabaseState>();
  state->path = name;
  state->settings = settings;
  if (!name.empty()) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    if (!ec) state->directory = full.parent_path();
  }
  JET_ASSIGN_OR_RETURN(state->header, ReadHeader(file->head(), name));
  const Header& h = state->header;
  const Format& f = *h.format;
  state->pages = std::make_unique<PageReader>(std::move(file), f.page_size);
  int cp = settings.code_page != 0 ? settings.code_page
                                   : Jet3CodePage(h.code_page, h.sort_order);
  state->code_page = std::make_unique<CodePage>(cp);
  state->read =
      std::make_unique<ReadContext>(f, *state->pages, *state->code_page);

  std::optional<std::string> password = ConnectPassword(connect);
  // office-encryption hook: an .accdb with a password encrypts its pages.
  Bytes head = state->pages->file().head();
  Bytes page0 = head.first(std::min<size_t>(head.size(), f.page_size));
  // Its verifier checks the password; the Jet password field at 0x42 is
  // not one there (it is nonzero in every encrypted corpus file).
  const bool office_encrypted = HasOfficeEncryption(page0);
  if (office_encrypted) {
    JET_ASSIGN_OR_RETURN(
        std::unique_ptr<PageCipher> cipher,
        OpenOfficeEncryption(page0, h.db_key, password.value_or("")));
    state->pages->SetCipher(std::move(cipher));
  } else if (h.db_key != 0) {
    state->pages->SetCipher(MakeJetPageEncoding(h.db_key));
  }
  if (!office_encrypted) {
    JET_RETURN_IF_ERROR(CheckPassword(h, *state->code_page, password));
  }

  if (settings.salvage) {
    state->catalog =
        SalvageCatalogTables(*state->read, state->SalvageReports());
  } else {
    JET_ASSIGN_OR_RETURN(state->catalog, ReadCatalogTables(*state->read));
  }

  std::shared_ptr<Database> db(new Database());
  db->options_ = options;
  db->read_only_ = read_only;
  db->state_ = std::move(state);
  const std::vector<CatalogEntry>& catalog = db->state_->catalog;
  for (size_t i = 0; i < catalog.size(); ++i) {
    const CatalogEntry& e = catalog[i];
    TableDef t;
    t.name_ = e.name;
    t.system_ = e.is_system() || e.name.rfind("MSys", 0) == 0;
    t.index_ = i;
    t.state_ = db->state_;
    t.kind_ = e.type == kObjLocalTable  ? TableDef::Kind::kLocal
              : e.type == kObjOdbcTable ? TableDef::Kind::kLinkedOdbc
                                        : TableDef::Kind::kLinkedAccess;
    (e.holds_complex_values() ? db->hidden_table_defs_ : db->table_defs_)
        .push_back(std::move(t));
  }
  // By name without regard to case; names equal but for case keep their
  // bytes' order.
  // The positions are sorted, not the definitions, so that each one moves
  // once.
  auto sort_by_name = [](std::vector<TableDef>& defs) {
    std::vector<std::string> keys;
    keys.reserve(defs.size());
    for (const TableDef& t : defs) keys.push_back(CaseFoldedKey(t.name_));
    std::vector<size_t> order(defs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      int c = keys[a].compare(keys[b]);
      return c != 0 ? c < 0 : defs[a].name_ < defs[b].name_;
    });
    std::vector<TableDef> sorted;
    sorted.reserve(defs.size());
    for (size_t i : order) sorted.push_back(std::move(defs[i]));
    defs = std::move(sorted);
  };
  sort_by_name(db->table_defs_);
  sort_by_name(db->hidden_table_defs_);
  return db;
}

}  // namespace jet
