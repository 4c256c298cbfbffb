// The record list's salvage operations.
#include "contents/salvage_contents.h"

#include <optional>
#include <string>
#include <utility>

#include "contents/row_order.h"
#include "contents/table_contents.h"
#include "jet/deleted_rows.h"
#include "jet/salvage.h"
#include "jet/value.h"

namespace contents {
namespace {

// The reports an alert names one by one; the rest are counted.
constexpr size_t kReportsNamed = 5;

// A report that covers a whole page has no row to name, so kWholePage stops at "page 12", where
// another gives "page 12, row 3".
std::string Place(const jet::SalvageReport& r) {
  std::string text = "page " + std::to_string(r.page);
  if (r.row != jet::SalvageReport::kWholePage) {
    text += ", row " + std::to_string(r.row);
  }
  return text;
}

}  // namespace

// Both clears come before the null check, so a null `db` still leaves an empty list. Recovery
// returns its whole result at once, so the list is filled here directly rather than through
// FillFromOpened.
void ShowDeletedRows(const jet::Database* db, const std::string& table,
                     ListView& lv, schema::Alert& alert) {
  lv.ClearColumns();
  lv.ClearRows();
  if (db == nullptr) return;
  jet::Result<jet::RecoveredTable> found = jet::RecoverDeletedRows(*db, table);
  if (!found.ok()) {
    alert.Show(found.error().description());
    return;
  }
  // Must follow ClearRows, which in RowStore puts the mark back to kLive.
  lv.SetRowsShown(RowsShown::kRecovered);
  for (const char* caption : {kDeletedStateColumn, "Kind", "Page", "Slot"}) {
    lv.AddColumn(caption);
  }
  lv.AddColumn("Found in");
  lv.SetColumnKind(2, ColumnKind::kNumber);
  lv.SetColumnKind(3, ColumnKind::kNumber);
  // The five columns added above take indexes 0 to 4, so field i goes to column 5 + i, both here
  // and in the cell loop below.
  constexpr int kFirstField = 5;
  for (size_t i = 0; i < found->fields.size(); ++i) {
    lv.AddColumn(found->fields[i].Name());
    lv.SetColumnKind(kFirstField + i, ColumnKindOf(found->fields[i]));
  }
  std::string text;
  for (const jet::RecoveredRow& r : found->rows) {
    // AddRow writes column 0 and the rest follow in ascending order, which lets RowStore append
    // them straight to its packed row.
    RowId row = lv.AddRow(kDeletedStateText);
    lv.SetCell(row, 1, jet::RecoveredKindName(r.kind));
    lv.SetCell(row, 2, std::to_string(r.page));
    lv.SetCell(row, 3, std::to_string(r.slot));
    lv.SetCell(row, 4, jet::RecoveredFromName(r.from));
    // Bounded by the row's own values, so a row with fewer values than the table has fields leaves
    // its last cells unset.
    for (size_t i = 0; i < r.values.size(); ++i) {
      // AppendValue adds to what the buffer holds, so without this each cell would repeat the ones
      // before it.
      text.clear();
      jet::AppendValue(r.values[i], &text);
      lv.SetCell(row, kFirstField + static_cast<int>(i), text);
    }
  }
  if (found->rows.empty()) {
    alert.Show("No deleted rows of '" + table + "' are left in the file.");
  }
}

void ShowTableSalvaged(jet::Database* db, const std::string& table,
                       ListView& lv, std::shared_ptr<jet::Recordset>& rs,
                       schema::Alert& alert) {
  lv.ClearColumns();
  lv.ClearRows();
  if (db == nullptr) return;
  jet::SalvageLog log;
  // The fill has to run first: the reports are looked at only once reading is over. On false it
  // has already shown an alert, so the summary is skipped.
  if (!FillFromOpened(db->OpenTableSalvaged(table, log), lv, rs, alert) ||
      log.reports.empty()) {
    return;
  }
  const size_t n = log.reports.size();
  std::string text = std::to_string(n) +
                     (n == 1 ? " damaged part" : " damaged parts") + " of '" +
                     table + "' left out; the rest is shown.";
  // With 7 reports, five get a line each and the last line says "... and 2 more."
  for (size_t i = 0; i < n && i < kReportsNamed; ++i) {
    text += "\n" + Place(log.reports[i]) + ": " + log.reports[i].reason;
  }
  if (n > kReportsNamed) {
    text += "\n... and " + std::to_string(n - kReportsNamed) + " more.";
  }
  alert.Show(text);
}

void ShowTableContentsSalvaged(jet::Database* db, const schema::TreeView& tv,
                               schema::NodeId node, ListView& lv,
                               std::shared_ptr<jet::Recordset>& rs,
                               schema::Alert& alert) {
  std::optional<std::string> table = TableNodeName(tv, node);
  // Returning here, before ShowTableSalvaged clears anything, keeps the current list on a click
  // elsewhere.
  if (!table) return;
  ShowTableSalvaged(db, *table, lv, rs, alert);
}

}  // namespace contents
