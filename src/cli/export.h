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

// Writes every row of `table` to `out`: CSV per RFC 4180 with a header row
// and CRLF line ends, or one JSON object per line. Binary data is written
// whole (hex in CSV, base64 in JSON). Fails with the engine's error (3015
// in key order for a table without a primary key); rows written before the
// failure stay written.
jet::Status ExportTable(jet::Database& db, std::string_view table,
                        ExportFormat format, std::ostream& out,
                        ExportOrder order = ExportOrder::kPhysical);

// Quoting helpers, exposed for tests. CsvField quotes a field that holds a
// comma, a double quote, CR or LF, or begins or ends with a space.
std::string CsvField(std::string_view text);
std::string JsonString(std::string_view text);
std::string Base64(const uint8_t* data, size_t len);

// The same texts added to the end of `out`.
void AppendCsvField(std::string_view text, std::string* out);
void AppendJsonString(std::string_view text, std::string* out);
void AppendBase64(const uint8_t* data, size_t len, std::string* out);

}  // namespace cli

#endif  // OPENDB_CLI_EXPORT_H_
