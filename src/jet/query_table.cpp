// Reading saved queries: their MSysObjects rows (type 5) and the
// MSysQueries rows that define them.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "jet/catalog.h"
#include "jet/dao.h"
#include "jet/dao_query.h"
#include "jet/database_state.h"
#include "jet/system_table.h"
#include "jet/text.h"

namespace jet {
namespace {

// QueryDefs reads the values by position (row[0] is Id, row[2] is Type), so the order here must
// match its indexes.
const std::vector<std::string_view> kObjectColumns = {"Id", "Name", "Type"};

// MSysQueries: ObjectId (Long) is the query's MSysObjects Id; the other
// columns are those of QueryRow (query_sql.h).
const std::vector<std::string_view> kQueryColumns = {
    "ObjectId", "Attribute", "Order", "Name1", "Name2", "Expression", "Flag"};

struct Candidate {
  std::string name;
  int32_t id = 0;
};

}  // namespace

// Picks the queries from the catalog, reads MSysQueries once and groups its rows by ObjectId, then
// builds each query in name order. With `damaged` given, a query that cannot be built is recorded
// there and left out of the result.
Result<std::vector<QueryDef>> Database::QueryDefs(
    std::vector<Error>* damaged) const {
  // Without a list the error is handed back and the calling macro returns it, ending the read;
  // with one, the error is stored and the caller goes on.
  auto keep = [&](Error e) -> Status {
    if (damaged == nullptr) return e;
    damaged->push_back(std::move(e));
    return Status::Ok();
  };
  const TableDef* objects = Find("MSysObjects");
  if (objects == nullptr || objects->IsLinked()) {
    return Corrupt(kCatalogPage, "the catalog does not list itself");
  }
  JET_ASSIGN_OR_RETURN(
      SystemTableRows catalog,
      ReadSystemTable(*state_, objects->index_, kObjectColumns));
  for (Error& e : catalog.damaged) JET_RETURN_IF_ERROR(keep(std::move(e)));
  std::vector<Candidate> queries;
  for (const std::vector<Value>& row : catalog.rows) {
    if (IntegerOf(row[2]) != kObjQuery) continue;
    std::optional<std::string> name = TextOf(row[1]);
    std::optional<int64_t> id = IntegerOf(row[0]);
    if (!name || name->empty() || !id) continue;
    queries.push_back({std::move(*name), static_cast<int32_t>(*id)});
  }
  // Returning here means a database without queries does not need an MSysQueries table.
  if (queries.empty()) return std::vector<QueryDef>{};

  const TableDef* table = Find("MSysQueries");
  if (table == nullptr || table->IsLinked()) {
    return Corrupt(kCatalogPage,
                   "the catalog lists queries but no MSysQueries");
  }
  JET_ASSIGN_OR_RETURN(SystemTableRows stored,
                       ReadSystemTable(*state_, table->index_, kQueryColumns));
  // A missing column affects every query, so this fails outright even when `damaged` is given.
  for (size_t c = 0; c < kQueryColumns.size(); ++c) {
    if (!stored.present[c]) {
      return Corrupt(
          stored.page,
          "MSysQueries lacks its " + std::string(kQueryColumns[c]) + " column");
    }
  }
  for (Error& e : stored.damaged) JET_RETURN_IF_ERROR(keep(std::move(e)));
  std::map<int32_t, std::vector<QueryRow>> rows;
  std::map<int32_t, size_t> bad_orders;  // per query, its first bad Order
  for (std::vector<Value>& v : stored.rows) {
    std::optional<int64_t> id = IntegerOf(v[0]);
    if (!id) continue;
    auto object = static_cast<int32_t>(*id);
    QueryRow r;
    // A missing attribute becomes -1, which BuildQuery refuses as unknown.
    r.attribute = static_cast<int>(IntegerOf(v[1]).value_or(-1));
    if (auto* order = std::get_if<Binary>(&v[2])) {
      if (order->bytes.size() != 4) {
        // emplace does nothing for an id already present, so the first bad size is the one
        // reported.
        bad_orders.emplace(object, order->bytes.size());
      } else {
        // Most significant byte first: 00 00 01 02 gives 258. A row whose Order is not binary
        // keeps 0 and sorts to the front.
        r.order = uint32_t{order->bytes[0]} << 24 |
                  uint32_t{order->bytes[1]} << 16 |
                  uint32_t{order->bytes[2]} << 8 | uint32_t{order->bytes[3]};
      }
    }
    r.name1 = TextOf(v[3]).value_or("");
    r.name2 = TextOf(v[4]).value_or("");
    r.expression = TextOf(v[5]).value_or("");
    if (auto flag = IntegerOf(v[6])) r.flag = static_cast<int16_t>(*flag);
    rows[object].push_back(std::move(r));
  }

  // By name without regard to case, as the tables are listed.
  std::vector<std::u32string> keys;
  for (const Candidate& q : queries) keys.push_back(CaseFolded(q.name));
  // Indexes are sorted instead of the queries, so keys and queries stay aligned. Names that differ
  // only in case are then ordered by their exact spelling.
  std::vector<size_t> order(queries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    int c = keys[a].compare(keys[b]);
    return c != 0 ? c < 0 : queries[a].name < queries[b].name;
  });
  std::vector<QueryDef> out;
  for (size_t i : order) {
    const Candidate& q = queries[i];
    auto found = rows.find(q.id);
    if (found == rows.end()) {
      JET_RETURN_IF_ERROR(keep(Corrupt(
          stored.page, "query '" + q.name + "' has no rows in MSysQueries")));
      continue;
    }
    // Tested before building, because the row in question still has Order 0 and its clause could
    // come out in the wrong sequence.
    if (auto bad = bad_orders.find(q.id); bad != bad_orders.end()) {
      JET_RETURN_IF_ERROR(keep(Corrupt(
          stored.page, "query '" + q.name + "' has a row whose Order is " +
                           std::to_string(bad->second) + " bytes, not 4")));
      continue;
    }
    auto built = BuildQuery(q.name, std::move(found->second), stored.page);
    if (!built.ok()) {
      JET_RETURN_IF_ERROR(keep(built.take_error()));
      continue;
    }
    out.emplace_back(q.name, std::move(*built));
  }
  return out;
}

}  // namespace jet
