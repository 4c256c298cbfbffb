// Fills the record list from a table's record set.
#include "contents/table_contents.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "jet/error.h"
#include "jet/value.h"
#include "schema/schema_tree.h"

namespace contents {
namespace {

// The column counter's overflow is ours, not the engine's, so it carries the
// number the Basic runtime gives an overflow.
constexpr int kErrOverflow = 6;

// Reads every row of `rs` into `lv`; the first failure stops it.
jet::Status FillRows(jet::Recordset& rs, ListView& lv) {
  for (const jet::Field& field : rs.Fields()) lv.AddColumn(field.Name());
  while (!rs.Eof()) {
    int16_t i = 0;
    RowId row = 0;
    // The walk over the fields only counts the cells; each value is read
    // by position, as the list's column i+1.
    for (size_t n = 0; n < rs.Fields().size(); ++n) {
      std::string text = jet::FormatValue(rs.Fields(i).Value());
      if (i == 0) {
        row = lv.AddRow(text);
      } else {
        lv.SetCell(row, i, text);
      }
      if (i == std::numeric_limits<int16_t>::max()) {
        return jet::Error(kErrOverflow, "Overflow");
      }
      ++i;
    }
    JET_RETURN_IF_ERROR(rs.MoveNext());
  }
  return jet::Status::Ok();
}

}  // namespace

std::string SelectAllQuery(const std::string& table) {
  return "SELECT * FROM [" + table + "]";
}

void ShowTableContents(jet::Database* db, const schema::TreeView& tv,
                       schema::NodeId node, ListView& lv,
                       std::shared_ptr<jet::Recordset>& rs,
                       schema::Alert& alert) {
  std::optional<schema::NodeId> parent = tv.Parent(node);
  if (!parent) return;
  std::string parent_text = tv.Text(*parent);
  if (parent_text != schema::kTableRootText &&
      parent_text != schema::kSystemRootText) {
    return;
  }
  lv.ClearColumns();
  lv.ClearRows();
  if (db == nullptr) return;

  jet::Result<std::shared_ptr<jet::Recordset>> opened =
      db->OpenRecordset(SelectAllQuery(tv.Text(node)));
  if (!opened.ok()) {
    alert.Show(opened.error().description());
    return;
  }
  rs = std::move(opened).value();
  jet::Status filled = FillRows(*rs, lv);
  // The record set must not outlive the handler, whether or not every row
  // was read.
  rs->Close();
  rs.reset();
  if (!filled.ok()) alert.Show(filled.error().description());
}

}  // namespace contents
