// opendb-cli recover: the deleted rows whose bytes a file still holds.
#include "cli/recover_command.h"

#include "cli/options.h"
#include "cli/session.h"
#include "jet/deleted_rows.h"

namespace cli {
namespace {

// Writes out deleted rows, table by table, as CSV or as one JSON object a line. RecoverDeletedRows
// settles the list of tables, fetches each one's rows and has WriteCsv or WriteJson build the
// table's text in a string. That string reaches the output only when complete, so a table that
// fails leaves no partial rows there, and the remaining tables are still tried.
void WriteCsv(const std::string& table, const jet::RecoveredTable& found,
              std::string* text) {
  const CsvOptions csv;
  text->append("table,page,slot,found,status");
  for (const jet::Field& f : found.fields) {
    text->push_back(',');
    AppendCsvField(f.Name(), text);
  }
  // A table without deleted rows still gets this header line, while WriteJson writes nothing for
  // it.
  text->append("\r\n");
  for (const jet::RecoveredRow& r : found.rows) {
    AppendCsvField(table, text);
    text->append(",").append(std::to_string(r.page));
    text->append(",").append(std::to_string(r.slot));
    text->append(",").append(jet::RecoveredFromName(r.from));
    text->append(",").append(jet::RecoveredKindName(r.kind));
    for (const jet::Value& v : r.values) {
      text->push_back(',');
      AppendCsvValue(v, csv, text);
    }
    text->append("\r\n");
  }
}

jet::Status WriteJson(const std::string& table,
                      const jet::RecoveredTable& found, std::string* text) {
  for (const jet::RecoveredRow& r : found.rows) {
    text->append("{\"table\":");
    AppendJsonString(table, text);
    text->append(",\"page\":").append(std::to_string(r.page));
    text->append(",\"slot\":").append(std::to_string(r.slot));
    text->append(",\"found\":");
    AppendJsonString(jet::RecoveredFromName(r.from), text);
    text->append(",\"status\":");
    AppendJsonString(jet::RecoveredKindName(r.kind), text);
    text->append(",\"values\":{");
    // Stops at the shorter of the two lists, so a value is written only with a field name to go
    // with it.
    for (size_t i = 0; i < r.values.size() && i < found.fields.size(); ++i) {
      if (i) text->push_back(',');
      AppendJsonString(found.fields[i].Name(), text);
      text->push_back(':');
      // An error leaves half an object in `text`; the caller then drops the whole text.
      JET_RETURN_IF_ERROR(
          AppendJsonValue(r.values[i], found.fields[i].TypeInfo(), text));
    }
    text->append("}}\n");
  }
  return jet::Status::Ok();
}

}  // namespace

int RecoverDeletedRows(const jet::Database& db,
                       const std::vector<std::string>& tables,
                       ExportFormat format, std::ostream& out,
                       const std::string& file) {
  std::vector<std::string> names = tables;
  // System and linked tables are left out only here; one that the caller names is tried all the
  // same.
  if (names.empty()) {
    for (const jet::TableDef& t : db.TableDefs()) {
      if (!t.IsSystem() && !t.IsLinked()) names.push_back(t.Name());
    }
  }
  size_t failed = 0;
  for (const std::string& name : names) {
    auto found = jet::RecoverDeletedRows(db, name);
    std::string text;
    jet::Status written = jet::Status::Ok();
    if (found.ok()) {
      if (format == ExportFormat::kCsv) {
        WriteCsv(name, *found, &text);
      } else {
        written = WriteJson(name, *found, &text);
      }
    }
    if (!found.ok() || !written.ok()) {
      // `written` stays Ok when the reading failed, so the error is taken from the step that has
      // one.
      ReportError(file, found.ok() ? written.error() : found.error(), name);
      ++failed;
      continue;
    }
    out << text;
  }
  if (failed == 0) return kExitOk;
  // Of 3 tables, 1 or 2 failures give kExitPartial and 3 give kExitFailed. With no tables at all
  // nothing failed, and kExitOk was returned above.
  return failed == names.size() ? kExitFailed : kExitPartial;
}

}  // namespace cli
