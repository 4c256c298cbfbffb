// Table definitions (TDEF pages): columns, their layout in rows, usage maps.
#ifndef OPENDB_JET_TABLE_DEF_H_
#define OPENDB_JET_TABLE_DEF_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/column_type.h"
#include "jet/error.h"
#include "jet/index_def.h"
#include "jet/read_context.h"
#include "jet/salvage.h"

namespace jet {

struct ColumnDef {
  std::string name;
  uint8_t type = 0;
  uint16_t number = 0;     // position in the table
  uint16_t var_index = 0;  // slot among the variable-length columns
  uint16_t row_index = 0;  // bit in the null mask
  uint16_t fixed_offset = 0;
  uint16_t length = 0;  // stored bytes (text: bytes, not characters)
  uint8_t precision = 0;
  uint8_t scale = 0;
  // The column entry's two flag bytes as stored (the second is 0 in Jet 3),
  // and what is known of them.
  uint8_t flags = 0;
  uint8_t flags2 = 0;
  bool fixed = false;       // flags 0x01: lives in the fixed area
  bool may_be_null = true;  // flags 0x02; clear only on NOT NULL columns
                            // made through SQL (Access's Required is a
                            // property and leaves it set)
  bool autonumber = false;  // flags 0x04: Long increment, complex columns
  bool hyperlink = false;   // flags 0x80: a Memo holding hyperlinks
  bool compressed = false;  // flags2 0x01: new text written compressed
                            // (values say so themselves: FF FE)
  bool calculated = false;  // flags2 0xC0 (ACE calculated column)
  // The column sort order (Jet 4/ACE +0x0B, Jet 3 +0x09): a Windows locale
  // id, 0x0409 General. Numeric and complex columns keep other things there.
  uint16_t collation = 0;
  // Complex columns (attachments, multi-valued fields): the ComplexID that
  // MSysComplexColumns lists them under; 0 for other columns.
  uint32_t complex_id = 0;

  const ColumnType& Type() const { return ColumnTypeOf(type); }
};

struct TableDefinition {
  uint32_t page = 0;  // first TDEF page
  uint32_t row_count = 0;
  uint8_t table_type = 0;
  uint32_t used_pages_ptr = 0;     // row pointer to the used-pages map
  std::vector<ColumnDef> columns;  // ordered by column number
  uint16_t fixed_data_end = 0;     // end of the fixed area in a full row
  uint16_t var_columns = 0;        // 0: rows carry no variable-column trailer
  // The indexes, as the definition stores them. Damage there does not stop
  // the rows from reading: it is kept in `index_error` and both lists are
  // left empty.
  std::vector<RealIndex> real_indexes;
  std::vector<LogicalIndex> indexes;  // in name order
  std::optional<Error> index_error;

  // The column with that number; null when none.
  const ColumnDef* Column(uint16_t number) const;
};

// Reads the definition that starts on TDEF page `page`, following its
// continuation pages. Fails with a corruption error when a page is not a
// definition, a chain loops, or a length or count runs past the data.
Result<TableDefinition> ReadTableDefinition(const ReadContext& ctx,
                                            uint32_t page);

// The same for a salvage read of table `table`: a continuation page that
// cannot be read (past the end of a cut file, not a definition, a chain
// that loops) ends the definition there and is reported to `salvage`, and
// what the pages before it hold is read. That fails as above when the
// columns need more; indexes that lay in the lost part are missing
// (index_error).
Result<TableDefinition> ReadTableDefinition(const ReadContext& ctx,
                                            uint32_t page, SalvageSink& salvage,
                                            std::string_view table);

}  // namespace jet

#endif  // OPENDB_JET_TABLE_DEF_H_
