// Complex columns (ACE attachments, multi-valued fields, version histories):
// MSysComplexColumns, the hidden table behind each column, and the values a
// record set's rows get from it.
#ifndef OPENDB_JET_COMPLEX_COLUMNS_H_
#define OPENDB_JET_COMPLEX_COLUMNS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/database_state.h"
#include "jet/error.h"
#include "jet/row_decoder.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

// One row of MSysComplexColumns.
struct ComplexColumnEntry {
  std::string column_name;
  int32_t complex_id = 0;
  int32_t type_object_id = 0;  // MSysObjects.Id of the template table
  int32_t table_id = 0;        // of the table that has the column
  int32_t flat_table_id = 0;   // of the hidden table holding the values
};

// Every row of MSysComplexColumns, in stored order; empty when the database
// has no such table. Fails when the table cannot be read or lacks one of
// the five columns.
Result<std::vector<ComplexColumnEntry>> ReadComplexColumns(
    const DatabaseState& state);

// The values of a table's complex columns for the rows of one record set.
// Each column's hidden table is read once, when the record set opens, for
// its foreign keys alone: what is kept is a foreign key and a row pointer a
// hidden row, and a row's values are read when the row is.
class ComplexFields {
 public:
  ~ComplexFields();
  // Null when `def` has no complex columns. Fails with a corruption error
  // (on the table's definition page) when a column's ComplexID has no row
  // in MSysComplexColumns, or that row names no hidden table, no template
  // of a known kind, or a hidden table without the template's columns.
  static Result<std::unique_ptr<ComplexFields>> Open(
      const DatabaseState& state, const TableDefinition& def);

  // Replaces each complex column's stored value in `row` (one value per
  // column of the table) by the List, Attachments or History of the hidden
  // rows whose foreign key equals it, in their stored order; a Null stays
  // Null. Hidden rows whose key no row names are never shown. Fails when a
  // hidden row is damaged, or when two rows name the same non-empty set of
  // hidden rows (each is given to one row only, so that no hidden row is
  // read twice).
  Status Fill(std::span<Value> row);

 private:
  friend Result<ComplexInfo> DescribeComplexColumn(const DatabaseState&,
                                                   const TableDefinition&,
                                                   const ColumnDef&);
  struct Column;
  ComplexFields() = default;
  std::vector<std::unique_ptr<Column>> columns_;
};

// What the complex column `column` of `def` holds (Field::Complex), with
// the checks ComplexFields::Open makes of its entry, template and hidden
// table, and its errors.
Result<ComplexInfo> DescribeComplexColumn(const DatabaseState& state,
                                          const TableDefinition& def,
                                          const ColumnDef& column);

}  // namespace jet

#endif  // OPENDB_JET_COMPLEX_COLUMNS_H_
