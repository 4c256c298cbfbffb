// The JSON forms of the values of complex fields.
#include "cli/export_complex.h"

#include <openssl/evp.h>

#include <variant>
#include <vector>

#include "jet/attachment.h"

namespace cli {

// EVP_Digest sets size to the 32 bytes SHA-256 yields, so a successful call returns 64 hex digits.
// A failed one returns an empty string.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(),
                 nullptr) != 1) {
    return std::string();
  }
  return jet::HexBytes(digest, size);
}

jet::Status AppendJsonAttachments(const jet::Attachments& attachments,
                                  const JsonOptions& json, std::string* out) {
  out->push_back('[');
  for (size_t i = 0; i < attachments.files.size(); ++i) {
    const jet::File& file = attachments.files[i];
    // The bytes are decoded before anything of this file's object is written. On an error the
    // macro returns at once, leaving the files before it in out and the array unclosed. No files
    // at all give [].
    JET_ASSIGN_OR_RETURN(std::vector<uint8_t> bytes,
                         jet::AttachmentFileBytes(file));
    if (i) out->push_back(',');
    out->append("{\"name\":");
    AppendJsonString(file.name, out);
    out->append(",\"type\":");
    AppendJsonString(file.type, out);
    out->append(",\"size\":");
    out->append(std::to_string(bytes.size()));
    out->append(",\"sha256\":\"");
    // Hex digits and base64 hold no character JSON must escape, so both go in between plain
    // quotes, while name and type pass through AppendJsonString.
    out->append(Sha256Hex(bytes));
    out->push_back('"');
    if (json.with_files) {
      out->append(",\"data\":\"");
      AppendBase64(bytes.data(), bytes.size(), out);
      out->push_back('"');
    }
    out->push_back('}');
  }
  out->push_back(']');
  return jet::Status::Ok();
}

void AppendJsonHistory(const jet::History& history, std::string* out) {
  out->push_back('[');
  for (size_t i = 0; i < history.entries.size(); ++i) {
    const jet::HistoryEntry& e = history.entries[i];
    if (i) out->push_back(',');
    out->append("{\"modified\":");
    // The modified value is a variant: a Date is written as quoted text, whatever else it holds as
    // null.
    if (const auto* d = std::get_if<jet::Date>(&e.modified)) {
      out->push_back('"');
      jet::AppendDate(d->days, out);
      out->push_back('"');
    } else {
      out->append("null");
    }
    out->append(",\"text\":");
    AppendJsonString(e.text, out);
    out->push_back('}');
  }
  out->push_back(']');
}

}  // namespace cli
