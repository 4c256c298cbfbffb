// The index parts of a table definition: real indexes (the B-trees) and
// logical indexes (the named indexes a user sees).
#ifndef OPENDB_JET_INDEX_DEF_H_
#define OPENDB_JET_INDEX_DEF_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/read_context.h"

namespace jet {

inline constexpr uint8_t kIndexUnique = 0x01;
inline constexpr uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexRequired = 0x08;

// One column of a real index's key, in key order.
struct IndexColumn {
  uint16_t number = 0;  // the column's number in the table
  bool descending = false;
};

// A B-tree over some columns of the table.
struct RealIndex {
  // Statistics as last taken; they may be stale.
  uint32_t stat_rows = 0;
  uint32_t stat_keys = 0;
  std::vector<IndexColumn> columns;  // at most ten
  uint32_t used_pages_ptr = 0;       // row pointer to its used-pages map
  uint32_t root_page = 0;
  uint8_t flags = 0;  // kIndexUnique, kIndexIgnoreNulls, kIndexRequired

  bool unique() const { return (flags & kIndexUnique) != 0; }
  bool ignore_nulls() const { return (flags & kIndexIgnoreNulls) != 0; }
  bool required() const { return (flags & kIndexRequired) != 0; }
};

enum class IndexKind : uint8_t { kPlain = 0, kPrimaryKey = 1, kForeignKey = 2 };
// Which end of a relationship the table is, for a foreign key.
enum class RelationSide : uint8_t {
  kNone = 0,
  kReferenced = 1,
  kReferencing = 2
};

// A named index; several may share one real index.
struct LogicalIndex {
  std::string name;
  uint32_t number = 0;
  uint32_t real_index = 0;  // position in TableDefinition::real_indexes
  IndexKind kind = IndexKind::kPlain;
  RelationSide side = RelationSide::kNone;
  uint32_t related_index = 0xFFFFFFFFu;  // its logical number over there
  uint32_t related_table_page = 0;       // TDEF page of the other table
  bool cascade_updates = false;
  bool cascade_deletes = false;
};

struct IndexDefinitions {
  std::vector<RealIndex> real;
  std::vector<LogicalIndex> logical;  // as stored: in name order
};

// Where the index parts of a definition lie and how many there are.
struct IndexPartsAt {
  size_t stats = 0;  // first statistics entry
  size_t defs = 0;   // first real-index definition, after the column names
  uint32_t real_count = 0;
  uint32_t logical_count = 0;
};

// Reads the statistics, the real-index definitions, the logical-index
// entries and their names from `def` (a definition's pages joined, as the
// table reader sees them). `columns` are the numbers of the table's
// columns: every key column must be one of them. `page_at` names the page
// that holds a byte of `def`, for error reports. Fails with a corruption
// error when a count or a length runs past the definition, a key names no
// column, or a logical index names no real index.
Result<IndexDefinitions> ReadIndexDefinitions(
    const ReadContext& ctx, Bytes def, const IndexPartsAt& at,
    const std::vector<uint16_t>& columns,
    const std::function<uint32_t(size_t)>& page_at);

}  // namespace jet

#endif  // OPENDB_JET_INDEX_DEF_H_
