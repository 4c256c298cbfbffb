// Writing a table's rows as CSV or JSON lines.
#ifndef OPENDB_CLI_EXPORT_H_
#define OPENDB_CLI_EXPORT_H_

#include <ostream>
#include <string>
#include <string_view>

#include "jet/dao.h"

namespace cli {

enum class ExportFormat { kCsv, kJson };

// The order of the rows: as the table's pages hold them, or its primary
// key's.
enum class ExportOrder { kPhysical, kKey };

enum class BinaryForm { kHex, kBase64 };

// What an OLE Object field exports: its value as stored, or the file the
// object holds (the value as stored when none is found in it).
enum class OleForm { kStored, kUnwrapped };

// How CSV is written. The defaults are RFC 4180: comma, a header row, a
// Null as an empty field, binary data in lower-case hex.
struct CsvOptions {
  std::string null_text;  // a Null's field, quoted like any text
  char delimiter = ',';
  bool header = true;
  BinaryForm binary = BinaryForm::kHex;
};

// How JSON is written.
struct JsonOptions {
  // Each attachment's bytes too, base64, beside its name, type, size and
  // digest.
  bool with_files = false;
};

// Writes every row of `table` to `out`: CSV with CRLF line ends as `csv`
// says, or one JSON object per line. Binary data is written whole (in JSON
// as base64). Numbers and dates as cli/number_text.h writes them. Complex
// fields: CSV gives their display text; JSON gives a multi-valued field an
// array of its values, an attachment field an array of {"name", "type",
// "size", "sha256"} objects ("data" too with `json.with_files`), a version
// history an array of {"modified", "text"}. Fails with the engine's error
// (3015 in key order for a table without a primary key, a damaged
// attachment); rows written before the failure stay written. Stops early,
// with success, when `out` fails: the caller reports its error.
jet::Status ExportTable(jet::Database& db, std::string_view table,
                        ExportFormat format, std::ostream& out,
                        ExportOrder order = ExportOrder::kPhysical,
                        const CsvOptions& csv = {},
                        OleForm ole = OleForm::kStored,
                        const JsonOptions& json = {});

// Quoting helpers, exposed for tests. CsvField quotes a field that holds the
// delimiter, a double quote, CR or LF, or begins or ends with a space.
std::string CsvField(std::string_view text, char delimiter = ',');
std::string JsonString(std::string_view text);
std::string Base64(const uint8_t* data, size_t len);

// The same texts added to the end of `out`.
void AppendCsvField(std::string_view text, std::string* out,
                    char delimiter = ',');
void AppendJsonString(std::string_view text, std::string* out);
void AppendBase64(const uint8_t* data, size_t len, std::string* out);

// One value as ExportTable writes it: a CSV field, or a JSON token in the
// form `type` gives it (fails as an export does on a damaged attachment).
void AppendCsvValue(const jet::Value& v, const CsvOptions& csv,
                    std::string* out);
jet::Status AppendJsonValue(const jet::Value& v, const jet::ColumnType& type,
                            std::string* out);

}  // namespace cli

#endif  // OPENDB_CLI_EXPORT_H_
