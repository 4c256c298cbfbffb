// Fills the record list from a table's record set.
#include "contents/table_contents.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "contents/row_order.h"
#include "jet/error.h"
#include "jet/ole_object.h"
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

// An OLE Object field shows what it holds ("JPEG image, 320×240, 12 KB");
// `picture` is set to the object when it holds an image (its content may
// live in the object's own buffer, so the caller keeps it).
std::string_view OleCellText(const jet::Value& value, std::string& scratch,
                             std::optional<jet::OleObject>* picture) {
  picture->reset();
  scratch.clear();
  if (const auto* bin = std::get_if<jet::Binary>(&value)) {
    jet::Bytes bytes(reinterpret_cast<const std::byte*>(bin->bytes.data()),
                     bin->bytes.size());
    jet::Result<jet::OleObject> ole = jet::ReadOleObject(bytes);
    if (ole.ok()) {
      scratch = jet::DescribeOleObject(*ole);
      if (ole->found && jet::ContentInfoOf(ole->kind).image) {
        *picture = std::move(ole).value();
      }
    }
  }
  if (scratch.empty()) jet::AppendValue(value, &scratch);
  return scratch;
}

// Reads every row of `rs` into `lv`; the first failure stops it.
jet::Status FillRows(jet::Recordset& rs, ListView& lv) {
  size_t column = 0;
  for (const jet::Field& field : rs.Fields()) {
    lv.AddColumn(field.Name());
    lv.SetColumnKind(column++, ColumnKindOf(field));
  }
  // Other values' text is written here, then copied into the list; the
  // buffer keeps its capacity from cell to cell.
  std::string scratch;
  std::optional<jet::OleObject> picture;
  while (!rs.Eof()) {
    int16_t i = 0;
    RowId row = 0;
    // Field i (from 0) goes to the list's column i+1; i is a 16-bit
    // counter, and its overflow ends the fill.
    for (const jet::Field& field : rs.Fields()) {
      std::string_view text =
          field.TypeInfo().decoding == jet::Decoding::kLongBinary
              ? OleCellText(field.Value(), scratch, &picture)
              : CellText(field.Value(), scratch);
      if (i == 0) {
        row = lv.AddRow(text);
      } else {
        lv.SetCell(row, i, text);
      }
      if (picture) {
        lv.SetCellImage(row, i, picture->content);
        picture.reset();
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

std::optional<std::string> TableNodeName(const schema::TreeView& tv,
                                         schema::NodeId node) {
  std::optional<schema::NodeId> parent = tv.Parent(node);
  if (!parent) return std::nullopt;
  std::string parent_text = tv.Text(*parent);
  if (parent_text != schema::kTableRootText &&
      parent_text != schema::kSystemRootText) {
    return std::nullopt;
  }
  return tv.Text(node);
}

void ShowTableContents(jet::Database* db, const schema::TreeView& tv,
                       schema::NodeId node, ListView& lv,
                       std::shared_ptr<jet::Recordset>& rs,
                       schema::Alert& alert) {
  std::optional<std::string> table = TableNodeName(tv, node);
  if (!table) return;
  lv.ClearColumns();
  lv.ClearRows();
  if (db == nullptr) return;

  (void)FillFromOpened(db->OpenRecordset(SelectAllQuery(*table)), lv, rs,
                       alert);
}

bool FillFromOpened(jet::Result<std::shared_ptr<jet::Recordset>> opened,
                    ListView& lv, std::shared_ptr<jet::Recordset>& rs,
                    schema::Alert& alert) {
  if (!opened.ok()) {
    alert.Show(opened.error().description());
    return false;
  }
  rs = std::move(opened).value();
  jet::Status filled = FillRows(*rs, lv);
  // The record set must not outlive the handler, whether or not every row
  // was read.
  rs->Close();
  rs.reset();
  if (!filled.ok()) alert.Show(filled.error().description());
  return filled.ok();
}

}  // namespace contents
