// The object model's indexes: TableDef::Indexes(), an index's entries in
// key order, and Database::OpenTableInIndexOrder (declared in dao.h).
#ifndef OPENDB_JET_DAO_INDEX_H_
#define OPENDB_JET_DAO_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jet/dao.h"
#include "jet/value.h"

namespace jet {

// Error 3015, as the Access engine words it.
inline constexpr int kErrNotAnIndex = 3015;

struct IndexField {
  std::string name;
  bool descending = false;
};

// A logical index as DAO shows it. The hidden entries Access keeps on the
// referenced side of an enforced relationship (".rA" ...) are not listed.
class Index {
 public:
  const std::string& Name() const { return name_; }
  const std::vector<IndexField>& Fields() const {
    return fields_;
  }  // key order
  bool Primary() const { return primary_; }
  bool Unique() const { return unique_; }
  bool IgnoreNulls() const { return ignore_nulls_; }
  bool Required() const { return required_; }
  // The referencing side of a relationship.
  bool Foreign() const { return foreign_; }
  // Distinct keys when the statistics were last taken (they may be stale).
  int64_t DistinctCount() const { return distinct_count_; }

 private:
  friend class TableDef;
  std::string name_;
  std::vector<IndexField> fields_;
  bool primary_ = false;
  bool unique_ = false;
  bool ignore_nulls_ = false;
  bool required_ = false;
  bool foreign_ = false;
  int64_t distinct_count_ = 0;
};

// One entry of an index in key order, for tools and checks.
struct IndexKeyEntry {
  size_t key_size = 0;  // bytes of the key as stored
  // The leading key columns whose type can be decoded (Byte, Integer,
  // Long, Currency, Single, Double, Date/Time), up to the first that cannot.
  std::vector<Value> values;
  uint32_t row = 0;  // row pointer (page << 8 | row) of the row it names
};

}  // namespace jet

#endif  // OPENDB_JET_DAO_INDEX_H_
