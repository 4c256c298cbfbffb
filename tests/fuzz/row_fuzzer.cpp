// libFuzzer entry: the fuzzer's bytes are one row, decoded against a fixed
// table definition of a fixture file (Jet 3, Jet 4 or ACE), whose pages
// also serve the long values the row names. The first byte picks the table
// and the file (fuzz_databases.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "fixture/jet_writer.h"
#include "fuzz/fuzz_databases.h"
#include "jet/column_type.h"
#include "jet/data_page.h"
#include "jet/page_reader.h"
#include "jet/read_context.h"
#include "jet/row_decoder.h"
#include "jet/table_def.h"
#include "jet/text.h"
#include "jet/value.h"

namespace {

constexpr size_t kTables = std::size(fuzz::kRowTables);
constexpr size_t kFiles = std::size(fuzz::kRowFiles);

struct OpenFile {
  std::vector<std::byte> bytes;
  std::unique_ptr<jet::PageReader> pages;
  std::unique_ptr<jet::CodePage> code_page;
  std::unique_ptr<jet::ReadContext> ctx;
  jet::TableDefinition tables[kTables];
  uint32_t data_page[kTables] = {};
};

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "row fuzzer: %s\n", what);
  std::abort();
}

std::unique_ptr<OpenFile> Load(const fuzz::RowFile& kind) {
  auto f = std::make_unique<OpenFile>();
  fixture::Image image =
      fixture::BuildImage(fuzz::StructureDatabase(kind.version));
  f->bytes = image.Flatten();
  f->pages = std::make_unique<jet::PageReader>(
      jet::DatabaseFile::FromBytes(f->bytes), image.page_size);
  f->code_page = std::make_unique<jet::CodePage>(kind.code_page);
  const jet::Format& format = kind.version == fixture::Version::kJet3
                                  ? jet::kJet3Format
                                  : jet::kJet4Format;
  f->ctx = std::make_unique<jet::ReadContext>(format, *f->pages, *f->code_page);
  for (size_t t = 0; t < kTables; ++t) {
    const fixture::TableLayout& l = image.layout.Table(fuzz::kRowTables[t]);
    auto def = jet::ReadTableDefinition(*f->ctx, l.definition_pages[0]);
    if (!def.ok()) Die("a fixture definition does not read");
    f->tables[t] = std::move(*def);
    if (std::string_view(fuzz::kRowTables[t]) == "Extras") {
      for (jet::ColumnDef& c : f->tables[t].columns) {
        if (c.name == "Stamp") c.type = jet::kColDateTimeExt;
      }
    }
    f->data_page[t] = l.data_pages.at(0);
  }
  return f;
}

const OpenFile& File(size_t i) {
  static std::unique_ptr<OpenFile> files[kFiles];
  if (!files[i]) files[i] = Load(fuzz::kRowFiles[i]);
  return *files[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t lead = data[0];
  const OpenFile& f = File((lead >> 3) % kFiles);
  const size_t t = (lead & 7) % kTables;
  const jet::TableDefinition& def = f.tables[t];
  // A copy of its own size, so that AddressSanitizer sees a read past it.
  std::vector<std::byte> bytes(size - 1);
  if (!bytes.empty()) std::memcpy(bytes.data(), data + 1, bytes.size());
  jet::Row row;
  row.page = f.data_page[t];
  row.bytes = bytes;

  std::vector<bool> every_other(def.columns.size());
  for (size_t i = 0; i < every_other.size(); i += 2) every_other[i] = true;
  jet::RowOptions options;
  if ((lead & fuzz::kRowFreedNull) != 0) {
    options.freed_long_values = jet::FreedLongValue::kNull;
  }
  if ((lead & fuzz::kRowEveryOther) != 0) options.wanted = &every_other;
  // Twice into the same values, as a scan decodes row after row: the second
  // pass finds the first one's values in place. Each pass is a scan of its
  // own, with its own claims.
  std::vector<jet::Value> values(def.columns.size());
  for (int pass = 0; pass < 2; ++pass) {
    jet::RowClaims claims;
    options.claims = (lead & fuzz::kRowUnclaimed) == 0 ? &claims : nullptr;
    if (!jet::DecodeRow(*f.ctx, def, row, values, options).ok()) break;
    for (const jet::Value& v : values) (void)jet::FormatValue(v);
  }
  return 0;
}
