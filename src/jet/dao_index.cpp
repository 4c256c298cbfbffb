// The object model's indexes: TableDef::Indexes(), an index's entries in
// key order, and Database::OpenTableInIndexOrder.
#include "jet/dao_index.h"

#include <algorithm>

#include "jet/database_state.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/parallel_scan.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"

namespace jet {
namespace {

// Shared by the TableDef methods below, whose weak link to the database state may have expired.
Error ObjectClosed() {
  return Error(kErrObjectClosed, "Object invalid or no longer set.");
}

// The logical index a caller names; "" is the primary key.
Result<const LogicalIndex*> FindIndex(const TableDefinition& def,
                                      std::string_view table,
                                      std::string_view name) {
  // Tested before the search, so an index list that could not be read gives its own stored error
  // and not a misleading "isn't an index".
  if (def.index_error) return *def.index_error;
  // The first match wins. The pointer returned refers into `def`, so it is good only as long as
  // the definition is.
  for (const LogicalIndex& l : def.indexes) {
    if (name.empty() ? l.kind == IndexKind::kPrimaryKey
                     : NameEquals(l.name, name)) {
      return &l;
    }
  }
  if (name.empty()) {
    return Error(kErrNotAnIndex,
                 "Table '" + std::string(table) + "' has no primary key.");
  }
  return Error(kErrNotAnIndex,
               "'" + std::string(name) + "' isn't an index in this table.");
}

// Ten key columns of the widest decodable type, each with its flag byte.
constexpr size_t kMostDecodedBytes = 10 * 9;

// A logical index holds no page itself, only the position of the real index that has the tree.
// That position must be within `real_indexes`.
uint32_t RootOf(const TableDefinition& def, const LogicalIndex& index) {
  return def.real_indexes[index.real_index].root_page;
}

}  // namespace

Result<std::vector<Index>> TableDef::Indexes() const {
  // The lock also keeps the state, and so the definition read from it, alive until the call
  // returns.
  std::shared_ptr<const DatabaseState> state = state_.lock();
  if (state == nullptr) return ObjectClosed();
  // A linked table's indexes live in its source, so the call is repeated there under the source's
  // name for the table. If that table is itself a link, the same step follows it further.
  if (kind_ != Kind::kLocal) {
    JET_ASSIGN_OR_RETURN(auto source, state->LinkedSource(index_));
    const TableDef* t = source.first->Find(source.second);
    if (t == nullptr) return Error::TableNotFound(source.second);
    return t->Indexes();
  }
  JET_ASSIGN_OR_RETURN(const TableDefinition* def, state->Definition(index_));
  if (def->index_error) return *def->index_error;
  std::vector<Index> out;
  for (const LogicalIndex& l : def->indexes) {
    // Access's own half of a relationship, on the referenced table.
    if (l.kind == IndexKind::kForeignKey &&
        l.side == RelationSide::kReferenced) {
      continue;
    }
    // Name and kind come from the logical index, columns and flags from the real one. Two logical
    // indexes naming the same real index therefore report the same columns.
    const RealIndex& real = def->real_indexes[l.real_index];
    Index ix;
    ix.name_ = l.name;
    for (const IndexColumn& c : real.columns) {
      // A column number the definition lacks gives an empty name instead of being dropped, so the
      // later key columns keep their positions.
      const ColumnDef* column = def->Column(c.number);
      ix.fields_.push_back(
          {column != nullptr ? column->name : "", c.descending});
    }
    ix.primary_ = l.kind == IndexKind::kPrimaryKey;
    ix.foreign_ = l.kind == IndexKind::kForeignKey;
    ix.unique_ = real.unique();
    ix.ignore_nulls_ = real.ignore_nulls();
    ix.required_ = real.required();
    // The count stored in the definition; no entries are read to check it.
    ix.distinct_count_ = real.stat_keys;
    out.push_back(std::move(ix));
  }
  return out;
}

Result<std::vector<IndexKeyEntry>> TableDef::IndexEntries(
    std::string_view index) const {
  std::shared_ptr<const DatabaseState> state = state_.lock();
  if (state == nullptr) return ObjectClosed();
  if (kind_ != Kind::kLocal) {
    JET_ASSIGN_OR_RETURN(auto source, state->LinkedSource(index_));
    const TableDef* t = source.first->Find(source.second);
    if (t == nullptr) return Error::TableNotFound(source.second);
    return t->IndexEntries(index);
  }
  JET_ASSIGN_OR_RETURN(const TableDefinition* def, state->Definition(index_));
  JET_ASSIGN_OR_RETURN(const LogicalIndex* l, FindIndex(*def, name_, index));
  // Types and directions in key order, which decoding needs. A column not found gets type 0 and
  // still holds its place.
  std::vector<KeyColumn> key_columns;
  for (const IndexColumn& c : def->real_indexes[l->real_index].columns) {
    const ColumnDef* column = def->Column(c.number);
    key_columns.push_back(
        {column != nullptr ? column->type : uint8_t{0}, c.descending});
  }
  std::vector<IndexKeyEntry> out;
  JET_RETURN_IF_ERROR(WalkIndex(
      *state->read, def->page, RootOf(*def, *l), [&](const IndexPageEntry& e) {
        // Only the bytes decodable columns can take are copied: a page's
        // shared prefix may make every key nearly a page long.
        std::vector<uint8_t> head(std::min(e.key.size(), kMostDecodedBytes));
        // The limit is 10 * 9 = 90 bytes: a 2000-byte key gives a 90-byte head, a 12-byte key is
        // copied whole.
        for (size_t i = 0; i < head.size(); ++i) head[i] = e.key[i];
        IndexKeyEntry k;
        // The size of the whole key, even when only its head was copied.
        k.key_size = e.key.size();
        // A key that cannot be decoded leaves `values` empty; the entry is still returned with its
        // size and row.
        k.values =
            DecodeIndexKey(key_columns, head).value_or(std::vector<Value>());
        k.row = e.row;
        out.push_back(std::move(k));
        return Status::Ok();
      }));
  return out;
}

Result<std::shared_ptr<Recordset>> Database::OpenTableInIndexOrder(
    std::string_view name, std::string_view index) {
  const TableDef* table = Find(name);
  if (table == nullptr) return Error::TableNotFound(name);
  // An empty index name is passed on as it is, so it picks the primary key of the source table.
  if (table->IsLinked()) {
    JET_ASSIGN_OR_RETURN(auto source, state_->LinkedSource(table->index_));
    return source.first->OpenTableInIndexOrder(source.second, index);
  }
  JET_ASSIGN_OR_RETURN(const TableDefinition* def,
                       state_->Definition(table->index_));
  JET_ASSIGN_OR_RETURN(const LogicalIndex* l,
                       FindIndex(*def, table->Name(), index));
  // The whole index is read before the record set exists, at four bytes a row: a million entries
  // take about 4 MB. Damage met in this walk fails the open, not a later MoveNext.
  JET_ASSIGN_OR_RETURN(
      std::vector<uint32_t> rows,
      ReadIndexRows(*state_->read, def->page, RootOf(*def, *l)));
  // The cursor takes over the row list and visits it in index order. No parallel scan is passed,
  // so none decodes pages on threads here.
  return OpenRows(table->index_, *def,
                  TableCursor::OpenRows(*state_->read, *def, std::move(rows),
                                        RowOptionsOf(*def)));
}

}  // namespace jet
