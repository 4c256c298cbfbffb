// Relationships from MSysRelationships: one row per column pair, grouped.
#include "jet/dao_relation.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "jet/database_state.h"
#include "jet/text.h"

namespace jet {
namespace {

// Why the rows of one relationship do not make one; empty when they do.
std::string CheckPairs(const std::vector<const RelationshipRow*>& rows) {
  // `rows` must not be empty; GroupRelations makes a group only when it has a row to put in it.
  const RelationshipRow& first = *rows.front();
  const std::string who = "relationship '" + first.name + "'";
  // A Null count is kMissing, the lowest int64_t, so it fails here as less than 1.
  if (first.column_count < 1 ||
      first.column_count > std::numeric_limits<int32_t>::max()) {
    return who + " has no valid column count";
  }
  // GroupRelations narrows the attributes to int32_t, so a value that does not fit, Null included,
  // is turned away first.
  if (first.attributes < std::numeric_limits<int32_t>::min() ||
      first.attributes > std::numeric_limits<int32_t>::max()) {
    return who + " has no valid attributes";
  }
  std::set<int64_t> seen;
  for (const RelationshipRow* r : rows) {
    if (r->column_count != first.column_count ||
        r->attributes != first.attributes ||
        !NameEquals(r->object, first.object) ||
        !NameEquals(r->referenced_object, first.referenced_object)) {
      return who + ": its rows disagree on its tables, count or attributes";
    }
    if (r->object.empty() || r->column.empty() ||
        r->referenced_object.empty() || r->referenced_column.empty()) {
      return who + " has a column pair without its table or column names";
    }
    if (r->position < 0 || r->position >= r->column_count) {
      return who + " stores column pair " +
             (r->position == RelationshipRow::kMissing
                  ? std::string("(none)")
                  : std::to_string(r->position)) +
             " of " + std::to_string(r->column_count);
    }
    // Positions are known to lie in 0 ... count - 1 by now. With none repeated, the size check
    // after the loop proves that none is absent: a count of 3 with positions 0 and 2 stops there
    // as "2 of its 3 column pairs".
    if (!seen.insert(r->position).second) {
      return who + " stores column pair " + std::to_string(r->position) +
             " twice";
    }
  }
  if (rows.size() != static_cast<size_t>(first.column_count)) {
    return who + " has " + std::to_string(rows.size()) + " of its " +
           std::to_string(first.column_count) + " column pairs";
  }
  return {};
}

}  // namespace

// The groups hold pointers into `rows`, so the vector must not grow or be reordered while they are
// in use.
Result<std::vector<Relation>> GroupRelations(std::vector<RelationshipRow> rows,
                                             uint32_t page,
                                             std::vector<Error>* damaged) {
  // By name without regard to case, as Access tells relationships apart.
  std::map<std::u32string, std::vector<const RelationshipRow*>> groups;
  std::vector<Relation> out;
  for (const RelationshipRow& r : rows) {
    if (r.name.empty()) {
      Error e = Corrupt(page, "a relationship row has no name");
      if (damaged == nullptr) return e;
      damaged->push_back(std::move(e));
      continue;
    }
    // The folded key puts "Orders" and "ORDERS" in one group, and the map's order makes the result
    // sorted by name.
    groups[CaseFolded(r.name)].push_back(&r);
  }
  for (auto& [key, members] : groups) {
    std::string why = CheckPairs(members);
    if (!why.empty()) {
      Error e = Corrupt(page, why);
      if (damaged == nullptr) return e;
      damaged->push_back(std::move(e));
      continue;
    }
    // The name as its first stored row spells it.
    const std::string name = members.front()->name;
    // This reorders the pointers only, and must follow the copy of the name, which wants the first
    // stored row. CheckPairs has ruled out equal positions, so the order is fully determined.
    std::sort(members.begin(), members.end(),
              [](const RelationshipRow* a, const RelationshipRow* b) {
                return a->position < b->position;
              });
    std::vector<RelationField> fields;
    fields.reserve(members.size());
    for (const RelationshipRow* r : members) {
      fields.push_back({r->referenced_column, r->column});
    }
    // After the sort this is the row at position 0. Rows may spell the table names in different
    // case, and its spelling is the one kept.
    const RelationshipRow& first = *members.front();
    out.emplace_back(name, first.referenced_object, first.object,
                     std::move(fields), static_cast<int32_t>(first.attributes));
  }
  return out;
}

}  // namespace jet
