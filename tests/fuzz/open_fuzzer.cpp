// libFuzzer entry: the fuzzer's bytes are a database file, opened in memory
// and read to the last value; then read again with salvage on, and every
// table's deleted rows recovered.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz/read_all.h"
#include "jet/deleted_rows.h"
#include "jet/salvage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::byte> bytes(
      reinterpret_cast<const std::byte*>(data), size);
  (void)fuzz::ReadAll(bytes);

  jet::SalvageLog log;
  jet::OpenSettings settings;
  settings.salvage = true;
  settings.salvage_reports = &log;
  auto db =
      jet::DBEngine::OpenDatabaseFromBytes(bytes, "fuzz-input", "", settings);
  if (!db.ok() && db.error().number() == jet::kErrNotValidPassword) {
    db = jet::DBEngine::OpenDatabaseFromBytes(
        bytes, "fuzz-input",
        std::string("MS Access;PWD=") + fuzz::kSeedPassword, settings);
  }
  if (!db.ok()) return 0;
  fuzz::ReadSummary salvaged;
  fuzz::ReadDatabase(**db, &salvaged);
  for (const jet::TableDef& t : (*db)->TableDefs()) {
    (void)jet::RecoverDeletedRows(**db, t.Name());
  }
  return 0;
}
