// Reading MSysRelationships, one row per column pair of a relationship.
#include <limits>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/dao_relation.h"
#include "jet/database_state.h"
#include "jet/system_table.h"

namespace jet {
namespace {

// MSysRelationships, one row per column pair:
//   szRelationship      Text  relationship name
//   szObject, szColumn  Text  referencing ("many") table and column
//   szReferencedObject, szReferencedColumn
//                       Text  referenced ("one") table and column
//   ccolumn             Long  number of column pairs
//   icolumn             Long  this pair's position, 0 ... ccolumn - 1
//   grbit               Long  attributes (RelationAttribute)
const std::vector<std::string_view> kColumns = {
    "szRelationship",     "szObject", "szColumn", "szReferencedObject",
    "szReferencedColumn", "ccolumn",  "icolumn",  "grbit"};

}  // namespace

Result<std::vector<Relation>> Database::Relations(
    std::vector<Error>* damaged) const {
  const TableDef* table = Find("MSysRelationships");
  // A file without the table (one made by another program) relates nothing.
  if (table == nullptr || table->IsLinked()) return std::vector<Relation>{};
  JET_ASSIGN_OR_RETURN(SystemTableRows stored,
                       ReadSystemTable(*state_, table->index_, kColumns));
  for (size_t c = 0; c < kColumns.size(); ++c) {
    if (!stored.present[c]) {
      return Corrupt(stored.page, "MSysRelationships lacks its " +
                                      std::string(kColumns[c]) + " column");
    }
  }
  if (!stored.damaged.empty()) {
    if (damaged == nullptr) return stored.damaged.front();
    for (Error& e : stored.damaged) damaged->push_back(std::move(e));
  }
  std::vector<RelationshipRow> rows;
  rows.reserve(stored.rows.size());
  for (const std::vector<Value>& v : stored.rows) {
    RelationshipRow& r = rows.emplace_back();
    r.name = TextOf(v[0]).value_or("");
    r.object = TextOf(v[1]).value_or("");
    r.column = TextOf(v[2]).value_or("");
    r.referenced_object = TextOf(v[3]).value_or("");
    r.referenced_column = TextOf(v[4]).value_or("");
    r.column_count = IntegerOf(v[5]).value_or(RelationshipRow::kMissing);
    r.position = IntegerOf(v[6]).value_or(RelationshipRow::kMissing);
    r.attributes = IntegerOf(v[7]).value_or(RelationshipRow::kMissing);
  }
  return GroupRelations(std::move(rows), stored.page, damaged);
}

}  // namespace jet
