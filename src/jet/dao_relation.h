// Relationships between tables (MSysRelationships), as DAO's Relation.
#ifndef OPENDB_JET_DAO_RELATION_H_
#define OPENDB_JET_DAO_RELATION_H_

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "jet/error.h"

namespace jet {

// One column pair: `name` in the referenced table, `foreign_name` in the
// referencing one.
struct RelationField {
  std::string name;
  std::string foreign_name;
  bool operator==(const RelationField&) const = default;
};

// The grbit bits, DAO's RelationAttributeEnum.
enum RelationAttribute : int32_t {
  kRelationUnique = 0x00000001,
  kRelationDontEnforce = 0x00000002,
  kRelationInherited = 0x00000004,
  kRelationUpdateCascade = 0x00000100,
  kRelationDeleteCascade = 0x00001000,
  kRelationLeft = 0x01000000,
  kRelationRight = 0x02000000,
};

class Relation {
 public:
  Relation() = default;
  Relation(std::string name, std::string table, std::string foreign_table,
           std::vector<RelationField> fields, int32_t attributes)
      : name_(std::move(name)),
        table_(std::move(table)),
        foreign_table_(std::move(foreign_table)),
        fields_(std::move(fields)),
        attributes_(attributes) {}

  const std::string& Name() const { return name_; }
  // The referenced ("one") table.
  const std::string& Table() const { return table_; }
  // The referencing ("many") table.
  const std::string& ForeignTable() const { return foreign_table_; }
  // The column pairs in key order.
  const std::vector<RelationField>& Fields() const { return fields_; }
  int32_t Attributes() const { return attributes_; }

  bool Enforced() const { return (attributes_ & kRelationDontEnforce) == 0; }
  bool CascadeUpdates() const {
    return (attributes_ & kRelationUpdateCascade) != 0;
  }
  bool CascadeDeletes() const {
    return (attributes_ & kRelationDeleteCascade) != 0;
  }
  // One-to-one: the referencing side's key is unique too.
  bool Unique() const { return (attributes_ & kRelationUnique) != 0; }
  // The join query design offers by default: all rows of the referenced
  // table (left) or of the referencing one (right); neither is inner.
  bool LeftJoin() const { return (attributes_ & kRelationLeft) != 0; }
  bool RightJoin() const { return (attributes_ & kRelationRight) != 0; }

 private:
  std::string name_;
  std::string table_;
  std::string foreign_table_;
  std::vector<RelationField> fields_;
  int32_t attributes_ = 0;
};

// One stored row of MSysRelationships: one column pair of a relationship.
struct RelationshipRow {
  // A number the row stores as Null.
  static constexpr int64_t kMissing = std::numeric_limits<int64_t>::min();
  std::string name;               // szRelationship
  std::string object;             // szObject: the referencing table
  std::string column;             // szColumn
  std::string referenced_object;  // szReferencedObject
  std::string referenced_column;  // szReferencedColumn
  int64_t column_count = 0;       // ccolumn
  int64_t position = 0;           // icolumn: 0 ... ccolumn - 1
  int64_t attributes = 0;         // grbit
};

// Groups the rows into relationships, sorted by name without regard to
// case, their pairs in position order. A relationship whose rows do not
// add up (a position outside its count, a position stored twice or not at
// all, rows that disagree on its tables, count or attributes) is left out
// and described in `damaged` when that is given; without it the first such
// relationship fails the call. Errors name the relationship and `page`.
Result<std::vector<Relation>> GroupRelations(std::vector<RelationshipRow> rows,
                                             uint32_t page,
                                             std::vector<Error>* damaged);

}  // namespace jet

#endif  // OPENDB_JET_DAO_RELATION_H_
