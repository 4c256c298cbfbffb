// Fills the record list from a table's record set.
#include "contents/table_contents.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "jet/error.h"
#include "jet/value.h"
#include "schema/schema_tree.h"

namespace contents {
namespace {

// The column counter's overflow is ours, not the engine's, so it carries the
// number the Basic runtime gives an overflow.
constexpr int kErrOverflow = 6;

// The text `value` is shown as. A text value is shown as it is, so the list
// copies it straight from the engine's row; any other is formatted into
// `scratch`.
std::string_view CellText(const jet::Value& value, std::string& scratch) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  scratch.clear();
  jet::AppendValue(value, &scratch);
  return scratch;
}

// Reads every row of `rs` into `lv`; the first failure stops it.
jet::Status FillRows(jet::Recordset& rs, ListView& lv) {
  for (const jet::Field& field : rs.Fields()) lv.AddColumn(field.Name());
  // Other values' text is written here, then copied into the list; the
  // buffer keeps its capacity from cell to cell.
  std::string scratch;
  while (!rs.Eof()) {
    int16_t i = 0;
    RowId row = 0;
    // Field i (from 0) goes to the list's column i+1; i is a 16-bit
    // counter, and its overflow ends the fill.
    for (const jet::Field& field : rs.Fields()) {
      std::string_view text = CellText(field.Value(), scratch);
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
