// libFuzzer entry: the fuzzer's bytes are the stored rows of one saved
// query or of MSysRelationships (query_rows_input.h), given to the SQL
// builder or to the grouping into relationships.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/query_rows_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QueryRowsInput in =
      fuzz::ParseQueryRows(std::span<const uint8_t>(data, size));
  if (in.relationships) {
    std::vector<jet::Error> damaged;
    (void)jet::GroupRelations(std::move(in.relations), 1, &damaged);
  } else {
    (void)jet::BuildQuery("Q", std::move(in.query), 1);
  }
  return 0;
}
