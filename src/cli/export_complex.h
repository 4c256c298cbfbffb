// The JSON forms of the values of complex fields (attachments, version
// histories), for the exporter.
#ifndef OPENDB_CLI_EXPORT_COMPLEX_H_
#define OPENDB_CLI_EXPORT_COMPLEX_H_

#include <string>

#include "cli/export.h"
#include "jet/error.h"
#include "jet/value.h"

namespace cli {

// [{"name":…,"type":…,"size":N,"sha256":"<hex>"}, …], with "data" (base64)
// when `json.with_files`. Size and digest are the file's own bytes.
// Fails when a file's data is damaged; `out` then holds part of the array.
jet::Status AppendJsonAttachments(const jet::Attachments& attachments,
                                  const JsonOptions& json, std::string* out);

// [{"modified":"<date>"|null,"text":…}, …]
void AppendJsonHistory(const jet::History& history, std::string* out);

// The SHA-256 digest of `bytes`, lower-case hex.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace cli

#endif  // OPENDB_CLI_EXPORT_COMPLEX_H_
