// Saving the shown table as CSV.
#include "contents/save_table.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/export.h"

namespace contents {

// Works byte by byte and leaves bytes from 0x80 up alone, so UTF-8 names survive: "a/b:c" becomes
// "a_b_c.csv".
std::string SuggestedCsvName(const std::string& table) {
  std::string name;
  for (char c : table) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    auto u = static_cast<unsigned char>(c);
    bool awkward = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' ||
                   c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
                   c == '|';
    name.push_back(awkward ? '_' : c);
  }
  // A name of dots alone would name a directory.
  if (name.find_first_not_of('.') == std::string::npos) name = "table" + name;
  return name + ".csv";
}

void SaveTableAsCsv(jet::Database& db, const std::string& table,
                    SaveDialog& dialog, Confirm& confirm,
                    schema::Alert& alert) {
  std::string path = dialog.AskSavePath(SuggestedCsvName(table));
  if (path.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(path, ec) &&
      !confirm.Ask(path + " already exists. Replace it?")) {
    return;
  }
  // Opening with trunc empties an existing file at once, so the question has to come before it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    alert.Show("Cannot write " + path + ": " + std::strerror(errno));
    return;
  }
  jet::Status written =
      cli::ExportTable(db, table, cli::ExportFormat::kCsv, out);
  // Closing flushes what is still buffered, and a failure there sets the stream state tested
  // below. An engine error is reported ahead of a write error, so at most one alert appears.
  out.close();
  if (!written.ok()) {
    alert.Show(written.error().description());
  } else if (!out) {
    alert.Show("Cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace contents
