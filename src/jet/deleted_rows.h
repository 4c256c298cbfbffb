// Deleted rows: row slots flagged deleted whose bytes still hold a row.
#ifndef OPENDB_JET_DELETED_ROWS_H_
#define OPENDB_JET_DELETED_ROWS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "jet/dao.h"
#include "jet/error.h"
#include "jet/read_context.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

// What a recovered row is, judged by the table's primary key.
enum class RecoveredKind {
  kDeleted,       // no live row has its key
  kOlderVersion,  // a live row has: a copy left by an update
  kUnknown,       // the table has no primary key
};
// "deleted", "older version", "unknown".
const char* RecoveredKindName(RecoveredKind kind);

// Where a recovered row was found.
enum class RecoveredFrom {
  kDeletedSlot,   // a slot flagged deleted on a page the table uses
  kUnlistedPage,  // a page naming the table that its usage map leaves out
};
// "deleted slot", "unlisted page".
const char* RecoveredFromName(RecoveredFrom from);

struct RecoveredRow {
  uint32_t page = 0;
  uint16_t slot = 0;
  RecoveredKind kind = RecoveredKind::kUnknown;
  RecoveredFrom from = RecoveredFrom::kDeletedSlot;
  std::vector<Value> values;  // one per column, in column order
};

// What became of the slots flagged deleted on a table's pages: the sum of
// the counts is every such slot.
struct DeletedSlotCounts {
  size_t given_back = 0;     // no bytes left: the page was compacted since
  size_t moved_home = 0;     // the home of a live row that was moved there
  size_t not_a_row = 0;      // bytes that do not read as a row of the table
  size_t holds_nothing = 0;  // a row whose every value is Null or empty
  size_t found = 0;          // a row recovery gives
  DeletedSlotCounts& operator+=(const DeletedSlotCounts& o) {
    given_back += o.given_back;
    moved_home += o.moved_home;
    not_a_row += o.not_a_row;
    holds_nothing += o.holds_nothing;
    found += o.found;
    return *this;
  }
};

// The deleted rows of `table`: every slot flagged deleted, with bytes left,
// on a data page its usage map marks and that names it as owner, and every
// slot of the pages in `unlisted` (data pages naming it as owner that the
// map leaves out: rows of the table the map let go), whose bytes decode
// under the definition and look like its rows (a column count the table
// can have, text without control characters, dates between 1800 and
// 2100). The homes of moved live rows are left out, and so are slots that
// decode to nothing (every value Null, empty or No). Long values that were
// freed with the row read Null. Damaged pages are passed over; when the
// usage map itself cannot be read, the pages in `unlisted` are taken for
// the table's own (their live rows live). With `counts`, what became of
// each slot flagged deleted is counted there.
Result<std::vector<RecoveredRow>> FindDeletedRows(
    const ReadContext& ctx, const TableDefinition& table,
    const std::vector<uint32_t>& unlisted = {},
    DeletedSlotCounts* counts = nullptr);

// The deleted rows of one local table of `db`, with its fields. Fails with
// 3078 for a table that does not exist, 3251 for a linked table, and as
// its definition's read does.
struct RecoveredTable {
  std::vector<Field> fields;
  std::vector<RecoveredRow> rows;
};
Result<RecoveredTable> RecoverDeletedRows(const Database& db,
                                          std::string_view table,
                                          DeletedSlotCounts* counts = nullptr);

}  // namespace jet

#endif  // OPENDB_JET_DELETED_ROWS_H_
