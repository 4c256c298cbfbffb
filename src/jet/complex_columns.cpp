// Complex columns: MSysComplexColumns, the hidden tables behind them, and
// the values a record set's rows get from those.
#include "jet/complex_columns.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "jet/catalog.h"
#include "jet/table_scan.h"

namespace jet {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// Second flag byte of the columns of a hidden table.
constexpr uint8_t kFlatRowId = 0x04;
constexpr uint8_t kFlatForeignKey = 0x08;

std::optional<int32_t> AsLong(const Value& v) {
  if (auto* p = std::get_if<int32_t>(&v)) return *p;
  if (auto* p = std::get_if<int16_t>(&v)) return *p;
  if (auto* p = std::get_if<uint8_t>(&v)) return *p;
  return std::nullopt;
}

std::string TakeText(Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
  return std::string();
}

std::variant<Null, Date> AsDate(const Value& v) {
  if (auto* d = std::get_if<Date>(&v)) return *d;
  return Null{};
}

// Position of the column called `name` in `def`, or kNone.
size_t ColumnNamed(const TableDefinition& def, std::string_view name) {
  for (size_t i = 0; i < def.columns.size(); ++i) {
    if (NameEquals(def.columns[i].name, name)) return i;
  }
  return kNone;
}

// The catalog position of the local table whose Id is `id`, or kNone.
size_t TableWithId(const DatabaseState& state, int32_t id) {
  for (size_t i = 0; i < state.catalog.size(); ++i) {
    const CatalogEntry& e = state.catalog[i];
    if (e.id == id && e.type == kObjLocalTable) return i;
  }
  return kNone;
}

std::string Quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

}  // namespace

// MSysComplexColumns, one row per complex column: ColumnName (Text),
// ComplexID (Long, the column entry's u32 at +0x0B), ComplexTypeObjectID,
// ConceptualTableID, FlatTableID (MSysObjects.Id of the template, of the
// table with the column, of the hidden table).
Result<std::vector<ComplexColumnEntry>> ReadComplexColumns(
    const DatabaseState& state) {
  std::vector<ComplexColumnEntry> out;
  size_t index = kNone;
  for (size_t i = 0; i < state.catalog.size(); ++i) {
    const CatalogEntry& e = state.catalog[i];
    if (e.type == kObjLocalTable && NameEquals(e.name, "MSysComplexColumns")) {
      index = i;
      break;
    }
  }
  if (index == kNone) return out;
  JET_ASSIGN_OR_RETURN(const TableDefinition* def, state.Definition(index));
  const char* const kNames[] = {"ColumnName", "ComplexID",
                                "ComplexTypeObjectID", "ConceptualTableID",
                                "FlatTableID"};
  size_t at[5];
  for (size_t i = 0; i < 5; ++i) {
    at[i] = ColumnNamed(*def, kNames[i]);
    if (at[i] == kNone) {
      return Corrupt(def->page, std::string("MSysComplexColumns has no ") +
                                    kNames[i] + " column");
    }
  }
  JET_ASSIGN_OR_RETURN(TableCursor cursor,
                       TableCursor::Open(*state.read, *def));
  std::vector<Value> row(def->columns.size());
  for (;;) {
    JET_ASSIGN_OR_RETURN(bool more, cursor.Next(row));
    if (!more) break;
    ComplexColumnEntry e;
    e.column_name = TakeText(row[at[0]]);
    e.complex_id = AsLong(row[at[1]]).value_or(0);
    e.type_object_id = AsLong(row[at[2]]).value_or(0);
    e.table_id = AsLong(row[at[3]]).value_or(0);
    e.flat_table_id = AsLong(row[at[4]]).value_or(0);
    out.push_back(std::move(e));
  }
  return out;
}

// One complex column of the record set's table.
struct ComplexFields::Column {
  Column(const ReadContext& ctx, const TableDefinition& flat_def)
      : read(&ctx), flat(&flat_def), decoder(ctx, flat_def) {}

  // A hidden row: its foreign key and where it lies.
  struct Child {
    int32_t key;
    uint32_t pointer;
  };

  const ReadContext* read;
  const TableDefinition* flat;
  size_t position = 0;  // in the record set's row
  std::string name;
  ComplexKind kind = ComplexKind::kMultiValued;
  // Positions in the hidden row.
  size_t key = kNone;
  size_t value = kNone;  // multi-valued
  size_t file_name = kNone, file_type = kNone, file_url = kNone,
         file_time = kNone, file_flags = kNone, file_data = kNone;
  size_t modified = kNone, text = kNone;  // version history
  std::vector<bool> wanted;               // the columns above that are found
  // By key, in stored order within a key; `given` marks the first child
  // of each key handed to a row.
  std::vector<Child> children;
  std::vector<bool> given;
  RowDecoder decoder;
  RowClaims claims;  // every hidden row and long value read, once each
  std::vector<Value> scratch;

  Status Locate(std::string_view table_name);
  Status Index();
  Result<Value> ValuesOf(int32_t id);
};

// Hidden table, named f_<32 hex digits>_<column>: `_<column>` (Long, second
// flag byte 0x08, the parent row's complex value), the template's columns,
// `<table>_<column>` (Long autonumber, 0x04, the row's own id). Templates:
// MSysComplexType_<type> has one column Value of the lookup's type;
// MSysComplexType_Attachment FileURL, FileName, FileType, FileData,
// FileTimeStamp, FileFlags; MSysComplexTypeVH_<hex> a Date/Time column
// Modified_<GUID> and a Memo Notes.
Status ComplexFields::Column::Locate(std::string_view table_name) {
  auto missing = [&](const std::string& what) {
    return Corrupt(flat->page, "hidden table " + Quoted(table_name) +
                                   " of complex column " + Quoted(name) +
                                   " has no " + what);
  };
  std::vector<size_t> others;
  for (size_t i = 0; i < flat->columns.size(); ++i) {
    const ColumnDef& c = flat->columns[i];
    if ((c.flags2 & kFlatForeignKey) != 0) {
      if (key == kNone) key = i;
    } else if ((c.flags2 & kFlatRowId) == 0) {
      others.push_back(i);
    }
  }
  if (key == kNone) return missing("foreign-key column");
  switch (kind) {
    case ComplexKind::kMultiValued:
      if (others.size() != 1) return missing("single value column");
      value = others[0];
      break;
    case ComplexKind::kAttachment:
      file_name = ColumnNamed(*flat, "FileName");
      file_type = ColumnNamed(*flat, "FileType");
      file_url = ColumnNamed(*flat, "FileURL");
      file_time = ColumnNamed(*flat, "FileTimeStamp");
      file_flags = ColumnNamed(*flat, "FileFlags");
      file_data = ColumnNamed(*flat, "FileData");
      if (file_name == kNone) return missing("FileName column");
      if (file_data == kNone) return missing("FileData column");
      break;
    case ComplexKind::kVersionHistory:
      for (size_t i : others) {
        uint8_t type = flat->columns[i].type;
        if (type == kColDateTime && modified == kNone) modified = i;
        if ((type == kColMemo || type == kColText) && text == kNone) text = i;
      }
      if (modified == kNone) return missing("date column");
      if (text == kNone) return missing("memo column");
      break;
  }
  wanted.assign(flat->columns.size(), false);
  for (size_t i : {value, file_name, file_type, file_url, file_time, file_flags,
                   file_data, modified, text}) {
    if (i != kNone) wanted[i] = true;
  }
  scratch.resize(flat->columns.size());
  return Status::Ok();
}

Status ComplexFields::Column::Index() {
  std::vector<bool> key_only(flat->columns.size(), false);
  key_only[key] = true;
  RowOptions options;
  options.wanted = &key_only;
  JET_ASSIGN_OR_RETURN(TableCursor cursor,
                       TableCursor::Open(*read, *flat, options));
  for (;;) {
    JET_ASSIGN_OR_RETURN(bool more, cursor.Next(scratch));
    if (!more) break;
    // A hidden row without a key belongs to no row.
    if (std::optional<int32_t> k = AsLong(scratch[key])) {
      children.push_back({*k, cursor.RowPointer()});
    }
  }
  std::stable_sort(
      children.begin(), children.end(),
      [](const Child& a, const Child& b) { return a.key < b.key; });
  given.assign(children.size(), false);
  return Status::Ok();
}

Result<Value> ComplexFields::Column::ValuesOf(int32_t id) {
  auto first =
      std::lower_bound(children.begin(), children.end(), id,
                       [](const Child& c, int32_t k) { return c.key < k; });
  auto last = first;
  while (last != children.end() && last->key == id) ++last;
  if (first != last) {
    auto at = static_cast<size_t>(first - children.begin());
    if (given[at]) {
      return Corrupt(flat->page, "two rows have the complex value " +
                                     std::to_string(id) + " of column " +
                                     Quoted(name));
    }
    given[at] = true;
  }
  List list;
  Attachments attachments;
  History history;
  if (value != kNone) list.type = flat->columns[value].type;
  RowOptions options;
  options.wanted = &wanted;
  options.claims = &claims;
  for (auto c = first; c != last; ++c) {
    JET_ASSIGN_OR_RETURN(Row row,
                         ReadListedRow(*read, *flat, c->pointer, claims));
    JET_RETURN_IF_ERROR(decoder.Decode(row, scratch, options));
    switch (kind) {
      case ComplexKind::kMultiValued:
        list.items.push_back(std::move(scratch[value]));
        break;
      case ComplexKind::kAttachment: {
        File& f = attachments.files.emplace_back();
        f.name = TakeText(scratch[file_name]);
        if (file_type != kNone) f.type = TakeText(scratch[file_type]);
        if (file_url != kNone) f.url = TakeText(scratch[file_url]);
        if (file_time != kNone) f.timestamp = AsDate(scratch[file_time]);
        if (file_flags != kNone) {
          f.flags = AsLong(scratch[file_flags]).value_or(0);
        }
        if (auto* data = std::get_if<Binary>(&scratch[file_data])) {
          f.data = std::move(data->bytes);
        }
        f.page = row.page;
        break;
      }
      case ComplexKind::kVersionHistory:
        history.entries.push_back(
            {AsDate(scratch[modified]), TakeText(scratch[text])});
        break;
    }
  }
  JET_RETURN_IF_ERROR(read->pages.Intact());
  switch (kind) {
    case ComplexKind::kMultiValued:
      return Value(std::move(list));
    case ComplexKind::kAttachment:
      return Value(std::move(attachments));
    case ComplexKind::kVersionHistory:
      break;
  }
  return Value(std::move(history));
}

ComplexFields::~ComplexFields() = default;

namespace {

// A complex column's hidden table and kind, found through its entry in
// MSysComplexColumns and the template that entry names.
struct ComplexSource {
  size_t flat = kNone;  // catalog position of the hidden table
  ComplexKind kind = ComplexKind::kMultiValued;
};

Result<ComplexSource> SourceOf(const DatabaseState& state,
                               const TableDefinition& def, const ColumnDef& c,
                               const std::vector<ComplexColumnEntry>& entries) {
  auto damaged = [&](const std::string& what) {
    return Corrupt(def.page, "complex column " + Quoted(c.name) + " " + what);
  };
  auto entry = std::find_if(
      entries.begin(), entries.end(), [&](const ComplexColumnEntry& e) {
        return static_cast<uint32_t>(e.complex_id) == c.complex_id;
      });
  if (entry == entries.end()) {
    return damaged("has ComplexID " + std::to_string(c.complex_id) +
                   ", which MSysComplexColumns does not list");
  }
  ComplexSource source;
  source.flat = TableWithId(state, entry->flat_table_id);
  if (source.flat == kNone) {
    return damaged("names hidden table Id " +
                   std::to_string(entry->flat_table_id) +
                   ", which is no table");
  }
  size_t type = TableWithId(state, entry->type_object_id);
  if (type == kNone) {
    return damaged("names template Id " +
                   std::to_string(entry->type_object_id) +
                   ", which is no table");
  }
  const std::string& template_name = state.catalog[type].name;
  if (NameEquals(template_name, "MSysComplexType_Attachment")) {
    source.kind = ComplexKind::kAttachment;
  } else if (template_name.rfind("MSysComplexTypeVH_", 0) == 0) {
    source.kind = ComplexKind::kVersionHistory;
  } else if (template_name.rfind("MSysComplexType_", 0) == 0) {
    source.kind = ComplexKind::kMultiValued;
  } else {
    return damaged("names template " + Quoted(template_name) +
                   ", of no known kind");
  }
  return source;
}

}  // namespace

Result<std::unique_ptr<ComplexFields>> ComplexFields::Open(
    const DatabaseState& state, const TableDefinition& def) {
  std::unique_ptr<ComplexFields> fields;
  std::vector<ComplexColumnEntry> entries;
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    if (c.type != kColComplex) continue;
    if (fields == nullptr) {
      fields.reset(new ComplexFields());
      JET_ASSIGN_OR_RETURN(entries, ReadComplexColumns(state));
    }
    JET_ASSIGN_OR_RETURN(ComplexSource source,
                         SourceOf(state, def, c, entries));
    JET_ASSIGN_OR_RETURN(const TableDefinition* flat_def,
                         state.Definition(source.flat));
    auto column = std::make_unique<Column>(*state.read, *flat_def);
    column->position = i;
    column->name = c.name;
    column->kind = source.kind;
    JET_RETURN_IF_ERROR(column->Locate(state.catalog[source.flat].name));
    JET_RETURN_IF_ERROR(column->Index());
    fields->columns_.push_back(std::move(column));
  }
  return fields;
}

Status ComplexFields::Fill(std::span<Value> row) {
  for (const std::unique_ptr<Column>& c : columns_) {
    if (c->position >= row.size()) continue;
    Value& v = row[c->position];
    const auto* id = std::get_if<ComplexId>(&v);
    if (id == nullptr) continue;  // Null, or absent from an older row
    JET_ASSIGN_OR_RETURN(v, c->ValuesOf(id->id));
  }
  return Status::Ok();
}

Result<ComplexInfo> DescribeComplexColumn(const DatabaseState& state,
                                          const TableDefinition& def,
                                          const ColumnDef& column) {
  JET_ASSIGN_OR_RETURN(std::vector<ComplexColumnEntry> entries,
                       ReadComplexColumns(state));
  JET_ASSIGN_OR_RETURN(ComplexSource source,
                       SourceOf(state, def, column, entries));
  JET_ASSIGN_OR_RETURN(const TableDefinition* flat_def,
                       state.Definition(source.flat));
  // The hidden table's columns, checked as a record set checks them.
  ComplexFields::Column located(*state.read, *flat_def);
  located.name = column.name;
  located.kind = source.kind;
  JET_RETURN_IF_ERROR(located.Locate(state.catalog[source.flat].name));
  ComplexInfo info;
  info.kind = source.kind;
  info.hidden_table = state.catalog[source.flat].name;
  if (located.value != kNone) {
    info.value_type = &flat_def->columns[located.value].Type();
  }
  return info;
}

}  // namespace jet
